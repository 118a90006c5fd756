/*
 * Converts property lists to and from a flat byte form, and turns single values into sort keys
 * that compare as plain bytes. Encoding appends each identifier followed by its value, with a
 * length in front of strings and blobs. The decoders walk those bytes with a StoredPropReader and
 * hand each entry to Assign, which picks the value's type from the identifier. Nothing is kept
 * between calls: results go to buffers of the caller, whose elements are reused where possible.
 */
#include "common/platform/object_store/store_codec.h"

#include <bit>
#include <cstring>

#include "common/platform/text.h"

namespace qv::platform::codec {

// Records are copied between the stored bytes and memory as they stand; the layout is
// little-endian, as every host we build for.
static_assert(std::endian::native == std::endian::little);

namespace {

// Low byte first, so 0x1234 is stored as 34 12, the order Load reads back on a little-endian host.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Copies instead of casting the pointer, because a value can start at any offset in the list and
// need not be aligned for T.
template <class T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Sets `prop` from stored bytes, reusing the string or blob it already holds.
void Assign(PropVal& prop, const StoredProp& stored) {
  const PropId id = stored.id;
  const std::uint8_t* v = stored.bytes.data();
  const std::size_t size = stored.bytes.size();
  prop.propid = id;
  // Clears a CEDB_PROPNOTFOUND left by DecodeChosenProps or by an earlier use of the element.
  prop.flags = 0;
  switch (TypeOfProp(id)) {
    case CEVT_BOOL:
      prop.val = *v != 0;
      break;
    case CEVT_I2:
      prop.val = Load<std::int16_t>(v);
      break;
    case CEVT_UI2:
      prop.val = Load<std::uint16_t>(v);
      break;
    case CEVT_I4:
      prop.val = Load<std::int32_t>(v);
      break;
    case CEVT_UI4:
      prop.val = Load<std::uint32_t>(v);
      break;
    case CEVT_R8:
      prop.val = Load<double>(v);
      break;
    case CEVT_FILETIME:
      prop.val = FileTime{Load<std::uint64_t>(v)};
      break;
    case CEVT_LPWSTR: {
      auto* s = std::get_if<std::u16string>(&prop.val);
      if (s == nullptr) s = &prop.val.emplace<std::u16string>();
      // The stored size is in bytes and the string's in 16-bit units: 6 bytes make 3 units.
      s->resize(size / 2);
      if (size != 0) std::memcpy(s->data(), v, size);
      break;
    }
    case CEVT_BLOB: {
      auto* b = std::get_if<Blob>(&prop.val);
      if (b == nullptr) b = &prop.val.emplace<Blob>();
      b->assign(v, v + size);
      break;
    }
    default:
      prop.val = std::monostate{};
      break;
  }
}

// Appends at most one element, so callers must raise the index one at a time from 0, as
// DecodeProps does.
PropVal& Slot(std::vector<PropVal>& out, std::size_t index) {
  if (index < out.size()) return out[index];
  return out.emplace_back();
}

// The most significant byte goes first so that byte order equals numeric order: in two bytes, 256
// is 01 00 and sorts above 1, which is 00 01.
void AppendBigEndian(std::string& key, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i)
    key.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// On a mismatch the properties before it have already been appended, so after false the caller
// must not use `out` as a complete list.
bool EncodeProps(std::span<const PropVal> props, std::vector<std::uint8_t>& out) {
  for (const auto& prop : props) {
    if (!PropTypeMatches(prop)) return false;
    PutU32(out, prop.propid);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>) {
            out.push_back(v ? 1 : 0);
          } else if constexpr (std::is_same_v<T, std::int16_t> ||
                               std::is_same_v<T, std::uint16_t>) {
            PutU16(out, static_cast<std::uint16_t>(v));
          } else if constexpr (std::is_same_v<T, std::int32_t> ||
                               std::is_same_v<T, std::uint32_t>) {
            PutU32(out, static_cast<std::uint32_t>(v));
          } else if constexpr (std::is_same_v<T, double>) {
            PutU64(out, std::bit_cast<std::uint64_t>(v));
          } else if constexpr (std::is_same_v<T, FileTime>) {
            PutU64(out, v.value);
          } else if constexpr (std::is_same_v<T, std::u16string>) {
            // Without a NUL, find returns npos, the largest size_t, and min then picks the full
            // size.
            std::size_t len = std::min(v.size(), v.find(u'\0'));
            // The length counts 16-bit units, while a blob's counts bytes.
            PutU32(out, static_cast<std::uint32_t>(len));
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(v.data());
            out.insert(out.end(), bytes, bytes + len * 2);
          } else if constexpr (std::is_same_v<T, Blob>) {
            PutU32(out, static_cast<std::uint32_t>(v.size()));
            out.insert(out.end(), v.begin(), v.end());
          }
        },
        prop.val);
  }
  return true;
}

bool DecodeProps(std::span<const std::uint8_t> bytes, std::vector<PropVal>& out) {
  StoredPropReader reader(bytes);
  std::size_t count = 0;
  StoredProp stored;
  while (reader.Next(&stored))
    Assign(Slot(out, count++), stored);
  // Drops elements left from a longer list decoded into the same vector earlier.
  out.resize(count);
  return !reader.bad();
}

