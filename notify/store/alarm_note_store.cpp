/*
 * Stores alarm notes in a device database and pairs them with timed notifications. WriteNote,
 * DeleteNote and FindNote go through OpenStore, which opens the database in the sort order their
 * seek needs and reuses a handle that already fits. A seek leaves the handle on a record, and
 * ReadCurrentNote turns that record into an AlarmNoteRecord. WriteNote and DeleteNote close the
 * store when they finish, while FindNote leaves it open on the note it found. Times are local in
 * an AlarmNoteRecord and UTC in the database.
 */
#include "notify/store/alarm_note_store.h"

#include <cstdio>
#include <span>
#include <string>
#include <variant>

#include "common/pim/pim_schema.h"
#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/text.h"

namespace qv::notify {

namespace {

using platform::CeNotificationTrigger;
using platform::DbHandle;
using platform::FileTime;
using platform::kNoNotification;
using platform::kNoOid;
using platform::MakeProp;
using platform::Oid;
using platform::PropVal;
using platform::SeekType;
using platform::SystemTime;

// The largest note number; it is taken without a test when every lower one is in use.
constexpr std::uint32_t kLastNoteNumber = 65535;

// WriteNote takes a stamp equal to a default SystemTime as unset and fills in the current time.
bool IsAllZero(const SystemTime& time) {
  return time == SystemTime{};
}

// A local time as the UTC file time the record keeps; 0 when the time is not valid.
FileTime ToStoredTime(const SystemTime& local) {
  FileTime localFileTime;
  FileTime utc;
  // The second conversion runs only after the first succeeded, so it never reads an unfilled
  // localFileTime.
  if (!platform::SystemTimeToFileTime(local, &localFileTime) ||
      !platform::LocalFileTimeToFileTime(localFileTime, &utc)) {
    return FileTime{};
  }
  return utc;
}

// A stored UTC file time as local time; all zero when it cannot be converted.
SystemTime FromStoredTime(FileTime utc) {
  FileTime local;
  SystemTime time;
  if (!platform::FileTimeToLocalFileTime(utc, &local) ||
      !platform::FileTimeToSystemTime(local, &time)) {
    return SystemTime{};
  }
  return time;
}

// Seeks and writes share this helper, so the key has the same property and signed type as the
// stored number.
PropVal NumberValue(std::uint32_t number) {
  return MakeProp(pim::kPropAlarmNoteNumber, static_cast<std::int32_t>(number));
}

PropVal HandleValue(platform::NotificationHandle handle) {
  return MakeProp(pim::kPropAlarmNoteNotification, platform::ToUint(handle));
}

// An unsigned 32-bit field of the record from a UI4 or I4 property.
std::uint32_t Uint32Of(const PropVal& prop) {
  // Both types occur in one record: NumberValue writes a signed number, HandleValue an unsigned
  // handle. A value of another type reads as 0.
  if (const auto* u = std::get_if<std::uint32_t>(&prop.val)) return *u;
  if (const auto* i = std::get_if<std::int32_t>(&prop.val)) return static_cast<std::uint32_t>(*i);
  return 0;
}

}  // namespace

AlarmNoteStore::AlarmNoteStore() = default;

AlarmNoteStore::~AlarmNoteStore() {
  CloseStore();
}

// An open handle is reused when the other four parameters match; create is not compared, since it
// matters only when the database cannot be opened.
bool AlarmNoteStore::OpenStore(bool create, bool autoIncrement, std::uint64_t notifyWindow,
                               std::uint32_t notifyParam, platform::PropId sortProp) {
  if (handle_.valid()) {
    if (sortProp == sortProp_ && notifyWindow == notifyWindow_ && notifyParam == notifyParam_ &&
        autoIncrement == autoIncrement_) {
      return true;
    }
    CloseStore();
  }
  // The request is kept in a member because OpenDatabase gets a pointer to it; window 0 passes
  // null instead.
  if (notifyWindow != 0) request_ = platform::NotifyRequest{notifyWindow, notifyParam};
  const platform::NotifyRequest* request = notifyWindow != 0 ? &request_ : nullptr;
  const std::uint32_t flags = autoIncrement ? platform::CEDB_AUTOINCREMENT : 0;

  // Without a known oid the database is opened by name; once oid_ is set, the name is left empty
  // and the oid selects it.
  const auto open = [&] {
    const std::u16string_view name =
        oid_ == kNoOid ? std::u16string_view(pim::kAlarmNotesDbName) : std::u16string_view();
    return platform::OpenDatabase(&oid_, name, sortProp, flags, request);
  };
  handle_ = open();
  if (!handle_.valid()) {
    if (!create) return false;
    // The old oid did not open, so it is dropped; the second try uses the oid of the database just
    // created.
    oid_ = kNoOid;
    oid_ = platform::CreateDatabase(pim::kAlarmNotesDbName, pim::kAlarmNotesDbType,
                                    pim::kAlarmNotesSortOrders);
    if (oid_ != kNoOid) handle_ = open();
    if (!handle_.valid()) {
      CloseStore();
      oid_ = kNoOid;
      return false;
    }
  }
  // Recorded only after a successful open, because the next call compares its parameters with
  // these.
  autoIncrement_ = autoIncrement;
  notifyWindow_ = notifyWindow;
  notifyParam_ = notifyParam;
  sortProp_ = sortProp;
  return true;
}

// Leaves oid_ alone, so the next OpenStore can go by oid instead of by name.
void AlarmNoteStore::CloseStore() {
  handle_.Close();
  autoIncrement_ = false;
  notifyWindow_ = 0;
  notifyParam_ = 0;
  sortProp_ = 0;
  request_ = platform::NotifyRequest{};
}

// Opens the store twice because it seeks by two properties: by handle to remove the old record,
// then by number to find a free one. An unset stamp is filled in the caller's record even when the
// write fails later.
platform::NotificationHandle AlarmNoteStore::WriteNote(AlarmNoteRecord& record) {
  if (!OpenStore(true, false, 0, 0, pim::kPropAlarmNoteNotification)) return kNoNotification;
  if (IsAllZero(record.timeStamp)) platform::GetLocalTime(&record.timeStamp);

  // The note replaces the record whose alarm it had; its old alarm goes with it.
  if (record.handle != kNoNotification) {
    platform::CeClearUserNotification(record.handle);
    platform::SeekDatabase(handle_, SeekType::Beginning, std::int64_t{0});
    const Oid old =
        platform::SeekDatabase(handle_, SeekType::ValueFirstEqual, HandleValue(record.handle));
    if (old != kNoOid) platform::DeleteRecord(handle_, old);
  }
  CloseStore();

  if (!OpenStore(true, false, 0, 0, pim::kPropAlarmNoteNumber)) return kNoNotification;
  // With 1 and 2 in use the loop stops at 3. The old record is already deleted here, so its number
  // counts as free.
  std::uint32_t number = 1;
  while (number < kLastNoteNumber && platform::SeekDatabase(handle_, SeekType::ValueFirstEqual,
                                                            NumberValue(number)) != kNoOid) {
    ++number;
  }

  // The longest text is 14 characters plus 5 digits and the terminator, 20 of the 32 bytes.
  char arguments[32];
  std::snprintf(arguments, sizeof arguments, "OpenAlarmNote %u", unsigned{number});
  CeNotificationTrigger trigger;
  trigger.dwType = platform::CNT_TIME;
  trigger.dwEvent = 0;
  trigger.lpszApplication = platform::ModuleDevicePath();
  trigger.lpszArguments = platform::ToUtf16(arguments);
  trigger.stStartTime = record.alarmTime;
  trigger.stEndTime = record.alarmTime;
  // The alarm is set before the record is written because the record stores its handle. On failure
  // no record is added, and the caller's number and handle keep their values.
  const platform::NotificationHandle handle =
      platform::CeSetUserNotificationEx(kNoNotification, &trigger);
  if (handle == kNoNotification) {
    CloseStore();
    return kNoNotification;
  }

  record.number = number;
  record.handle = handle;
  std::vector<PropVal> props;
  props.push_back(NumberValue(number));
  props.push_back(HandleValue(handle));
  props.push_back(MakeProp(pim::kPropAlarmNoteTime, ToStoredTime(record.alarmTime)));
  props.push_back(MakeProp(pim::kPropAlarmNoteStamp, ToStoredTime(record.timeStamp)));
  props.push_back(MakeProp(pim::kPropAlarmNoteUserValue, record.value));
  // A note without data gets no data property; it reads back empty because ReadCurrentNote clears
  // the record first.
  if (!record.data.empty()) props.push_back(MakeProp(pim::kPropAlarmNoteData, record.data));
  // The alarm is set either way; a record that did not land is the caller's to notice.
  platform::WriteRecordProps(handle_, kNoOid, props);
  CloseStore();
  return handle;
}

// False when there is no database, no such number, or the record could not be deleted.
bool AlarmNoteStore::DeleteNote(std::uint32_t number) {
  if (!OpenStore(false, false, 0, 0, pim::kPropAlarmNoteNumber)) return false;
  platform::SeekDatabase(handle_, SeekType::Beginning, std::int64_t{0});
  const Oid oid = platform::SeekDatabase(handle_, SeekType::ValueFirstEqual, NumberValue(number));
  if (oid != kNoOid) {
    // The handle is known only from the record, so the record is read and its alarm cleared before
    // the deletion.
    AlarmNoteRecord note;
    if (ReadCurrentNote(note) && note.handle != kNoNotification)
      platform::CeClearUserNotification(note.handle);
  }
  const bool deleted = oid != kNoOid && platform::DeleteRecord(handle_, oid);
  CloseStore();
  return deleted;
}

bool AlarmNoteStore::FindNote(std::uint32_t number, AlarmNoteRecord& record) {
  if (!OpenStore(false, false, 0, 0, pim::kPropAlarmNoteNumber)) return false;
  if (platform::SeekDatabase(handle_, SeekType::ValueFirstEqual, NumberValue(number)) == kNoOid)
    return false;
  return ReadCurrentNote(record);
}

// Needs an open handle standing on a record. The caller's record is cleared only after a
// successful read, so a failure leaves it as it was.
bool AlarmNoteStore::ReadCurrentNote(AlarmNoteRecord& record) {
  if (!handle_.valid()) return false;
  std::vector<PropVal> props;
  if (platform::ReadRecordProps(handle_, {}, props) == kNoOid) return false;
  record = AlarmNoteRecord{};
  for (const PropVal& prop : props) {
    if (!prop.found()) continue;
    switch (prop.propid) {
      case pim::kPropAlarmNoteNumber:
        record.number = Uint32Of(prop);
        break;
      case pim::kPropAlarmNoteNotification:
        record.handle = platform::NotificationHandle{Uint32Of(prop)};
        break;
      case pim::kPropAlarmNoteTime:
        if (const auto* t = std::get_if<FileTime>(&prop.val)) record.alarmTime = FromStoredTime(*t);
        break;
      case pim::kPropAlarmNoteStamp:
        if (const auto* t = std::get_if<FileTime>(&prop.val)) record.timeStamp = FromStoredTime(*t);
        break;
      case pim::kPropAlarmNoteUserValue:
        record.value = Uint32Of(prop);
        break;
      case pim::kPropAlarmNoteData:
        if (const auto* blob = prop.AsBlob()) record.data = *blob;
        break;
      default:
        break;
    }
  }
  return true;
}

// Closes the store again after success only if this call opened it, so a caller's position
// survives. A null info just asks whether the database exists.
bool AlarmNoteStore::GetStoreInfo(platform::DatabaseInfo* info) {
  const bool opened = !handle_.valid();
  if (opened && !OpenStore(false, false, 0, 0, 0)) return false;
  platform::ObjectInfo object;
  if (!platform::OidGetInfo(oid_, &object) || object.type != platform::ObjType::Database) {
    CloseStore();
    return false;
  }
  if (info != nullptr) *info = object.database;
  if (opened) CloseStore();
  return true;
}

// 0 stands for an empty database as well as for one that cannot be opened.
std::uint32_t AlarmNoteStore::CountNotes() {
  platform::DatabaseInfo info;
  return GetStoreInfo(&info) ? info.numRecords : 0;
}

}  // namespace qv::notify
