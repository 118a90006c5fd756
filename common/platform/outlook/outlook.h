// The contacts / calendar / tasks object model that the links backup and restore talk
// to: one shared connection (log on, log off), the three default folders, their items
// in folder order, an item from its object identifier, and the getters of appointments,
// tasks and contacts. It is read over the organizer's three databases of the object
// store (common/pim), with no state of its own beyond the connection.
//
// Rules kept on purpose (tests pin each one):
//  1. Logging on succeeds only when the organizer's contacts, appointments and tasks
//     databases can all be opened: a device whose organizer store is missing or cannot
//     be read has no contacts, calendar and tasks store to log on to.
//  2. Open() counts its callers: the first logs on, later ones share the logon; Close()
//     counts down and at zero (or when forced) drops the cached folders and logs off. A
//     failed logon leaves the count as it was.
//  3. A folder's order is the creation order of its database's records (the store's
//     order without a sort property). Items(), Count(), Item(i) (1-based) and the bulk
//     reads all follow it, so "the earliest item" means the same thing everywhere.
//  4. Getters never fail: an absent text is empty, an absent date 0, an absent busy
//     status olBusy, an absent sensitivity olNormal, an absent importance
//     olImportanceNormal (the organizer's defaults for a new item). Integer properties
//     are read whatever integer type they were stored with.
//  5. Dates are OLE automation dates of local time: an appointment's start is stored in
//     UTC and converted, unless it is all-day (stored local); a task's due date is
//     stored local. Milliseconds are dropped.
//  6. An item is a copy of its record as read: later changes of the record do not show.
//     A record that cannot be read (damaged, or gone) is no item.
//
// Threading:
//  1. The connection (Application::Shared()) may be opened, closed and asked for
//     folders from any thread; its use count and cached folders live under its mutex.
//  2. An ItemCollection keeps an open database handle and belongs to the thread that made
//     it. Items are plain values and may cross threads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/object_store/object_store.h"

namespace qv::platform::outlook {

using pim::ItemType;

// Default folders (GetDefaultFolder).
inline constexpr int olFolderCalendar = 9;
inline constexpr int olFolderContacts = 10;
inline constexpr int olFolderTasks = 13;

// Busy status of an appointment.
inline constexpr std::int32_t olFree = 0;
inline constexpr std::int32_t olTentative = 1;
inline constexpr std::int32_t olBusy = 2;
inline constexpr std::int32_t olOutOfOffice = 3;
// Sensitivity of an appointment or a task.
inline constexpr std::int32_t olNormal = 0;
inline constexpr std::int32_t olPersonal = 1;
inline constexpr std::int32_t olPrivate = 2;
inline constexpr std::int32_t olConfidential = 3;
// Importance of a task.
inline constexpr std::int32_t olImportanceLow = 0;
inline constexpr std::int32_t olImportanceNormal = 1;
inline constexpr std::int32_t olImportanceHigh = 2;

// Where the values above are held in the organizer's records (32-bit, one of the values
// above; docs/outlook.md). The suite's other readers never look at them.
inline constexpr PropId kPropBusyStatus = 0x42050003;   // appointments
inline constexpr PropId kPropSensitivity = 0x00360003;  // appointments and tasks
inline constexpr PropId kPropImportance = 0x41030003;   // tasks
// A task's due date: the date the organizer shows for it.
inline constexpr PropId kPropTaskDueDate = pim::kPropTaskShownDate;

// The number of contact texts, and the property each one is (1-based in the getter).
inline constexpr int kContactTextCount = 5;
inline constexpr std::array<PropId, kContactTextCount> kContactTextProps{
    pim::kPropContactDisplayName,  // 1: the name the contact is filed as
    pim::kPropContact4083,         // 2: e-mail address
    pim::kPropSurname,             // 3: last name
    pim::kPropGivenName,           // 4: first name
    pim::kPropCompanyName,         // 5: company
};

class AppointmentItem {
 public:
  bool IsRecurring() const { return recurring; }
  const std::u16string& Subject() const { return subject; }
  const std::u16string& Location() const { return location; }
  double Start() const { return start; }
  std::int32_t BusyStatus() const { return busyStatus; }
  std::int32_t Sensitivity() const { return sensitivity; }
  Oid ObjectId() const { return oid; }

