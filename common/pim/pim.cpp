/*
 * Turns each operation on the organizer's records into an open, seek, read or write sequence on
 * the object store. The notes calls classify the record through its parent database, the
 * categories calls take the type from their caller, and both then share two blob helpers. Those
 * open the database through OpenItemDatabase, which refuses a type without a name.
 * AdjustCategoryCounts and DeleteFlaggedTasks instead walk a whole database, bounded by a record
 * count taken before the walk. ParsePriorityPrefix works on text alone.
 */
#include "common/pim/pim.h"

#include <array>
#include <utility>
#include <variant>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/message_box.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"

namespace qv::pim {

using namespace qv::platform;

namespace {

// The value of an I2 property as read, or nothing when it is absent.
std::optional<std::int16_t> I2Value(const PropVal& prop) {
  if (!prop.found()) return std::nullopt;
  // A value held as another type reads as absent here, where std::get would throw.
  if (const auto* value = std::get_if<std::int16_t>(&prop.val)) return *value;
  return std::nullopt;
}

// Reads one blob property of one record of the database of `type`.
std::optional<Blob> ReadItemBlob(Oid record, ItemType type, PropId prop) {
  DbHandle handle = OpenItemDatabase(type, 0, true);
  if (!handle) return std::nullopt;
  // The seek ties the record to `type`: an identifier that belongs to another database is not
  // found here.
  if (SeekDatabase(handle, SeekType::Ceoid, record) == kNoOid) return std::nullopt;
  std::vector<PropVal> props;
  const PropId want[] = {prop};
  const Oid read = ReadRecordProps(handle, want, props);
  handle.Close();
  if (read == kNoOid || props.size() != 1 || !props[0].found()) return std::nullopt;
  auto* bytes = std::get_if<Blob>(&props[0].val);
  // Because of this, writing an empty blob makes the property read as missing afterwards.
  if (bytes == nullptr || bytes->empty()) return std::nullopt;
  return std::move(*bytes);
}

bool WriteItemBlob(Oid record, ItemType type, PropId prop, std::span<const std::uint8_t> bytes) {
  DbHandle handle = OpenItemDatabase(type, 0, true);
  if (!handle) return false;
  const PropVal value{prop, 0, Blob(bytes.begin(), bytes.end())};
  return WriteRecordProps(handle, record, std::span<const PropVal>(&value, 1)) == record;
}

// The properties AdjustCategoryCounts reads, the usage counts first.
constexpr PropId kCategoryReadProps[] = {kPropCategoryContactCount, kPropCategoryAppointmentCount,
                                         kPropCategoryTaskCount, kPropCategoryId};

// The index in kCategoryReadProps of an item type's usage count, or -1 for a type that
// has none.
int CountSlotOf(ItemType type) {
  // The slots follow kCategoryReadProps, not the enum: Contact is type 2 but slot 0, Task is type
  // 3 but slot 2. Reordering the array means changing these numbers as well.
  switch (type) {
    case ItemType::Contact:
      return 0;
    case ItemType::Appointment:
      return 1;
    case ItemType::Task:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

std::u16string_view PimDatabaseName(ItemType type) {
  switch (type) {
    case ItemType::Appointment:
      return kAppointmentsDbName;
    case ItemType::Contact:
      return kContactsDbName;
    case ItemType::Task:
      return kTasksDbName;
    default:
      return {};
  }
}

ItemType ClassifyItem(Oid record) {
  ObjectInfo info;
  // Two lookups are needed: the record's info gives the parent's identifier, and the parent's info
  // gives the name to compare.
  if (!OidGetInfo(record, &info) || info.type != ObjType::Record) return ItemType::None;
  ObjectInfo parent;
  if (!OidGetInfo(info.parent, &parent) || parent.type != ObjType::Database) {
    return ItemType::None;
  }
  for (ItemType type : {ItemType::Contact, ItemType::Appointment, ItemType::Task}) {
    if (EqualsNoCase(parent.database.name, PimDatabaseName(type))) return type;
  }
  return ItemType::None;
}

DbHandle OpenItemDatabase(ItemType type, PropId sortProp, bool autoAdvance, Oid* databaseOid) {
  const std::u16string_view name = PimDatabaseName(type);
  // An empty name would open the database named by *databaseOid: refuse first.
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  // A local identifier goes to the store, so the caller's is written only after a successful open.
  // Being kNoOid, it leaves the name to select the database.
  Oid oid = kNoOid;
  DbHandle handle = OpenDatabase(&oid, name, sortProp, autoAdvance ? CEDB_AUTOINCREMENT : 0);
  if (!handle) return handle;
  // The result is not looked at, so an empty database still yields an open handle.
  SeekDatabase(handle, SeekType::Beginning, std::int64_t{0});
  if (databaseOid != nullptr) *databaseOid = oid;
  return handle;
}

// A record outside the three databases classifies as ItemType::None, and the helper's open then
// fails before any seek.
std::optional<Blob> ReadItemNotes(Oid record) {
  return ReadItemBlob(record, ClassifyItem(record), kPropNotes);
}

bool WriteItemNotes(Oid record, std::span<const std::uint8_t> bytes) {
  return WriteItemBlob(record, ClassifyItem(record), kPropNotes, bytes);
}

std::optional<Blob> ReadItemCategories(Oid record, ItemType type) {
  return ReadItemBlob(record, type, kPropCategories);
}

bool WriteItemCategories(Oid record, ItemType type, std::span<const std::uint8_t> bytes) {
  return WriteItemBlob(record, type, kPropCategories, bytes);
}

bool ReadCategoryId(Oid category, std::int32_t* id) {
  *id = 0;
  // Each failing return from here on leaves *id at the 0 just set.
  Oid db = kNoOid;
  DbHandle handle = OpenDatabase(&db, kCategoriesDbName, 0, 0);
  if (!handle) return false;
  if (SeekDatabase(handle, SeekType::Ceoid, category) != category) return false;
  std::vector<PropVal> props;
  const PropId want[] = {kPropCategoryId};
  if (ReadRecordProps(handle, want, props) == kNoOid || props.size() != 1) return false;
  const std::optional<std::int16_t> value = I2Value(props[0]);
  if (!value || *value > kMaxCategoryId) return false;
  *id = *value;
  return true;
}

bool AdjustCategoryCounts(DbHandle& categories, Oid categoriesDb, std::int32_t delta, ItemType type,
                          std::span<const std::uint8_t> bitmap) {
  // The number of passes comes from this info, so `categoriesDb` must identify the database on
  // which `categories` is open.
  ObjectInfo info;
  if (!OidGetInfo(categoriesDb, &info) || info.type != ObjType::Database) return false;
  // A slot of -1 does not end the call: the records are still read, so the result still tells
  // whether all could be.
  const int slot = CountSlotOf(type);
  SeekDatabase(categories, SeekType::Beginning, std::int64_t{0});
  std::vector<PropVal> props;
  for (std::uint32_t i = 0; i < info.database.numRecords; ++i) {
    const Oid record = ReadRecordProps(categories, kCategoryReadProps, props);
    if (record == kNoOid || props.size() != std::size(kCategoryReadProps)) return false;
    const std::int32_t id = I2Value(props[3]).value_or(-1);
    if (slot >= 0 && id != -1 && CategoryBitSet(bitmap, id)) {
      // An absent count with delta +1 gives -1 + 1 = 0 and is raised to 1; a stored 1 with delta
      // -3 gives -2 and is raised to 0.
      std::int32_t count = I2Value(props[slot]).value_or(-1) + delta;
      if (delta > 0 && count < 1) count = 1;
      if (delta < 0 && count < 0) count = 0;
      // Stored as 16 bits, as the organizer keeps it.
      const PropVal value{kCategoryReadProps[slot], 0, static_cast<std::int16_t>(count)};
      WriteRecordProps(categories, record, std::span<const PropVal>(&value, 1));
    }
    // Reading does not move a handle opened without auto-advance, so this step does. Without it
    // each pass would count the same record again.
    SeekDatabase(categories, SeekType::Current, std::int64_t{1});
  }
  return true;
}

void DeleteFlaggedTasks(HWnd owner) {
  Oid db = kNoOid;
  DbHandle handle = OpenItemDatabase(ItemType::Task, kPropTaskFlag, true, &db);
  if (!handle) return;
  const ResourceModule& resources = SuiteResources();
  const std::u16string caption = LoadResourceString(resources, kStrSuiteCaption);
  ObjectInfo info;
  // When the info cannot be read the count is 0, and the user gets the notice that there is
  // nothing to delete.
  const std::uint32_t records = OidGetInfo(db, &info) ? info.database.numRecords : 0;
  // Identifiers are gathered first and deleted after the answer: the question can then state their
  // number, and no deletion shifts the walk.
  std::vector<Oid> flagged;
  flagged.reserve(records);
  const PropId want[] = {kPropTaskFlag};
  std::vector<PropVal> props;
  for (std::uint32_t i = 0; i < records; ++i) {
    const Oid record = ReadRecordProps(handle, want, props);
    // A failed read ends the walk, but the tasks found so far still go to the question.
    if (record == kNoOid) break;
    if (auto flag = props.size() == 1 ? I2Value(props[0]) : std::nullopt; flag && *flag != 0) {
      flagged.push_back(record);
    }
  }
  if (flagged.empty()) {
    MessageBox(owner, LoadResourceString(resources, kStrNoTasksToDelete), caption,
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  const std::u16string question =
      FormatMessageText(LoadResourceString(resources, kStrConfirmDeleteTasks), flagged.size());
  if (MessageBox(owner, question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  SeekDatabase(handle, SeekType::Beginning, std::int64_t{0});
  for (Oid record : flagged)
    DeleteRecord(handle, record);
}

bool ParsePriorityPrefix(std::u16string_view subject, PriorityPrefix* prefix) {
  *prefix = {};
  // Without a NUL, find returns npos and substr keeps the whole subject.
  subject = subject.substr(0, subject.find(u'\0'));
  if (subject.size() < 2) return false;
  const auto isLetter = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
  const auto isDigit = [](char16_t c) { return c >= u'1' && c <= u'9'; };
  // Positions past the end read as NUL, so a two-character subject such as "B:" needs no further
  // size checks.
  const auto at = [&](std::size_t i) { return i < subject.size() ? subject[i] : u'\0'; };
  // The colon's place alone decides success; the characters before it only fill the fields. "?: x"
  // therefore succeeds with length 3 and neither letter nor digit.
  if (subject[1] == u':') {
    if (isLetter(subject[0])) {
      prefix->letter = subject[0];
    } else if (isDigit(subject[0])) {
      prefix->digit = subject[0];
    }
    prefix->length = at(2) == u' ' ? 3 : 2;
    return true;
  }
  if (at(2) != u':') return false;
  // The first character sets what the second may add: "1A:" gives digit 1 and letter A, while
  // "AB:" gives letter A only.
  if (isLetter(subject[0])) {
    prefix->letter = subject[0];
    if (isDigit(subject[1])) prefix->digit = subject[1];
  } else if (isDigit(subject[0])) {
    prefix->digit = subject[0];
    if (isLetter(subject[1])) prefix->letter = subject[1];
  }
  // One blank at most is counted: "A1:  x" has length 4, and its second blank stays with the text.
  prefix->length = at(3) == u' ' ? 4 : 3;
  return true;
}

}  // namespace qv::pim
