#include "find/matching/match.h"

#include <optional>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/errors.h"
#include "common/platform/ink/ink.h"
#include "common/platform/text.h"
#include "find/matching/exceptions.h"
#include "find/matching/text_search.h"

namespace qv::find {

using namespace qv::platform;

namespace {

// The joined category names stay below this many characters.
constexpr std::size_t kCategoryTextLimit = 1024;
// The category table is read one record at a time into a buffer of this size; a
// record that does not fit (a name of about a thousand characters) fails the read.
constexpr std::size_t kCategoryReadBuffer = 2048;
constexpr std::size_t kPropValSize = 16;

std::int16_t AsI2(const PropVal& prop) {
  if (auto* v = std::get_if<std::int16_t>(&prop.val)) return *v;
  if (auto* u = std::get_if<std::uint16_t>(&prop.val)) return static_cast<std::int16_t>(*u);
  return 0;
}

}  // namespace

void CategoryTable::Set(int id, std::u16string name) {
  if (id >= 0 && id < kSize) names_[static_cast<std::size_t>(id)] = std::move(name);
}

const std::u16string& CategoryTable::Name(int id) const {
  static const std::u16string kEmpty;
  return id >= 0 && id < kSize ? names_[static_cast<std::size_t>(id)] : kEmpty;
}

std::u16string FoldSearchText(std::u16string_view text) {
  return FoldCase(text);
}

namespace {

// The text test on a string as the store keeps it.
bool StoredTextTest(const StoredProp& value, std::u16string_view search, int searchCase) {
  return value.TextLength() != 0 && ContainsUnits(value.bytes.data(), value.TextLength(), search,
                                                  searchCase == kCaseInsensitive);
}

}  // namespace

bool TextTest(std::u16string_view value, std::u16string_view search, int searchCase) {
  return !value.empty() && ContainsUnits(value, search, searchCase == kCaseInsensitive);
}

bool IsSubjectProperty(PropId id) {
  return id == pim::kPropSubject || id == pim::kPropApptLocation;
}

namespace {

// The text properties that are searched.
constexpr bool IsSearchedText(PropId id) {
  switch (id) {
    case 0x0037001F:
    case 0x4208001F:
    case 0x3A05001F:
    case 0x3A06001F:
    case 0x3A08001F:
    case 0x3A09001F:
    case 0x3A11001F:
    case 0x3A16001F:
    case 0x3A17001F:
    case 0x3A18001F:
    case 0x3A19001F:
    case 0x3A1C001F:
    case 0x3A1D001F:
    case 0x3A1E001F:
    case 0x3A24001F:
    case 0x3A25001F:
    case 0x3A2F001F:
    case 0x4002001F:
    case 0x4004001F:
    case 0x4006001F:
    case 0x4007001F:
    case 0x4008001F:
    case 0x4009001F:
    case 0x400A001F:
    case 0x4013001F:
    case 0x4023001F:
    case 0x4083001F:
    case 0x4093001F:
    case 0x40A3001F:
      return true;
    default:
      return id >= 0x4040001F && id <= 0x404E001F;
  }
}

// The same as one bit per property number: the test runs on every property of every
// record a scan reads.
constexpr std::array<std::uint64_t, 1024> kSearchedTextNumbers = [] {
  std::array<std::uint64_t, 1024> bits{};
  for (std::uint32_t number = 0; number <= 0xFFFF; ++number) {
    if (IsSearchedText((number << 16) | CEVT_LPWSTR)) bits[number / 64] |= 1ull << (number % 64);
  }
  return bits;
}();

}  // namespace

bool IsTextProperty(PropId id) {
  const std::uint32_t number = id >> 16;
  return TypeOfProp(id) == CEVT_LPWSTR &&
         ((kSearchedTextNumbers[number / 64] >> (number % 64)) & 1) != 0;
}

bool CategoryTest(const CategoryTable& table, std::span<const std::uint8_t> bitmap,
                  std::u16string_view search, int searchCase) {
  // One buffer per thread: a scan joins the names of nearly every record.
  thread_local std::u16string text;
  text.clear();
  bool any = false;
  for (std::size_t byte = 0; byte < bitmap.size(); ++byte) {
    if (bitmap[byte] == 0) continue;
    for (int bit = 0; bit < 8; ++bit) {
      if ((bitmap[byte] & (1u << bit)) == 0) continue;
      const auto& name = table.Name(static_cast<int>(byte * 8) + bit);
      if (any && text.size() + name.size() + 1 < kCategoryTextLimit) text.push_back(u',');
      if (text.size() + name.size() < kCategoryTextLimit) text += name;
      any = true;
    }
  }
  return any && TextTest(text, search, searchCase);
}

bool NotesTest(std::span<const std::uint8_t> blob, std::u16string_view search, int searchCase) {
  auto text = InkToString(blob);
  return text && TextTest(*text, search, searchCase);
}

namespace {

// The matcher. With `screen`, a record whose bytes hold no unit that can start the
// search has its texts passed over without a test each (MayContainStart).
bool MatchRecord(const WorkerContext& ctx, DbHandle& handle, std::u16string_view search,
                 bool screen, MatchResult* result) {
  *result = MatchResult{};
  // The record is tested where it lies in the store: a scan copies no value out.
  StoredRecord record;
  if (ReadStoredRecord(handle, &record) == kNoOid) return false;
  result->oid = record.oid;

  const bool textOn = ctx.options.textSearch();
  const bool notesOn = ctx.options.notesSearch();
  const bool alarmNotes = ctx.index == 0;
  std::optional<std::span<const std::uint8_t>> categories;
  std::optional<std::span<const std::uint8_t>> notes;
  std::optional<std::span<const std::uint8_t>> pattern;

  const bool textMayMatch =
      textOn && (!screen ||
                 MayContainStart(record.props, search, ctx.options.searchCase == kCaseInsensitive));
  StoredPropReader reader(record.props);
  StoredProp prop;
  while (reader.Next(&prop)) {
    if (ctx.Cancelled()) return false;
    const PropId id = prop.id;
    if (textMayMatch && IsTextProperty(id)) {
      if (StoredTextTest(prop, search, ctx.options.searchCase)) {
        result->where = MATCH_TEXT;
        if (!IsSubjectProperty(id)) {
          // The rest of the list is only walked, so that a damaged record never matches.
          while (reader.Next(&prop)) {
          }
          break;
        }
      }
    } else if (id == pim::kPropCategories) {
      if (textOn && !prop.bytes.empty() && prop.bytes.size() % 4 == 0) categories = prop.bytes;
    } else if (id == pim::kPropNotes) {
      if (notesOn) notes = prop.bytes;
    } else if (id == pim::kPropAlarmNoteData) {
      if (notesOn || alarmNotes) notes = prop.bytes;
    } else if (id == pim::kPropApptRecurrence) {
      pattern = prop.bytes;
    } else if (id == pim::kPropApptIsRecurring) {
      result->recurring = prop.AsI2();
    }
  }
  if (reader.bad()) {
    *result = MatchResult{};
    return false;
  }
  if (ctx.Cancelled()) return false;

  if (result->where == 0 && textOn && categories &&
      CategoryTest(ctx.categories, *categories, search, ctx.options.searchCase)) {
    result->where = MATCH_CATEGORY;
  }
  if (result->where == 0 && notes && (notesOn || alarmNotes)) {
    if (ctx.Cancelled()) return false;
    if (NotesTest(*notes, search, ctx.options.searchCase)) result->where = MATCH_NOTES;
  }
  if (result->recurring != 0 && pattern && ExceptionsMatch(ctx, *pattern, search)) {
    result->where |= MATCH_EXCEPTION;
  }
  return result->where != 0;
}

}  // namespace

bool MatchCurrentRecord(const WorkerContext& ctx, DbHandle& handle, std::u16string_view search,
                        MatchResult* result) {
  // A scan meets mostly records that hold no unit that can start the search anywhere:
  // their texts need no test one by one.
  return MatchRecord(ctx, handle, search, true, result);
}

bool RecheckRecord(const WorkerContext& ctx, DbHandle& handle, Oid /*database*/, Oid record,
                   std::u16string_view search, MatchResult* result) {
  *result = MatchResult{};
  SeekDatabase(handle, SeekType::Beginning, 0);
  if (SeekDatabase(handle, SeekType::Ceoid, record) != record) return false;
  // A record re-checked matched a shorter text with the same first unit, so it nearly
  // always holds that unit: screening it would only cost.
  return MatchRecord(ctx, handle, search, false, result);
}

bool LoadCategoryTable(WorkerContext& ctx) {
  if (ctx.categoriesDb == nullptr || !*ctx.categoriesDb) return false;
  ObjectInfo info;
  if (!OidGetInfo(ctx.categoriesDb->database(), &info) || info.type != ObjType::Database ||
      info.database.numRecords == 0) {
    return false;
  }
  ctx.categories.Clear();
  SeekDatabase(*ctx.categoriesDb, SeekType::Beginning, 0);
  const PropId wanted[] = {pim::kPropCategoryName, pim::kPropCategoryId};
  std::vector<PropVal> props;
  for (std::uint32_t i = 0; i < info.database.numRecords; ++i) {
    if (ReadRecordProps(*ctx.categoriesDb, wanted, props) == kNoOid) return false;
    const auto* name = props[0].AsString();
    const std::size_t need = 2 * kPropValSize + (name ? name->size() + 1 : 0) * 2;
    if (need > kCategoryReadBuffer) return false;
    const int id = props[1].found() ? AsI2(props[1]) : -1;
    if (id != -1 && name != nullptr && !name->empty()) ctx.categories.Set(id, *name);
  }
  return true;
}

}  // namespace qv::find
