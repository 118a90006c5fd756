/*
 * Checks the locale formatting against settings written to a test device. Each test that needs
 * other settings writes a whole LocaleSettings first and then formats, so the order of those two
 * steps matters. The expected counts of the buffer functions include the terminator.
 */
#include "common/datetime/date_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "common/datetime/datetime_test_util.h"
#include "common/platform/locale.h"
#include "testing/temp_device.h"

namespace qv::datetime {
namespace {

using test::FileTimeOf;
using test::Date;

// The locale settings live in the device's registry.
class DateFormatTest : public qv::testing::DeviceTest {
 protected:
  void UseSettings(const platform::LocaleSettings& settings) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(platform::WriteLocaleSettings(settings), platform::ERROR_SUCCESS);
  }
  const SystemTime leapDay_ = Date(2004, 2, 29, 13, 5, 9);
};

TEST_F(DateFormatTest, ShortDateAndTimeWithoutSeconds) {
  platform::LocaleSettings settings;
  settings.timeFormat = u"h:mm:ss tt";  // seconds are left out all the same
  UseSettings(settings);
  EXPECT_EQ(FormatDate(leapDay_, platform::DATE_SHORTDATE), u"2/29/2004");
  EXPECT_EQ(datetime::FormatTime(leapDay_, 0), u"1:05 PM");
  EXPECT_EQ(datetime::FormatTime(leapDay_, platform::TIME_NOTIMEMARKER), u"1:05");

  // The 12-hour pattern set above is still in the struct, yet 13:05 is expected below: the 24-hour
  // setting wins over it.
  settings.shortDate = u"dd.MM.yyyy";
  settings.use24Hour = true;
  UseSettings(settings);
  EXPECT_EQ(FormatDate(leapDay_, platform::DATE_SHORTDATE), u"29.02.2004");
  EXPECT_EQ(datetime::FormatTime(leapDay_, 0), u"13:05");
}

TEST_F(DateFormatTest, TimeThatIsNotValidGivesNoText) {
  // February 30 and hour 24 have the right form but are no calendar time, so the length call gives
  // 0 and the text stays empty.
  EXPECT_EQ(FormatDate(Date(2004, 2, 30), platform::DATE_SHORTDATE), u"");
  EXPECT_EQ(datetime::FormatTime(Date(2004, 2, 1, 24, 0), 0), u"");
}

TEST_F(DateFormatTest, FileTimesIntoTheCallersBuffer) {
  const FileTime fileTime = FileTimeOf(leapDay_);
  std::array<char16_t, 16> buffer;
  // The filler is a character that no expected text contains, so untouched places can be told from
  // written ones.
  buffer.fill(u'\xBD');
  EXPECT_EQ(FormatFileDate(fileTime, platform::DATE_SHORTDATE, buffer.data(), 16), 10);
  EXPECT_EQ(std::u16string(buffer.data()), u"2/29/2004");

  // The flags go to the platform as given: seconds stay unless asked away.
  platform::LocaleSettings settings;
  settings.timeFormat = u"h:mm:ss tt";
  UseSettings(settings);
  // Ten characters of 1:05:09 PM and the terminator make 11; without the seconds it is 7 and 1.
  EXPECT_EQ(FormatFileTime(fileTime, 0, buffer.data(), 16), 11);
  EXPECT_EQ(std::u16string(buffer.data()), u"1:05:09 PM");
  EXPECT_EQ(FormatFileTime(fileTime, platform::TIME_NOSECONDS, buffer.data(), 16), 8);
  EXPECT_EQ(std::u16string(buffer.data()), u"1:05 PM");

  // Too small: nothing written past the length given.
  buffer.fill(u'\xBD');
  // The date needs 10 places and gets 5. The first five may change, so the check below starts at
  // index 5.
  EXPECT_EQ(FormatFileDate(fileTime, platform::DATE_SHORTDATE, buffer.data(), 5), 0);
  EXPECT_TRUE(
      std::all_of(buffer.begin() + 5, buffer.end(), [](char16_t c) { return c == u'\xBD'; }));
  EXPECT_EQ(FormatFileDate(fileTime, platform::DATE_SHORTDATE, nullptr, 0), 10);
  EXPECT_EQ(
      FormatFileDate(FileTime{~std::uint64_t{0}}, platform::DATE_SHORTDATE, buffer.data(), 16), 0);
}

TEST_F(DateFormatTest, TwentyFourHourClockSetting) {
  // Read before any settings are written: the device starts with the 12-hour clock.
  EXPECT_EQ(Uses24HourClock(), 0);
  platform::LocaleSettings settings;
  settings.use24Hour = true;
  UseSettings(settings);
  EXPECT_EQ(Uses24HourClock(), 1);
}

}  // namespace
}  // namespace qv::datetime
