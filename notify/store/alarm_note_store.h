// The alarm-note database "QuorvaneAlarmNotes": one record per note, with its number, the
// handle of its pending notification, its alarm time, a time stamp, a value and the
// note's data. Writing a note schedules its alarm: a notification that starts the writing
// program with "OpenAlarmNote <number>".
//
// Rules kept on purpose (tests pin each one):
//  1. The open handle stays open between operations until an operation closes it, an
//     open with other parameters replaces it, or the store is destroyed.
//  2. WriteNote of a record that carries a handle first clears that notification and
//     deletes the record with that handle; it is not atomic.
//  3. A note gets the lowest free number from 1; 65535 is taken without a test.
//  4. FindNote of a missing number leaves the caller's record untouched; a found note's
//     record is cleared before it is filled.
//
// Threading: an AlarmNoteStore belongs to the thread that made it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/platform/notifications/notifications.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/time.h"

namespace qv::notify {

struct AlarmNoteRecord {
  std::uint32_t number = 0;
  platform::NotificationHandle handle{};
  std::vector<std::uint8_t> data;  // the note's saved ink bytes
  platform::SystemTime alarmTime;  // local
  platform::SystemTime timeStamp;  // local; all zero when not set
  std::uint32_t value = 0;
};

class AlarmNoteStore {
 public:
  AlarmNoteStore();
  ~AlarmNoteStore();
  AlarmNoteStore(const AlarmNoteStore&) = delete;
  AlarmNoteStore& operator=(const AlarmNoteStore&) = delete;

  bool OpenStore(bool create, bool autoIncrement, std::uint64_t notifyWindow,
                 std::uint32_t notifyParam, platform::PropId sortProp);
  void CloseStore();
  // Fills in the record's number and handle; the new handle, or 0.
  platform::NotificationHandle WriteNote(AlarmNoteRecord& record);
  bool DeleteNote(std::uint32_t number);
  bool FindNote(std::uint32_t number, AlarmNoteRecord& record);
  bool ReadCurrentNote(AlarmNoteRecord& record);
  bool GetStoreInfo(platform::DatabaseInfo* info);
  std::uint32_t CountNotes();

 private:
  platform::Oid oid_ = platform::kNoOid;
  platform::DbHandle handle_;
  bool autoIncrement_ = false;
  std::uint64_t notifyWindow_ = 0;
  std::uint32_t notifyParam_ = 0;
  platform::PropId sortProp_ = 0;
  platform::NotifyRequest request_;
};

}  // namespace qv::notify
