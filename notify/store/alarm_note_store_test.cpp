/*
 * Exercises AlarmNoteStore against a test device with a fixed time zone and clock. The tests write
 * notes through the store, then compare its answers with the notification list and with records
 * read directly from the database. Some tests build the database by hand first, to reach states
 * that WriteNote would not produce quickly or at all. Note numbers, replacement of a note, time
 * conversion and the life of the open handle are the main subjects. The fixture supplies the
 * clock, a later alarm time and the helpers for the direct reads.
 */
#include "notify/store/alarm_note_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/notifications/notification_test_support.h"
#include "common/platform/notifications/notifications.h"
#include "testing/temp_device.h"

namespace qv::notify {
namespace {

using platform::FileTime;
using platform::kNoNotification;
using platform::NotificationHandle;
using platform::NotificationInfo;
using platform::PropVal;
using platform::SystemTime;
using platform::testing::Local;
using platform::testing::UtcOf;
using platform::testing::WithDayOfWeek;

// Berlin is an hour off UTC in winter and two hours in summer: a time stored or read
// without its conversion shows up. The device clock reads 2004-12-31 10:00:30 local.
class AlarmNoteStoreTest : public qv::testing::DeviceTest {
 protected:
  // A zone that could not be set ends the test here, before its body runs with wrong offsets.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(zone_.ok());
  }

  // Number, handle and stamp keep their defaults, so WriteNote treats the result as a new note and
  // stamps it itself.
  static AlarmNoteRecord Note(const SystemTime& alarm, std::vector<std::uint8_t> data = {},
                              std::uint32_t value = 0) {
    AlarmNoteRecord record;
    record.alarmTime = alarm;
    record.data = std::move(data);
    record.value = value;
    return record;
  }

  // A listing that fails counts as an empty list.
  static std::vector<NotificationInfo> Notifications() {
    return platform::ListNotifications().value_or(std::vector<NotificationInfo>{});
  }
  static bool HasNotification(NotificationHandle handle) {
    const auto list = Notifications();
    return std::any_of(list.begin(), list.end(), [&](const auto& n) { return n.handle == handle; });
  }

  // The stored properties of note `number`, read behind the store's back.
  static std::vector<PropVal> StoredProps(std::uint32_t number) {
    // Opens the database by name with its own oid and handle, so the store's handle and position
    // play no part. The result is empty when the database or the note is missing.
    platform::Oid db = platform::kNoOid;
    platform::DbHandle handle =
        platform::OpenDatabase(&db, pim::kAlarmNotesDbName, pim::kPropAlarmNoteNumber, 0);
    std::vector<PropVal> props;
    if (!handle) return props;
    if (platform::SeekDatabase(
            handle, platform::SeekType::ValueFirstEqual,
            platform::MakeProp(pim::kPropAlarmNoteNumber, static_cast<std::int32_t>(number))) ==
        platform::kNoOid) {
      return props;
    }
    platform::ReadRecordProps(handle, {}, props);
    return props;
  }