  Oid oid = kNoOid;
  bool recurring = false;
  std::u16string subject;
  std::u16string location;
  double start = 0;
  std::int32_t busyStatus = olBusy;
  std::int32_t sensitivity = olNormal;
};

class TaskItem {
 public:
  const std::u16string& Subject() const { return subject; }
  double DueDate() const { return dueDate; }
  std::int32_t Importance() const { return importance; }
  std::int32_t Sensitivity() const { return sensitivity; }
  Oid ObjectId() const { return oid; }

  Oid oid = kNoOid;
  std::u16string subject;
  double dueDate = 0;
  std::int32_t importance = olImportanceNormal;
  std::int32_t sensitivity = olNormal;
};

class ContactItem {
 public:
  // Texts 1 to kContactTextCount (kContactTextProps); empty for any other number.
  const std::u16string& ContactText(int number) const;
  Oid ObjectId() const { return oid; }

  Oid oid = kNoOid;
  std::array<std::u16string, kContactTextCount> texts;
};

// One item of any of the three kinds.
class Item {
 public:
  explicit Item(AppointmentItem item) : value_(std::move(item)) {}
  explicit Item(TaskItem item) : value_(std::move(item)) {}
  explicit Item(ContactItem item) : value_(std::move(item)) {}

  ItemType type() const;
  Oid ObjectId() const;
  // The item as its kind, or null when it is of another kind.
  const AppointmentItem* AsAppointment() const { return std::get_if<AppointmentItem>(&value_); }
  const TaskItem* AsTask() const { return std::get_if<TaskItem>(&value_); }
  const ContactItem* AsContact() const { return std::get_if<ContactItem>(&value_); }

 private:
  std::variant<AppointmentItem, TaskItem, ContactItem> value_;
};

// The items of a folder as they were when the collection was made, in folder order.
class ItemCollection {
 public:
  ItemCollection() = default;
  ItemCollection(ItemCollection&&) noexcept = default;
  ItemCollection& operator=(ItemCollection&&) noexcept = default;

  int Count() const { return static_cast<int>(oids_.size()); }
  // Item `index`, 1 to Count(); nothing outside that range or when the record can no
  // longer be read.
  std::optional<outlook::Item> Item(int index);

 private:
  friend class Folder;
  ItemType type_ = ItemType::None;
  DbHandle handle_;
  std::vector<Oid> oids_;
};

class Folder {
 public:
  explicit Folder(ItemType type) : type_(type) {}
  ItemType type() const { return type_; }

  // The folder's items; false (and an empty collection) when its database cannot be read.
  bool Items(ItemCollection* items) const;

  // Bulk reads: every item of the folder, in folder order, in one pass over the
  // database. False, with *out empty, when the folder is of another kind or the
  // database cannot be read; records that cannot be read are left out, as Item() does.
  bool ReadAll(std::vector<AppointmentItem>* out) const;
  bool ReadAll(std::vector<TaskItem>* out) const;
  bool ReadAll(std::vector<ContactItem>* out) const;

 private:
  ItemType type_;
};

// The shared connection to the contacts, calendar and tasks store.
class Application {
 public:
  // The one connection of the process.
  static Application& Shared();

  Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Rule 2: true when this caller now shares a logon.
  bool Open();
  // Rule 2; `force` logs off whatever the count.
  void Close(bool force = false);
  bool LoggedOn() const;
  int UseCount() const;

  // The item with this object identifier; nothing when not logged on, or the record is
  // not in one of the three databases or cannot be read.
  std::optional<Item> GetItemFromOid(Oid oid) const;
  // olFolderContacts, olFolderCalendar or olFolderTasks; null for any other number or
  // when not logged on. The folder is cached until the logoff.
  std::shared_ptr<const Folder> GetDefaultFolder(int folderId);

 private:
  mutable std::mutex mutex_;
  int useCount_ = 0;
  bool loggedOn_ = false;
  std::array<std::shared_ptr<const Folder>, 3> folders_;
};

// The default folder number of an item type (olFolderCalendar, ...); 0 for none.
int DefaultFolderOf(ItemType type);

}  // namespace qv::platform::outlook
