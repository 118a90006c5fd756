/*
 * Writes two armed notes that share an alarm time but differ in name and bytes, then alters one
 * record step by step and looks it up after each change, going from a handle match to content
 * matches to none.
 */
#include "notify/store/note_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/notifications/notification_test_support.h"
#include "notify/store/note_files.h"
#include "notify/store/note_test_support.h"
#include "testing/temp_device.h"

namespace qv::notify {
namespace {

using namespace qv::platform;
using qv::platform::testing::Local;
using qv::platform::testing::UtcOf;

class NoteLookupTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(CreateNoteFolder());
  }

  ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  // Two hours before noon_, because WriteArmedNote needs a time that lies ahead. zone_ is declared
  // first so that it is set before this local time is converted.
  ScopedClockOverride clock_{UtcOf(Local(2004, 12, 31, 10, 0))};
  SystemTime noon_ = Local(2004, 12, 31, 12, 0);
};

TEST_F(NoteLookupTest, TheHandleFindsTheFileAndTheContentFindsASnoozedOne) {
  const std::vector<std::uint8_t> milk{1, 2, 3};
  const std::vector<std::uint8_t> bread{4, 5, 6};
  const std::u16string milkPath = qv::notify::testing::WriteArmedNote(u"Milk", noon_, milk);
  const std::u16string breadPath = qv::notify::testing::WriteArmedNote(u"Bread", noon_, bread);

  AlarmNoteRecord record;
  record.alarmTime = noon_;
  record.data = bread;
  record.handle = ReadNotePath(breadPath)->handle;
  EXPECT_EQ(FindNoteFileOf(record), breadPath);

  // Snoozed: a new handle the record does not know; the same time and bytes find it.
  record.handle = NotificationHandle{0x7777};
  EXPECT_EQ(FindNoteFileOf(record), breadPath);
  // Handle and time stay as they were, so the bytes alone move the answer from Bread to Milk.
  record.data = milk;
  EXPECT_EQ(FindNoteFileOf(record), milkPath);

  // Another minute, or other bytes: no file of this record.
  record.alarmTime = Local(2004, 12, 31, 12, 1);
  EXPECT_EQ(FindNoteFileOf(record), std::nullopt);
  record.alarmTime = noon_;
  // One byte against three: the size check turns both files down.
  record.data = {9};
  EXPECT_EQ(FindNoteFileOf(record), std::nullopt);
}

}  // namespace
}  // namespace qv::notify
