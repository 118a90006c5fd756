// A record's properties as the store keeps them, read in place. A stored list is a run
// of properties, each a 32-bit identifier followed by its value: 1 byte for BOOL, 2 for
// I2/UI2, 4 for I4/UI4, 8 for R8/FILETIME; a string is a 32-bit unit count and its
// UTF-16LE units, a blob a 32-bit length and its bytes. All numbers are little-endian.
//
// A scan that only tests records reads them this way, without copying each value out
// (ReadStoredRecord in object_store.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace qv::platform {

// Property identifier: property number in the high 16 bits, value type in the low 16.
using PropId = std::uint32_t;
constexpr std::uint16_t TypeOfProp(PropId id) {
  return static_cast<std::uint16_t>(id & 0xFFFF);
}
constexpr PropId MakePropId(std::uint16_t number, std::uint16_t type) {
  return (static_cast<PropId>(number) << 16) | type;
}

inline constexpr std::uint16_t CEVT_I2 = 0x0002;
inline constexpr std::uint16_t CEVT_I4 = 0x0003;
inline constexpr std::uint16_t CEVT_R8 = 0x0005;
inline constexpr std::uint16_t CEVT_BOOL = 0x000B;
inline constexpr std::uint16_t CEVT_UI2 = 0x0012;
inline constexpr std::uint16_t CEVT_UI4 = 0x0013;
inline constexpr std::uint16_t CEVT_LPWSTR = 0x001F;
inline constexpr std::uint16_t CEVT_FILETIME = 0x0040;
inline constexpr std::uint16_t CEVT_BLOB = 0x0041;

// One stored property: its identifier and the bytes of its value (for strings and blobs
// without their length word).
struct StoredProp {
  PropId id = 0;
  std::span<const std::uint8_t> bytes;

  std::size_t TextLength() const { return bytes.size() / 2; }
  char16_t TextUnit(std::size_t i) const {
    return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  // The value of a 16-bit property (I2 or UI2) as signed; 0 for any other size.
  std::int16_t AsI2() const {
    if (bytes.size() != 2) return 0;
    std::int16_t v;
    std::memcpy(&v, bytes.data(), 2);
    return v;
  }
};

// Walks a stored property list from its start.
class StoredPropReader {
 public:
  explicit StoredPropReader(std::span<const std::uint8_t> bytes)
      : p_(bytes.data()), end_(p_ + bytes.size()) {}

  bool done() const { return p_ == end_; }
  // True once Next met a list that is cut short or names an unknown type.
  bool bad() const { return bad_; }

  // Steps to the next property; false at the end or on a malformed list.
  bool Next(StoredProp* prop) {
    if (p_ == end_ || bad_) return false;
    if (end_ - p_ < 4) return Fail();
    const std::uint32_t id = Load32(p_);
    p_ += 4;
    std::size_t n = 0;
    switch (TypeOfProp(id)) {
      case CEVT_BOOL:
        n = 1;
        break;
      case CEVT_I2:
      case CEVT_UI2:
        n = 2;
        break;
      case CEVT_I4:
      case CEVT_UI4:
        n = 4;
        break;
      case CEVT_R8:
      case CEVT_FILETIME:
        n = 8;
        break;
      case CEVT_LPWSTR:
      case CEVT_BLOB: {
        if (end_ - p_ < 4) return Fail();
        const std::uint32_t count = Load32(p_);
        p_ += 4;
        n = TypeOfProp(id) == CEVT_LPWSTR ? std::size_t{count} * 2 : count;
        break;
      }
      default:
        return Fail();
    }
    if (static_cast<std::size_t>(end_ - p_) < n) return Fail();
    prop->id = id;
    prop->bytes = {p_, n};
    p_ += n;
    return true;
  }

 private:
  static std::uint32_t Load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  bool Fail() {
    bad_ = true;
    return false;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool bad_ = false;
};

}  // namespace qv::platform
