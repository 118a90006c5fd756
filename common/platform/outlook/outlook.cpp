/*
 * Turns raw object-store records into appointment, task and contact values and hands them out
 * under a counted logon. A read goes one of two ways: ScanFolder walks a whole database and passes
 * on each record's bytes, or a handle is moved to one identifier and ReadItem reads the record
 * there. Both can end in a Decode overload, which starts from the item's defaults and overwrites
 * what the record holds. A folder is only an item type and opens its database anew for a read, so
 * the mutex covers just the use count, the logon flag and the cached folders.
 */
#include "common/platform/outlook/outlook.h"

#include <cstring>
#include <utility>

#include "common/pim/pim.h"
#include "common/platform/errors.h"
#include "common/platform/object_store/stored_record.h"
#include "common/platform/time.h"

namespace qv::platform::outlook {

namespace {

// Copies the units out, because a StoredProp only views the record's buffer; the bytes 41 00
// become u'A'.
std::u16string TextOf(const StoredProp& prop) {
  std::u16string text(prop.TextLength(), u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = prop.TextUnit(i);
  return text;
}

// An integer property as stored, whatever integer type its writer chose; nothing for
// any other type.
std::optional<std::int32_t> IntegerOf(const StoredProp& prop) {
  switch (TypeOfProp(prop.id)) {
    case CEVT_I2:
      return prop.AsI2();
    case CEVT_UI2:
      // The cast drops the sign before widening: the bytes FF FF give 65535 here but -1 as
      // CEVT_I2.
      return static_cast<std::uint16_t>(prop.AsI2());
    case CEVT_I4:
    case CEVT_UI4: {
      if (prop.bytes.size() != 4) return std::nullopt;
      std::int32_t value;
      // Copied rather than cast, since a value in a packed list may be unaligned. A CEVT_UI4 above
      // 0x7FFFFFFF comes out negative.
      std::memcpy(&value, prop.bytes.data(), 4);
      return value;
    }
    default:
      return std::nullopt;
  }
}

std::optional<FileTime> FileTimeOf(const StoredProp& prop) {
  if (TypeOfProp(prop.id) != CEVT_FILETIME || prop.bytes.size() != 8) return std::nullopt;
  std::uint64_t value = 0;
  // Builds the little-endian number from its highest byte down, so 01 02 followed by six zero
  // bytes gives 0x0201.
  for (int i = 7; i >= 0; --i)
    value = (value << 8) | prop.bytes[static_cast<std::size_t>(i)];
  return FileTime{value};
}

// A local file time as an OLE automation date; 0 when it cannot be converted.
double VariantOfLocal(FileTime local) {
  SystemTime st;
  if (!FileTimeToSystemTime(local, &st)) return 0;
  // Must precede the conversion, so that 10:30:15.900 and 10:30:15.000 give the same date.
  st.wMilliseconds = 0;
  double variant = 0;
  return SystemTimeToVariantTime(st, &variant) ? variant : 0;
}

// True when `prop` is property `id`'s number, whatever integer type it was written with.
bool IsNumber(const StoredProp& prop, PropId id) {
  // Compares the high 16 bits only: 0x42050002 matches 0x42050003. Since a value is required too,
  // a text under the same number is passed over and the item keeps its default.
  return (prop.id >> 16) == (id >> 16) && IntegerOf(prop).has_value();
}

bool IsText(const StoredProp& prop, PropId id) {
  return prop.id == id && TypeOfProp(id) == CEVT_LPWSTR;
}

// Decoders of one stored record into an item of a kind; false for a malformed record.
bool Decode(Oid oid, std::span<const std::uint8_t> bytes, AppointmentItem* item) {
  *item = AppointmentItem{};
  item->oid = oid;
  // Held back until the loop ends, because the all-day flag that decides how to read it may come
  // later in the record.
  std::optional<FileTime> start;
  bool allDay = false;
  StoredPropReader reader(bytes);
  StoredProp prop;
  while (reader.Next(&prop)) {
    if (IsText(prop, pim::kPropSubject)) {
      item->subject = TextOf(prop);
    } else if (IsText(prop, pim::kPropApptLocation)) {
      item->location = TextOf(prop);
    } else if (prop.id == pim::kPropApptStart) {
      start = FileTimeOf(prop);
    } else if (IsNumber(prop, pim::kPropApptAllDay)) {
      // Just kAllDayValue makes the appointment all-day, whereas the recurring flag below accepts
      // any nonzero integer.
      allDay = IntegerOf(prop) == pim::kAllDayValue;
    } else if (IsNumber(prop, pim::kPropApptIsRecurring)) {
      item->recurring = IntegerOf(prop).value_or(0) != 0;
    } else if (IsNumber(prop, kPropBusyStatus)) {
      item->busyStatus = IntegerOf(prop).value_or(olBusy);
    } else if (IsNumber(prop, kPropSensitivity)) {
      item->sensitivity = IntegerOf(prop).value_or(olNormal);
    }
  }
  // Damage shows only once the walk stops, so the item may be partly filled here and a caller must
  // drop it on false.
  if (reader.bad()) return false;
  if (start) {
    FileTime local = *start;
    // For an all-day appointment the conversion is skipped and local keeps the stored value.
    // Otherwise 09:30 UTC becomes 10:30 in a UTC+1 zone; if the conversion fails, the start stays
    // 0.
    if (allDay || FileTimeToLocalFileTime(*start, &local)) item->start = VariantOfLocal(local);
  }
  return true;
}

bool Decode(Oid oid, std::span<const std::uint8_t> bytes, TaskItem* item) {
  *item = TaskItem{};
  item->oid = oid;
  StoredPropReader reader(bytes);
  StoredProp prop;
  while (reader.Next(&prop)) {
    if (IsText(prop, pim::kPropSubject)) {
      item->subject = TextOf(prop);
    } else if (prop.id == kPropTaskDueDate) {
      if (auto due = FileTimeOf(prop)) item->dueDate = VariantOfLocal(*due);
    } else if (IsNumber(prop, kPropImportance)) {
      item->importance = IntegerOf(prop).value_or(olImportanceNormal);
    } else if (IsNumber(prop, kPropSensitivity)) {
      item->sensitivity = IntegerOf(prop).value_or(olNormal);
    }
  }
  return !reader.bad();
}

bool Decode(Oid oid, std::span<const std::uint8_t> bytes, ContactItem* item) {
  *item = ContactItem{};
  item->oid = oid;
  StoredPropReader reader(bytes);
  StoredProp prop;
  while (reader.Next(&prop)) {
    if (TypeOfProp(prop.id) != CEVT_LPWSTR) continue;
    for (int i = 0; i < kContactTextCount; ++i) {
      if (prop.id == kContactTextProps[static_cast<std::size_t>(i)]) {
        // Slot i holds text number i + 1: the surname sits in slot 2 and is read with
        // ContactText(3).
        item->texts[static_cast<std::size_t>(i)] = TextOf(prop);
        break;
      }
    }
  }
  return !reader.bad();
}

// The record the handle stands on as an item of `type`.
std::optional<Item> ReadItem(DbHandle& handle, ItemType type) {
  StoredRecord record;
  const Oid oid = ReadStoredRecord(handle, &record);
  if (oid == kNoOid) return std::nullopt;
  switch (type) {
    case ItemType::Appointment:
      if (AppointmentItem item; Decode(oid, record.props, &item)) return Item(std::move(item));
      break;
    case ItemType::Task:
      if (TaskItem item; Decode(oid, record.props, &item)) return Item(std::move(item));
      break;
    case ItemType::Contact:
      if (ContactItem item; Decode(oid, record.props, &item)) return Item(std::move(item));
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Opens by name with no sort property, which gives creation order, and with auto-increment, so
// that repeated reads step through the records. A type without a database name yields an empty
// handle.
DbHandle OpenInFolderOrder(ItemType type) {
  const std::u16string_view name = pim::PimDatabaseName(type);
  if (name.empty()) return {};
  Oid oid = kNoOid;
  return OpenDatabase(&oid, name, 0, CEDB_AUTOINCREMENT);
}

// Calls fn(oid, props) for every readable record of the database of `type`, in folder
// order. False when the database cannot be opened or a read fails for another reason
// than a damaged record.
template <class Fn>
bool ScanFolder(ItemType type, Fn&& fn) {
  DbHandle handle = OpenInFolderOrder(type);
  if (!handle) return false;
  StoredRecord record;
  for (;;) {
    const Oid oid = ReadStoredRecord(handle, &record);
    if (oid == kNoOid) {
      // Fetched right after the failed read, before another call can replace the code that tells a
      // damaged record from the end.
      const ErrorCode code = GetLastError();
      if (code == ERROR_BADDB) continue;  // the store has moved past it
      return code == ERROR_NO_MORE_ITEMS || code == ERROR_SUCCESS;
    }
    // The same record buffer serves the next read, so fn must copy whatever it keeps of props.
    fn(oid, record.props);
  }
}

template <class T>
bool ReadAllOf(ItemType folderType, ItemType wanted, std::vector<T>* out) {
  out->clear();
  if (folderType != wanted) return false;
  T item;
  const bool ok = ScanFolder(folderType, [&](Oid oid, std::span<const std::uint8_t> props) {
    // Moving from item is fine because Decode assigns a fresh one first. A record that fails to
    // decode is left out and the scan goes on.
    if (Decode(oid, props, &item)) out->push_back(std::move(item));
  });
  // A scan that breaks off midway must not pass for a short folder, so the items gathered so far
  // are dropped.
  if (!ok) out->clear();
  return ok;
}

std::size_t FolderSlot(int folderId) {
  switch (folderId) {
    case olFolderContacts:
      return 0;
    case olFolderCalendar:
      return 1;
    case olFolderTasks:
      return 2;
    default:
      // One past the last slot of folders_, which GetDefaultFolder's size check turns into null.
      return 3;
  }
}

ItemType TypeOfFolder(int folderId) {
  switch (folderId) {
    case olFolderContacts:
      return ItemType::Contact;
    case olFolderCalendar:
      return ItemType::Appointment;
    case olFolderTasks:
      return ItemType::Task;
    default:
      return ItemType::None;
  }
}

}  // namespace

const std::u16string& ContactItem::ContactText(int number) const {
  // Static, so that the returned reference outlives the call.
  static const std::u16string kEmpty;
  if (number < 1 || number > kContactTextCount) return kEmpty;
  return texts[static_cast<std::size_t>(number - 1)];
}

ItemType Item::type() const {
  if (AsAppointment() != nullptr) return ItemType::Appointment;
  if (AsTask() != nullptr) return ItemType::Task;
  return ItemType::Contact;
}

Oid Item::ObjectId() const {
  return std::visit([](const auto& item) { return item.oid; }, value_);
}

std::optional<Item> ItemCollection::Item(int index) {
  if (index < 1 || index > Count() || !handle_) return std::nullopt;
  const Oid oid = oids_[static_cast<std::size_t>(index - 1)];
  // Any other result means the record is gone. Seeking on each call also makes the handle's
  // position after the previous read irrelevant.
  if (SeekDatabase(handle_, SeekType::Ceoid, oid) != oid) return std::nullopt;
  return ReadItem(handle_, type_);
}

bool Folder::Items(ItemCollection* items) const {
  *items = ItemCollection{};
  std::vector<Oid> oids;
  const bool ok = ScanFolder(type_, [&](Oid oid, std::span<const std::uint8_t> props) {
    // A record the getters cannot read is no item of the folder.
    StoredPropReader reader(props);
    StoredProp prop;
    // Walks the list only to reach bad(), the same test that Decode fails on, so Count() leaves
    // out records that Item() could not decode.
    while (reader.Next(&prop)) {
    }
    if (!reader.bad()) oids.push_back(oid);
  });
  if (!ok) return false;
  DbHandle handle = OpenInFolderOrder(type_);
  if (!handle) return false;
  // Filled in only after both the scan and the second open succeeded, which keeps the collection
  // empty on false.
  items->type_ = type_;
  items->handle_ = std::move(handle);
  items->oids_ = std::move(oids);
  return true;
}

bool Folder::ReadAll(std::vector<AppointmentItem>* out) const {
  return ReadAllOf(type_, ItemType::Appointment, out);
}

bool Folder::ReadAll(std::vector<TaskItem>* out) const {
  return ReadAllOf(type_, ItemType::Task, out);
}

bool Folder::ReadAll(std::vector<ContactItem>* out) const {
  return ReadAllOf(type_, ItemType::Contact, out);
}

Application& Application::Shared() {
  static Application app;
  return app;
}

bool Application::Open() {
  std::lock_guard lock(mutex_);
  if (!loggedOn_) {
    for (ItemType type : {ItemType::Contact, ItemType::Appointment, ItemType::Task}) {
      Oid oid = kNoOid;
      // Each handle is closed again at once; this only proves that the database opens. A failure
      // returns before the count is touched.
      if (!OpenDatabase(&oid, pim::PimDatabaseName(type), 0, 0)) return false;
    }
    loggedOn_ = true;
  }
  ++useCount_;
  return true;
}

void Application::Close(bool force) {
  std::lock_guard lock(mutex_);
  if (useCount_ > 0) --useCount_;
  // With two users the first Close stops here at a count of 1 and leaves the folders cached. A
  // Close at 0 stays at 0.
  if (useCount_ > 0 && !force) return;
  useCount_ = 0;
  for (auto& folder : folders_)
    folder.reset();
  loggedOn_ = false;
}

bool Application::LoggedOn() const {
  std::lock_guard lock(mutex_);
  return loggedOn_;
}

int Application::UseCount() const {
  std::lock_guard lock(mutex_);
  return useCount_;
}

std::optional<Item> Application::GetItemFromOid(Oid oid) const {
  // LoggedOn() releases the mutex before returning, so the read below runs unlocked and a Close()
  // meanwhile does not stop it.
  if (!LoggedOn()) return std::nullopt;
  const ItemType type = pim::ClassifyItem(oid);
  DbHandle handle = OpenInFolderOrder(type);
  if (!handle) return std::nullopt;
  if (SeekDatabase(handle, SeekType::Ceoid, oid) != oid) return std::nullopt;
  return ReadItem(handle, type);
}

std::shared_ptr<const Folder> Application::GetDefaultFolder(int folderId) {
  const std::size_t slot = FolderSlot(folderId);
  if (slot >= folders_.size()) return nullptr;
  std::lock_guard lock(mutex_);
  if (!loggedOn_) return nullptr;
  // Tested and filled under one lock, so two threads asking at once get the same folder.
  if (!folders_[slot]) folders_[slot] = std::make_shared<const Folder>(TypeOfFolder(folderId));
  return folders_[slot];
}

int DefaultFolderOf(ItemType type) {
  switch (type) {
    case ItemType::Contact:
      return olFolderContacts;
    case ItemType::Appointment:
      return olFolderCalendar;
    case ItemType::Task:
      return olFolderTasks;
    default:
      return 0;
  }
}

}  // namespace qv::platform::outlook