  // The order of these members matters: they are initialised from top to bottom, and clock_ is
  // computed from now_. In winter 10:00:30 local is 09:00:30 UTC.
  platform::ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  SystemTime now_ = Local(2004, 12, 31, 10, 0, 30);
  platform::ScopedClockOverride clock_{UtcOf(now_)};
  // Almost two and a half hours after the fixed clock, so the alarm lies in the future.
  SystemTime later_ = Local(2004, 12, 31, 12, 30);
};

// Follows one note into the notification list and the database, then reads a second one back
// through FindNote.
TEST_F(AlarmNoteStoreTest, WriteNoteSchedulesTheWriterAndStoresUtcTimes) {
  AlarmNoteStore store;
  AlarmNoteRecord note = Note(later_, {1, 2, 3}, 7);
  const NotificationHandle handle = store.WriteNote(note);
  ASSERT_NE(handle, kNoNotification);
  EXPECT_EQ(note.number, 1u);
  EXPECT_EQ(note.handle, handle);
  // The expected times get a day of the week because the comparison covers that field too.
  EXPECT_EQ(note.timeStamp, WithDayOfWeek(now_));  // an unset stamp is the time of writing
  EXPECT_EQ(Notifications(),
            (std::vector<NotificationInfo>{{handle, WithDayOfWeek(later_),
                                            platform::ModuleDevicePath(), u"OpenAlarmNote 1"}}));

  // In the database, in this order, times in UTC.
  const std::vector<PropVal> stored = StoredProps(1);
  // Number, handle, two times, value and data make six; the second note below has no data and
  // therefore five.
  ASSERT_EQ(stored.size(), 6u);
  EXPECT_EQ(stored[0].propid, pim::kPropAlarmNoteNumber);
  // std::get throws on another alternative, so this also pins the signed type that NumberValue
  // gives the seek key.
  EXPECT_EQ(std::get<std::int32_t>(stored[0].val), 1);
  EXPECT_EQ(stored[1].propid, pim::kPropAlarmNoteNotification);
  EXPECT_EQ(std::get<std::uint32_t>(stored[1].val), platform::ToUint(handle));
  EXPECT_EQ(stored[2].propid, pim::kPropAlarmNoteTime);
  EXPECT_EQ(std::get<FileTime>(stored[2].val), UtcOf(later_));
  EXPECT_EQ(stored[3].propid, pim::kPropAlarmNoteStamp);
  EXPECT_EQ(std::get<FileTime>(stored[3].val), UtcOf(now_));
  EXPECT_EQ(stored[4].propid, pim::kPropAlarmNoteUserValue);
  EXPECT_EQ(std::get<std::uint32_t>(stored[4].val), 7u);
  EXPECT_EQ(stored[5].propid, pim::kPropAlarmNoteData);
  EXPECT_EQ(*stored[5].AsBlob(), (platform::Blob{1, 2, 3}));

  // Read back as written; a note without data stores no data property, and a set stamp
  // is kept.
  AlarmNoteRecord bare = Note(later_);
  // In June 08:00 local is 06:00 UTC, while the December alarm is one hour off. One fixed offset
  // for both would fail here.
  bare.timeStamp = Local(2004, 6, 1, 8, 0);
  ASSERT_NE(store.WriteNote(bare), kNoNotification);
  EXPECT_EQ(StoredProps(2).size(), 5u);
  AlarmNoteRecord read;
  ASSERT_TRUE(store.FindNote(2, read));
  EXPECT_EQ(read.number, 2u);
  EXPECT_EQ(read.alarmTime, WithDayOfWeek(later_));
  EXPECT_EQ(read.timeStamp, WithDayOfWeek(Local(2004, 6, 1, 8, 0)));  // summer time
  EXPECT_TRUE(read.data.empty());
  EXPECT_EQ(store.CountNotes(), 2u);

  // WriteNote created this database on its first open, so its name, type and sort orders must be
  // those of the schema.
  platform::DatabaseInfo info;
  ASSERT_TRUE(store.GetStoreInfo(&info));
  EXPECT_EQ(info.name, pim::kAlarmNotesDbName);
  EXPECT_EQ(info.type, pim::kAlarmNotesDbType);
  EXPECT_EQ(info.sortOrders,
            (std::vector<platform::SortOrderSpec>(pim::kAlarmNotesSortOrders.begin(),
                                                  pim::kAlarmNotesSortOrders.end())));
}

// WriteNote assigns the number only after the alarm is set, so it stays 0 here. The count is 0
// although the database now exists.
TEST_F(AlarmNoteStoreTest, WriteNoteWithoutAnAlarmWritesNoRecord) {
  AlarmNoteStore store;
  AlarmNoteRecord note = Note(SystemTime{});  // the notification refuses it
  EXPECT_EQ(store.WriteNote(note), kNoNotification);
  EXPECT_EQ(note.number, 0u);
  EXPECT_EQ(store.CountNotes(), 0u);
  EXPECT_TRUE(Notifications().empty());
}

// Notes 1, 2 and 3 are written and 2 is deleted. The next note fills the gap as 2, and the one
// after it becomes 4.
TEST_F(AlarmNoteStoreTest, NotesTakeTheLowestFreeNumber) {
  AlarmNoteStore store;
  std::vector<NotificationHandle> handles;
  for (int i = 0; i < 3; ++i) {
    AlarmNoteRecord note = Note(later_);
    handles.push_back(store.WriteNote(note));
    EXPECT_EQ(note.number, static_cast<std::uint32_t>(i + 1));
  }
  ASSERT_TRUE(store.DeleteNote(2));
  // handles[1] belongs to note 2 and handles[0] to note 1: deleting a note must clear its own
  // alarm and no other.
  EXPECT_FALSE(HasNotification(handles[1]));
  EXPECT_TRUE(HasNotification(handles[0]));
  // A number that was already deleted and one that was never given both report false.
  EXPECT_FALSE(store.DeleteNote(2));
  EXPECT_FALSE(store.DeleteNote(99));

  AlarmNoteRecord again = Note(later_);
  store.WriteNote(again);
  EXPECT_EQ(again.number, 2u);
  AlarmNoteRecord next = Note(later_);
  store.WriteNote(next);
  EXPECT_EQ(next.number, 4u);
  EXPECT_EQ(store.CountNotes(), 4u);
}

TEST_F(AlarmNoteStoreTest, AFullNumberRangeGivesTheLastNumberUntested) {
  {
    const platform::Oid db = platform::CreateDatabase(
        pim::kAlarmNotesDbName, pim::kAlarmNotesDbType, pim::kAlarmNotesSortOrders);
    ASSERT_NE(db, platform::kNoOid);
    // One transaction spans all the inserts. The enclosing block ends it and closes the handle
    // before the store opens the database.
    platform::StoreTransaction transaction;
    platform::Oid oid = db;
    platform::DbHandle handle = platform::OpenDatabase(&oid, u"", 0, 0);
    // Records with nothing but a number are enough, since the search for a free number looks at no
    // other property.
    for (std::int32_t number = 1; number <= 65535; ++number) {
      const PropVal prop = platform::MakeProp(pim::kPropAlarmNoteNumber, number);
      ASSERT_NE(platform::WriteRecordProps(handle, platform::kNoOid, {&prop, 1}), platform::kNoOid);
    }
    ASSERT_TRUE(transaction.Commit());
  }
  AlarmNoteStore store;
  AlarmNoteRecord note = Note(later_);
  ASSERT_NE(store.WriteNote(note), kNoNotification);
  // The search finds 1 to 65534 in use and stops at 65535 without a seek. That number now exists
  // twice, which makes 65536 records.
  EXPECT_EQ(note.number, 65535u);
  EXPECT_EQ(store.CountNotes(), 65536u);
}

// The first note is deleted before the second is rewritten, so that the replacement shows as a
// change of number from 2 to 1.
TEST_F(AlarmNoteStoreTest, WritingANoteWithAHandleReplacesThatRecord) {
  AlarmNoteStore store;
  AlarmNoteRecord first = Note(later_);
  AlarmNoteRecord second = Note(later_, {9});
  ASSERT_NE(store.WriteNote(first), kNoNotification);
  const NotificationHandle oldHandle = store.WriteNote(second);
  ASSERT_NE(oldHandle, kNoNotification);
  ASSERT_TRUE(store.DeleteNote(first.number));

  // The second note, moved: its record and alarm go, and it takes the lowest free number.
  second.alarmTime = platform::testing::AddMinutes(later_, 60);
  // second still carries the handle from its first write, and that handle is what makes the next
  // WriteNote a replacement.
  second.data = {8, 8};
  const NotificationHandle newHandle = store.WriteNote(second);
  ASSERT_NE(newHandle, kNoNotification);
  EXPECT_NE(newHandle, oldHandle);
  EXPECT_EQ(second.number, 1u);
  EXPECT_FALSE(HasNotification(oldHandle));
  EXPECT_TRUE(HasNotification(newHandle));
  // One record is left: the old one under number 2 is gone, and the new one is found under 1 with
  // the new handle and data.
  EXPECT_EQ(store.CountNotes(), 1u);
  AlarmNoteRecord read;
  EXPECT_FALSE(store.FindNote(2, read));
  ASSERT_TRUE(store.FindNote(1, read));
  EXPECT_EQ(read.handle, newHandle);
  EXPECT_EQ(read.data, (std::vector<std::uint8_t>{8, 8}));
}

TEST_F(AlarmNoteStoreTest, FindNoteFillsOnlyWhenFoundAndClearsFirst) {
  AlarmNoteStore store;
  AlarmNoteRecord bare = Note(later_);
  ASSERT_NE(store.WriteNote(bare), kNoNotification);

  // The fields hold values unlike both the defaults and the stored note, so a stray write to the
  // record would show.
  AlarmNoteRecord sentinel = Note(Local(2001, 2, 3, 4, 5), {0xBD, 0xBD}, 0xBDBDBDBD);
  sentinel.number = 77;
  sentinel.handle = NotificationHandle{0xBD};
  AlarmNoteRecord record = sentinel;
  EXPECT_FALSE(store.FindNote(2, record));
  EXPECT_EQ(record.number, sentinel.number);
  EXPECT_EQ(record.data, sentinel.data);
  EXPECT_EQ(record.alarmTime, sentinel.alarmTime);
  EXPECT_EQ(record.value, sentinel.value);

  // The stored note has no data property, so the sentinel's bytes can disappear only if the record
  // is cleared before it is filled.
  ASSERT_TRUE(store.FindNote(1, record));
  EXPECT_EQ(record.number, 1u);
  EXPECT_TRUE(record.data.empty());
  EXPECT_EQ(record.value, 0u);
}

TEST_F(AlarmNoteStoreTest, ReadCurrentNoteConvertsTimesAndSkipsOtherProperties) {
  // A record as another writer left it: summer and winter times, an extra property, no
  // handle.
  const std::array<platform::SortOrderSpec, 3> sorts = pim::kAlarmNotesSortOrders;
  const platform::Oid db =
      platform::CreateDatabase(pim::kAlarmNotesDbName, pim::kAlarmNotesDbType, sorts);
  ASSERT_NE(db, platform::kNoOid);
  {
    // The inner block closes this handle before the store opens the same database.
    platform::Oid oid = db;
    platform::DbHandle handle = platform::OpenDatabase(&oid, u"", 0, 0);
    // The first property matches no case in ReadCurrentNote, and the ones after it must still be
    // read. 12:00 in July is stored as 10:00 UTC, and 18:45 in January as 17:45 UTC.
    const PropVal props[] = {
        platform::MakeProp(0x00090013, std::uint32_t{5}),
        platform::MakeProp(pim::kPropAlarmNoteNumber, std::int32_t{3}),
        platform::MakeProp(pim::kPropAlarmNoteTime, UtcOf(Local(2004, 7, 1, 12, 0))),
        platform::MakeProp(pim::kPropAlarmNoteStamp, UtcOf(Local(2004, 1, 15, 18, 45))),
    };
    ASSERT_NE(platform::WriteRecordProps(handle, platform::kNoOid, props), platform::kNoOid);
  }
  AlarmNoteStore store;
  AlarmNoteRecord record;
  EXPECT_FALSE(store.ReadCurrentNote(record));  // closed
  ASSERT_TRUE(store.FindNote(3, record));
  EXPECT_EQ(record.number, 3u);
  // No handle or value was stored, so both keep the defaults of the cleared record.
  EXPECT_EQ(record.handle, kNoNotification);
  EXPECT_EQ(record.alarmTime, WithDayOfWeek(Local(2004, 7, 1, 12, 0)));
  EXPECT_EQ(record.timeStamp, WithDayOfWeek(Local(2004, 1, 15, 18, 45)));
  EXPECT_EQ(record.value, 0u);
}

// ReadCurrentNote does not seek, so the number it returns shows whether the handle kept its
// position or was opened anew.
TEST_F(AlarmNoteStoreTest, OpenStoreKeepsAHandleOpenedWithTheSameParameters) {
  AlarmNoteStore store;
  EXPECT_FALSE(store.OpenStore(false, false, 0, 0, pim::kPropAlarmNoteNumber));  // no database
  for (int i = 0; i < 2; ++i) {
    AlarmNoteRecord note = Note(later_);
    ASSERT_NE(store.WriteNote(note), kNoNotification);
  }
  // FindNote leaves the handle standing on note 2; an open with the same parameters keeps
  // it there, an open with other ones starts again at the first record.
  AlarmNoteRecord record;
  ASSERT_TRUE(store.FindNote(2, record));
  // FindNote opened with create false and this call passes true; the handle is kept because create
  // is not compared.
  ASSERT_TRUE(store.OpenStore(true, false, 0, 0, pim::kPropAlarmNoteNumber));
  ASSERT_TRUE(store.ReadCurrentNote(record));
  EXPECT_EQ(record.number, 2u);

  ASSERT_TRUE(store.FindNote(2, record));
  // Only autoIncrement differs from FindNote's open, which is enough to replace the handle.
  ASSERT_TRUE(store.OpenStore(false, true, 0, 0, pim::kPropAlarmNoteNumber));
  ASSERT_TRUE(store.ReadCurrentNote(record));
  EXPECT_EQ(record.number, 1u);

  ASSERT_TRUE(store.FindNote(2, record));
  // Here the window and its parameter differ, so the handle is replaced again and stands on note
  // 1.
  ASSERT_TRUE(store.OpenStore(false, false, 0x1234, 9, pim::kPropAlarmNoteNumber));
  ASSERT_TRUE(store.ReadCurrentNote(record));
  EXPECT_EQ(record.number, 1u);

  // GetStoreInfo leaves an open handle open, and closes one it opened itself.
  ASSERT_TRUE(store.FindNote(2, record));
  EXPECT_EQ(store.CountNotes(), 2u);
  ASSERT_TRUE(store.ReadCurrentNote(record));
  EXPECT_EQ(record.number, 2u);
  // With the store closed, CountNotes has to open it for itself and close it again, so the read
  // that follows finds no handle.
  store.CloseStore();
  EXPECT_EQ(store.CountNotes(), 2u);
  EXPECT_FALSE(store.ReadCurrentNote(record));
}

// These calls open the store with create false, so a missing database gives false or 0.
TEST_F(AlarmNoteStoreTest, NoDatabaseCountsNothingAndIsNotCreatedByReading) {
  AlarmNoteStore store;
  platform::DatabaseInfo info;
  EXPECT_FALSE(store.GetStoreInfo(&info));
  EXPECT_EQ(store.CountNotes(), 0u);
  AlarmNoteRecord record;
  EXPECT_FALSE(store.FindNote(1, record));
  EXPECT_FALSE(store.DeleteNote(1));
  // A fresh oid forces the open to go by name, which would find a database if one of the calls
  // above had made it.
  platform::Oid oid = platform::kNoOid;
  EXPECT_FALSE(platform::OpenDatabase(&oid, pim::kAlarmNotesDbName, 0, 0).valid());
}

}  // namespace
}  // namespace qv::notify
