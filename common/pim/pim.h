// The suite's access layer to the organizer's databases: classify a record, open an
// item database, read and write an item's notes and categories, keep the categories'
// usage counts, delete flagged tasks, parse a task's priority prefix and build the
// one-line label of an item.
//
// Rules kept on purpose:
//  1. No operation reports an error or shows a message, except DeleteFlaggedTasks, which
//     talks to the user through message boxes. Every failure of the store becomes the
//     "nothing", false or invalid-handle result stated below.
//  2. A property flagged as not found is absent, never a zero value. A blob of 0 bytes
//     reads as nothing.
//  3. Database names compare as the store compares them (without regard to case), so
//     ClassifyItem agrees with the database OpenItemDatabase opens.
//
// Threading: the operations keep no state and may be called from any thread; each opens
// and closes its own handle, except AdjustCategoryCounts, which works on its caller's
// handle (which must not be used elsewhere meanwhile), and OpenItemDatabase, which hands
// its handle to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/pim/category_bitmap.h"
#include "common/pim/pim_schema.h"
#include "common/platform/handles.h"
#include "common/platform/object_store/object_store.h"

namespace qv::pim {

using platform::Blob;
using platform::DbHandle;
using platform::Oid;

// Texts of the suite's resource library used here.
inline constexpr std::uint32_t kStrSuiteCaption = 10000;
inline constexpr std::uint32_t kStrNoTasksToDelete = 63012;
inline constexpr std::uint32_t kStrConfirmDeleteTasks = 63013;  // one %d: the count

// The database name of an item type; empty for any value other than 1 to 3.
std::u16string_view PimDatabaseName(ItemType type);

// The type of the item database that holds `record`; ItemType::None when it is not a
// record, or its database is none of the three.
ItemType ClassifyItem(Oid record);

// Opens the database of `type` (types 1 to 3 only; any other fails without touching the
// store), sorted on `sortProp` (0 for none) and with CEDB_AUTOINCREMENT when
// `autoAdvance`, positioned at the first record. *databaseOid (optional) receives the
// database's identifier on success and is left alone on failure.
DbHandle OpenItemDatabase(ItemType type, platform::PropId sortProp, bool autoAdvance,
                          Oid* databaseOid = nullptr);

// The notes (kPropNotes) of a record of any item database; nothing when the record, the
// property or its bytes are missing.
std::optional<Blob> ReadItemNotes(Oid record);
// Writes the notes of a record of any item database; true when the store wrote them.
bool WriteItemNotes(Oid record, std::span<const std::uint8_t> bytes);

// The categories (kPropCategories, a CategoryBitmap) of a record of the database of
// `type`; nothing as for ReadItemNotes.
std::optional<Blob> ReadItemCategories(Oid record, ItemType type);
bool WriteItemCategories(Oid record, ItemType type, std::span<const std::uint8_t> bytes);

// The identifier of a category record: true and the identifier when it is present and at
// most 1023 (a negative stored value passes as it is); false and 0 otherwise.
bool ReadCategoryId(Oid category, std::int32_t* id);

// Adds `delta` to the usage count of `type` (appointments, contacts or tasks) of every
// category whose bit is set in `bitmap`, walking the categories database through
// `categories` from its first record, one record forward at a time: open it without
// CEDB_AUTOINCREMENT and not sorted on a count. A count that is absent counts as -1;
// after a positive delta a result below 1 is written as 1, after a negative one a result
// below 0 as 0 (a zero delta is not clamped); the result is stored as a 16-bit value. A
// category without an identifier is skipped; for any other item type nothing is written.
// True when every record was read; a write the store refuses does not stop the walk.
bool AdjustCategoryCounts(DbHandle& categories, Oid categoriesDb, std::int32_t delta, ItemType type,
                          std::span<const std::uint8_t> bitmap);

// Deletes every task whose kPropTaskFlag is present and non-zero, after asking the user
// (kStrConfirmDeleteTasks, MB_YESNO | MB_ICONQUESTION) and only on IDYES; with nothing to
// delete it says so (kStrNoTasksToDelete, MB_ICONINFORMATION). Both boxes carry the
// caption kStrSuiteCaption. Nothing happens when the tasks database cannot be opened
// sorted on kPropTaskFlag.
void DeleteFlaggedTasks(platform::HWnd owner);

// A task's priority prefix: "A:", "3:", "A1:" or "1A:", optionally followed by a blank.
struct PriorityPrefix {
  char16_t letter = 0;      // 'A' to 'Z', or 0
  char16_t digit = 0;       // '1' to '9', or 0
  std::int32_t length = 0;  // characters of the prefix, its blank included
  bool operator==(const PriorityPrefix&) const = default;
};
// True when the subject starts with a priority prefix; *prefix is reset on every call and
// filled on success. A subject ends at its first NUL; an empty one has no prefix.
bool ParsePriorityPrefix(std::u16string_view subject, PriorityPrefix* prefix);

// Item labels: one line naming an item. Each reads the record in one call; false, with
// *label unchanged (ContactLabel: empty), when the database cannot be opened or the
// record cannot be found or read. A bufferLength of 0 is refused (false, unchanged).
//
// The subject cut to bufferLength - 1 characters when it has at least bufferLength
// characters. Otherwise the subject, followed by " (" and the short date of the start
// (converted to local time unless the appointment is all-day; at most 23 characters) and
// ")" when (date length + 1) + subject length + 3 < bufferLength; the subject alone when
// there is no start or it cannot be formatted. An absent subject counts as empty.
bool AppointmentLabel(Oid record, std::u16string* label, std::size_t bufferLength);
// The subject cut to maxLength - 1 characters; "<?>" (cut the same way) without one.
bool TaskLabel(Oid record, std::u16string* label, std::size_t maxLength);
// The buffer length that ContactLabel fills.
inline constexpr std::size_t kContactLabelLength = 256;
// The display name, at most 255 characters; empty (and true) without one.
bool ContactLabel(Oid record, std::u16string* label);

}  // namespace qv::pim