bool DecodeChosenProps(std::span<const std::uint8_t> bytes, std::span<const PropId> ids,
                       std::vector<PropVal>& out) {
  out.resize(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    out[i].propid = ids[i];
    out[i].flags = CEDB_PROPNOTFOUND;
    out[i].val = std::monostate{};
  }
  StoredPropReader reader(bytes);
  StoredProp stored;
  while (reader.Next(&stored)) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // The first stored entry for an identifier wins, since a filled slot is no longer marked
      // missing. The loop doesn't stop at a match, so an identifier asked for twice fills both
      // slots.
      if (ids[i] == stored.id && !out[i].found()) Assign(out[i], stored);
    }
  }
  return !reader.bad();
}

// Stops at the first match, so bytes behind it are not checked. A null `value` asks only whether
// the property is there.
bool FindProp(std::span<const std::uint8_t> bytes, PropId wanted, bool* found, PropVal* value) {
  *found = false;
  StoredPropReader reader(bytes);
  StoredProp stored;
  while (reader.Next(&stored)) {
    if (stored.id == wanted) {
      *found = true;
      if (value != nullptr) Assign(*value, stored);
      return true;
    }
  }
  return !reader.bad();
}

std::string SortKey(const PropVal* value, std::uint32_t flags) {
  std::string key;
  if (value == nullptr || !value->found() || std::holds_alternative<std::monostate>(value->val)) {
    // Present values start with 01, so a missing one sorts before them all with 00 or after them
    // all with 02.
    key.push_back((flags & CEDB_SORT_UNKNOWNFIRST) != 0 ? '\x00' : '\x02');
    return key;
  }
  key.push_back('\x01');
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          key.push_back(v ? '\x01' : '\x00');
        } else if constexpr (std::is_same_v<T, std::int16_t>) {
          // Flipping the sign bit moves negatives below positives: -1 becomes 7FFF, 0 becomes 8000
          // and 1 becomes 8001.
          AppendBigEndian(key, static_cast<std::uint16_t>(v) ^ 0x8000u, 2);
        } else if constexpr (std::is_same_v<T, std::uint16_t>) {
          AppendBigEndian(key, v, 2);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          AppendBigEndian(key, static_cast<std::uint32_t>(v) ^ 0x80000000u, 4);
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
          AppendBigEndian(key, v, 4);
        } else if constexpr (std::is_same_v<T, double>) {
          // IEEE total order: negative numbers reversed, positive ones above them.
          std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
          // For example -2.0 gives 3FFF..., -1.0 gives 400F... and 1.0 gives BFF0..., which ascend
          // as unsigned numbers.
          bits = (bits & 0x8000000000000000ull) != 0 ? ~bits : bits | 0x8000000000000000ull;
          AppendBigEndian(key, bits, 8);
        } else if constexpr (std::is_same_v<T, FileTime>) {
          AppendBigEndian(key, v.value, 8);
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          // Stored strings hold no NUL, so a 0x0000 terminator sorts a prefix first.
          const bool fold = (flags & CEDB_SORT_CASESENSITIVE) == 0;
          for (char16_t c : v) {
            if (c == u'\0') break;
            AppendBigEndian(key, fold ? FoldUnit(c) : c, 2);
          }
          // Descending order needs the terminator too: inverted it becomes FF FF, which puts "ab"
          // before "a". Without it the shorter key would still come first.
          key.append(2, '\x00');
        } else if constexpr (std::is_same_v<T, Blob>) {
          // 0x00 is escaped as 0x00 0xFF so that the 0x00 0x00 terminator sorts first.
          for (std::uint8_t b : v) {
            // The blob 00 becomes 00 FF 00 00 and the blob 00 01 becomes 00 FF 01 00 00, so the
            // shorter one sorts first.
            key.push_back(static_cast<char>(b));
            if (b == 0) key.push_back('\xFF');
          }
          key.append(2, '\x00');
        }
      },
      value->val);
  if ((flags & CEDB_SORT_DESCENDING) != 0) {
    // Starts at 1 to leave the leading byte alone; the place of missing values depends on
    // CEDB_SORT_UNKNOWNFIRST, not on the direction.
    for (std::size_t i = 1; i < key.size(); ++i)
      key[i] = static_cast<char>(~key[i]);
  }
  return key;
}

std::vector<std::uint8_t> EncodeSortOrders(std::span<const SortOrderSpec> orders) {
  std::vector<std::uint8_t> out;
  for (const auto& order : orders) {
    PutU32(out, order.propid);
    PutU32(out, order.flags);
  }
  return out;
}

// Each order takes 8 bytes, identifier then flags, so 12 bytes are refused. `out` is emptied
// before the check and stays empty on false; empty input is a valid list of no orders.
bool DecodeSortOrders(std::span<const std::uint8_t> bytes, std::vector<SortOrderSpec>& out) {
  out.clear();
  if (bytes.size() % 8 != 0 || bytes.size() / 8 > kMaxSortOrders) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    out.push_back(
        {Load<std::uint32_t>(bytes.data() + i), Load<std::uint32_t>(bytes.data() + i + 4)});
  }
  return true;
}

}  // namespace qv::platform::codec
