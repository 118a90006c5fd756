/*
 * Checks the formatting calls against pictures, flags, buffers and settings with known results.
 * Most tests are tables of cases: each case is run through the public call, and both the text and
 * the returned length are compared. Settings are changed by writing registry values directly, so
 * the tests also pin the value names and show that a change is seen at the next call. For
 * failures, the last error is cleared and the buffer filled with a sentinel beforehand, which
 * shows that the error is new and nothing was written.
 */
#include "common/platform/locale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "common/platform/clock.h"
#include "common/platform/errors.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "testing/calendar_values.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

// Fills buffers before a call; an element that still holds it afterwards was not written. None of
// the expected texts contains it.
constexpr char16_t kSentinel = 0xBDBD;

using qv::testing::Date;

// The date part is all zeros, which no date check would accept. This also shows that the time
// calls look at the time fields alone.
SystemTime Time(int hour, int minute, int second = 0) {
  return Date(0, 0, 0, hour, minute, second);
}

// Every test runs on a fresh device, so the settings start at their defaults.
class LocaleTest : public qv::testing::DeviceTest {
 protected:
  // Returns void because the ASSERT macros leave the function with a plain return. A failure here
  // ends this helper, not the test that called it.
  void SetSetting(std::u16string_view name, std::u16string_view value) {
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kInternationalKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, name, value), ERROR_SUCCESS);
  }
};

TEST_F(LocaleTest, DatePictures) {
  struct Case {
    std::u16string picture;
    SystemTime date;
    std::u16string expected;
  };
  SystemTime thursday = Date(2004, 3, 4);
  thursday.wDayOfWeek = 6;  // wrong on purpose: the weekday comes from the date
  // The cases cover each run length, also past the longest form: ddddd reads as dddd, and yyyyy as
  // yyyy. The quote cases cover a doubled quote inside and outside a literal, picture letters kept
  // as text, and a literal left open. 1601 is the first year accepted.
  const Case cases[] = {
      {u"M/d/yyyy", thursday, u"3/4/2004"},
      {u"MM/dd/yy", thursday, u"03/04/04"},
      {u"dddd, MMMM d, yyyy", thursday, u"Thursday, March 4, 2004"},
      {u"ddd dd MMM", thursday, u"Thu 04 Mar"},
      {u"ddddd MMMMM", thursday, u"Thursday March"},
      {u"y|yy|yyy|yyyy|yyyyy", Date(2009, 12, 31), u"09|09|2009|2009|2009"},
      {u"yy", Date(2000, 1, 9), u"00"},
      {u"d.M.yyyy", Date(1999, 11, 28), u"28.11.1999"},
      {u"'Day' d", thursday, u"Day 4"},
      {u"d 'o''clock' ''", thursday, u"4 o'clock '"},
      {u"'dd MM' dd", thursday, u"dd MM 04"},
      {u"d 'open to the end", thursday, u"4 open to the end"},
      // Time letters are plain text in a date picture.
      {u"h:mm d", thursday, u"h:mm 4"},
      {u"yyyy-MM-dd", Date(1601, 1, 1), u"1601-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.picture));
    std::array<char16_t, 64> buffer;
    const int written = GetDateFormatW(LOCALE_USER_DEFAULT, 0, &c.date, c.picture.c_str(),
                                       buffer.data(), static_cast<int>(buffer.size()));
    ASSERT_GT(written, 0);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    // The result counts the terminator, so it is one more than the visible text: "3/4/2004" has 8
    // characters and gives 9.
    EXPECT_EQ(written, static_cast<int>(c.expected.size()) + 1);
  }
}

TEST_F(LocaleTest, TimePicturesAndFlags) {
  struct Case {
    std::u16string picture;
    std::uint32_t flags;
    SystemTime time;
    std::u16string expected;
  };
  // An hour past noon tells h from H, and one-digit minutes and seconds show whether padding is
  // applied.
  const SystemTime afternoon = Time(13, 5, 9);
  // The flag cases reuse one picture to show which separators go. Without minutes and seconds,
  // "h:mm:ss tt" loses mm and ss, each with the colon before it, and becomes "1 PM"; the space
  // stays because it belongs to the marker. Hours 0 and 12 both show 12 on the 12-hour clock, and
  // the forced 24-hour clock shows hour 0 as 00.
  const Case cases[] = {
      {u"h:mm:ss tt", 0, afternoon, u"1:05:09 PM"},
      {u"hh:mm tt", 0, Time(9, 5), u"09:05 AM"},
      {u"h:mm tt", 0, Time(0, 30), u"12:30 AM"},
      {u"h:mm tt", 0, Time(12, 0), u"12:00 PM"},
      {u"H:mm", 0, Time(0, 5), u"0:05"},
      {u"HH:mm:ss", 0, Time(7, 8, 9), u"07:08:09"},
      {u"hhh:mmm:sss ttt", 0, Time(7, 8, 9), u"07:08:09 AM"},
      {u"h:m:s t", 0, Time(23, 4, 5), u"11:4:5 P"},
      {u"h:mm:ss tt", TIME_NOSECONDS, afternoon, u"1:05 PM"},
      {u"h:mm:ss tt", TIME_NOMINUTESORSECONDS, afternoon, u"1 PM"},
      {u"h:mm:ss tt", TIME_NOTIMEMARKER, afternoon, u"1:05:09"},
      {u"h:mm:ss tt", TIME_NOSECONDS | TIME_NOTIMEMARKER, afternoon, u"1:05"},
      {u"h:mm:ss tt", TIME_FORCE24HOURFORMAT, afternoon, u"13:05:09"},
      {u"hh:mm tt", TIME_FORCE24HOURFORMAT, Time(0, 15), u"00:15"},
      // The marker in front goes with the separator after it.
      {u"tt h:mm", TIME_NOTIMEMARKER, afternoon, u"1:05"},
      {u"HH'h'mm", 0, Time(7, 30), u"07h30"},
      {u"'It''s' h:mm", TIME_NOSECONDS, afternoon, u"It's 1:05"},
      // Date letters are plain text in a time picture.
      {u"H:mm d", 0, Time(7, 30), u"7:30 d"},
  };
  for (const Case& c : cases) {
    // Names the picture and flags in a failure message, since all cases share the same lines.
    SCOPED_TRACE(ToUtf8(c.picture) + " flags " + std::to_string(c.flags));
    std::array<char16_t, 64> buffer;
    const int written = GetTimeFormatW(LOCALE_USER_DEFAULT, c.flags, &c.time, c.picture.c_str(),
                                       buffer.data(), static_cast<int>(buffer.size()));
    ASSERT_GT(written, 0);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    EXPECT_EQ(written, static_cast<int>(c.expected.size()) + 1);
  }
}

TEST_F(LocaleTest, BufferRules) {
  const SystemTime date = Date(2004, 3, 14);
  const std::u16string expected = u"3/14/2004";
  // Nine characters and the terminator: 10.
  const int needed = static_cast<int>(expected.size()) + 1;

  std::array<char16_t, 16> buffer;
  buffer.fill(kSentinel);
  // With length 0 the result is the same for a real buffer and a null one, and the real one stays
  // untouched.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, buffer.data(), 0),
            needed);
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, nullptr, 0),
            needed);
  EXPECT_EQ(buffer[0], kSentinel);

  // Cleared so that the error read below must come from this call.
  SetLastError(ERROR_SUCCESS);
  // Nine elements would hold the text but not its terminator, the closest a buffer can come to
  // fitting.
  EXPECT_EQ(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, buffer.data(),
                           needed - 1),
            0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The whole buffer is checked, as a partly copied text would also break the rule.
  for (char16_t c : buffer)
    EXPECT_EQ(c, kSentinel);

  EXPECT_EQ(
      GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr, buffer.data(), needed),
      needed);
  EXPECT_EQ(std::u16string(buffer.data()), expected);
  // The element right after the terminator still holds the sentinel, so an exact fit writes
  // nothing beyond its length.
  EXPECT_EQ(buffer[static_cast<std::size_t>(needed)], kSentinel);

  // The same rules for times and locale items.
  const SystemTime time = Time(9, 30);
  SetLastError(ERROR_SUCCESS);
  // "9:30 AM" has 7 characters, so 8 are needed and 7, tried next, are too few.
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, nullptr, 0), 8);
  EXPECT_EQ(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, buffer.data(), 7), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The item is the picture itself, "M/d/yyyy": 8 characters and the terminator.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, nullptr, 0), 9);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buffer.data(), 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(LocaleTest, RejectsBadArguments) {
  // Valid both as a date and as a time, so it can serve either call in cases where another
  // argument is the bad one.
  const SystemTime date = Date(2004, 3, 14, 9, 30);
  const SystemTime feb30 = Date(2004, 2, 30);
  // One day before the first date accepted, January 1, 1601.
  const SystemTime year1600 = Date(1600, 12, 31);
  const SystemTime hour24 = Time(24, 0);
  const SystemTime second60 = Time(10, 0, 60);
  std::array<char16_t, 32> buffer;
  char16_t* out = buffer.data();
  const int size = static_cast<int>(buffer.size());
  struct Case {
    const char* what;
    // The lambdas refer to the locals above and run later, in the loop, after the buffer and the
    // last error have been reset.
    std::function<int()> call;
    ErrorCode error;
  };
  // Each case has a single bad argument, so the expected error can come from one check. Flags that
  // are unknown or do not go together, and unknown items, give ERROR_INVALID_FLAGS; a bad locale,
  // date, time or buffer gives ERROR_INVALID_PARAMETER.
  const Case cases[] = {
      {"picture with a date flag",
       [&] { return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, u"d", out, size); },
       ERROR_INVALID_FLAGS},
      {"both date flags",
       [&] {
         return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE | DATE_LONGDATE, &date, nullptr,
                               out, size);
       },
       ERROR_INVALID_FLAGS},
      {"unknown date flag",
       [&] { return GetDateFormatW(LOCALE_USER_DEFAULT, 0x40, &date, nullptr, out, size); },
       ERROR_INVALID_FLAGS},
      {"unknown time flag",
       [&] { return GetTimeFormatW(LOCALE_USER_DEFAULT, 0x10, &date, nullptr, out, size); },
       ERROR_INVALID_FLAGS},
      {"German locale", [&] { return GetDateFormatW(0x0407, 0, &date, nullptr, out, size); },
       ERROR_INVALID_PARAMETER},
      {"February 30",
       [&] { return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &feb30, nullptr, out, size); },
       ERROR_INVALID_PARAMETER},
      {"year 1600",
       [&] { return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &year1600, nullptr, out, size); },
       ERROR_INVALID_PARAMETER},
      {"hour 24",
       [&] { return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &hour24, nullptr, out, size); },
       ERROR_INVALID_PARAMETER},
      {"second 60",
       [&] { return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &second60, nullptr, out, size); },
       ERROR_INVALID_PARAMETER},
      {"negative length",
       [&] { return GetDateFormatW(LOCALE_USER_DEFAULT, 0, &date, nullptr, out, -1); },
       ERROR_INVALID_PARAMETER},
      {"null buffer with a length",
       [&] { return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &date, nullptr, nullptr, 10); },
       ERROR_INVALID_PARAMETER},
      {"unknown locale item",
       [&] { return GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, out, size); }, ERROR_INVALID_FLAGS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    buffer.fill(kSentinel);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
    // A refused call must leave the buffer alone, even where the buffer and its length were valid.
    EXPECT_EQ(buffer[0], kSentinel);
  }
}

TEST_F(LocaleTest, DefaultsOnAFreshDevice) {
  // The seconds are not zero, so they would show up if the default time picture had any.
  const SystemTime evening = Date(2004, 3, 14, 21, 30, 15);
  EXPECT_EQ(FormatShortDate(evening), u"3/14/2004");
  EXPECT_EQ(FormatLongDate(evening), u"Sunday, March 14, 2004");
  EXPECT_EQ(FormatTime(evening), u"9:30 PM");
  // The same text as from FormatTime: the default picture "h:mm tt" has no seconds to drop.
  EXPECT_EQ(FormatTimeNoSeconds(evening), u"9:30 PM");
  EXPECT_FALSE(Uses24HourClock());
  // Compares every member, so the read must give exactly the defaults built into the struct.
  EXPECT_EQ(ReadLocaleSettings(), LocaleSettings{});
  // Both default locales and English (United States) read the same settings.
  for (Lcid lcid : {LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, LOCALE_NEUTRAL, kLocaleEnglishUs}) {
    std::array<char16_t, 32> buffer;
    ASSERT_GT(GetDateFormatW(lcid, DATE_SHORTDATE, &evening, nullptr, buffer.data(), 32), 0);
    EXPECT_EQ(std::u16string(buffer.data()), u"3/14/2004");
  }
}

TEST_F(LocaleTest, SettingsComeFromTheRegistry) {
  SetSetting(kShortDateValue, u"dd.MM.yyyy");
  // Names of days and months stay English whatever the picture; the settings change their order
  // and separators alone.
  SetSetting(kLongDateValue, u"dddd d. MMMM yyyy");
  SetSetting(kTimeFormatValue, u"HH:mm:ss");
  SetSetting(kAmDesignatorValue, u"vorm.");
  SetSetting(kPmDesignatorValue, u"nachm.");
  const SystemTime evening = Date(2004, 3, 14, 21, 30, 15);
  EXPECT_EQ(FormatShortDate(evening), u"14.03.2004");
  EXPECT_EQ(FormatLongDate(evening), u"Sunday 14. March 2004");
  EXPECT_EQ(FormatTime(evening), u"21:30:15");
  // Dropping ss from "HH:mm:ss" takes the second colon with it.
  EXPECT_EQ(FormatTimeNoSeconds(evening), u"21:30");
  // A caller's picture still takes its marker from the settings, and h turns hour 21 into 9.
  EXPECT_EQ(FormatTimePicture(evening, u"h:mm tt"), u"9:30 nachm.");

  // LOCALE_NOUSEROVERRIDE passes the device settings by.
  std::array<char16_t, 32> buffer;
  ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE | LOCALE_NOUSEROVERRIDE, &evening,
                           nullptr, buffer.data(), 32),
            0);
  EXPECT_EQ(std::u16string(buffer.data()), u"3/14/2004");
  // The override flag passes by both the stored picture and the stored designator: "PM" appears,
  // not "nachm.".
  ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, &evening, nullptr,
                           buffer.data(), 32),
            0);
  EXPECT_EQ(std::u16string(buffer.data()), u"9:30 PM");
}

TEST_F(LocaleTest, TwentyFourHourSettingRulesTheDevicePictureOnly) {
  SetSetting(kTimeFlagValue, u"1");
  const SystemTime evening = Date(2004, 3, 14, 21, 5, 0);
  EXPECT_TRUE(Uses24HourClock());
  EXPECT_EQ(FormatTime(evening), u"21:05");  // "h:mm tt" shown on the 24-hour clock
  // The caller's h stays on the 12-hour clock and the marker stays too, although the setting is
  // on.
  EXPECT_EQ(FormatTimePicture(evening, u"h:mm tt"), u"9:05 PM");

  // Changed in the middle of the test to show that the setting is read anew at each call.
  SetSetting(kTimeFlagValue, u"0");
  EXPECT_FALSE(Uses24HourClock());
  EXPECT_EQ(FormatTime(evening), u"9:05 PM");
}

TEST_F(LocaleTest, LocaleInfoItems) {
  // The date separator is not stored by itself but taken from this picture, so "-" is expected for
  // LOCALE_SDATE below.
  SetSetting(kShortDateValue, u"yyyy-MM-dd");
  SetSetting(kTimeFlagValue, u"1");
  struct Case {
    LcType type;
    std::u16string expected;
  };
  // The time picture is returned as stored, "h:mm tt", even with the 24-hour setting on; the
  // setting acts when a time is formatted. The offsets check the order of names: day items start
  // at Monday, so + 6 is Sunday and + 2 is Wed, while month items start at January, so + 8 is Sep.
  const Case cases[] = {
      {LOCALE_SSHORTDATE, u"yyyy-MM-dd"},
      {LOCALE_SSHORTDATE | LOCALE_NOUSEROVERRIDE, u"M/d/yyyy"},
      {LOCALE_SDATE, u"-"},
      {LOCALE_STIMEFORMAT, u"h:mm tt"},
      {LOCALE_STIME, u":"},
      {LOCALE_ITIME, u"1"},
      {LOCALE_ITIME | LOCALE_NOUSEROVERRIDE, u"0"},
      {LOCALE_S1159, u"AM"},
      {LOCALE_S2359, u"PM"},
      {LOCALE_SDAYNAME1, u"Monday"},
      {LOCALE_SDAYNAME1 + 6, u"Sunday"},
      {LOCALE_SABBREVDAYNAME1 + 2, u"Wed"},
      {LOCALE_SMONTHNAME1, u"January"},
      {LOCALE_SMONTHNAME1 + 11, u"December"},
      {LOCALE_SABBREVMONTHNAME1 + 8, u"Sep"},
      {LOCALE_IFIRSTDAYOFWEEK, u"6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::array<char16_t, 32> buffer;
    const int written = GetLocaleInfoW(LOCALE_USER_DEFAULT, c.type, buffer.data(), 32);
    EXPECT_EQ(written, static_cast<int>(c.expected.size()) + 1);
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
  }
}

TEST_F(LocaleTest, SettingsRoundTrip) {
  // Every member gets a value other than its default, so one that was not written or not read back
  // would make the comparison fail.
  LocaleSettings settings;
  settings.shortDate = u"d/M/yy";
  settings.longDate = u"d MMMM yyyy";
  settings.timeFormat = u"H.mm";
  settings.use24Hour = true;
  // An empty designator is a real value and must not come back as the default "AM".
  settings.amDesignator = u"";
  settings.pmDesignator = u"";
  ASSERT_EQ(WriteLocaleSettings(settings), ERROR_SUCCESS);
  EXPECT_EQ(ReadLocaleSettings(), settings);
  HKey key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kInternationalKey, &key), ERROR_SUCCESS);
  // Read as a raw value to check the stored type as well: the flag is the text "1", not a number.
  const std::optional<RegValue> flag = RegGetValue(key, kTimeFlagValue);
  ASSERT_TRUE(flag.has_value());
  EXPECT_EQ(flag->type, REG_SZ);
  EXPECT_EQ(RegReadString(key, kTimeFlagValue), u"1");
}

TEST_F(LocaleTest, NoDateOrTimeMeansTheDevicesLocalNow) {
  ScopedDeviceTimeZone zone(u"America/New_York");
  ASSERT_TRUE(zone.ok());
  FileTime utc;
  // New York is five hours behind UTC on this date, so the local day is the 14th. A call that used
  // UTC would show Monday, March 15.
  ASSERT_TRUE(SystemTimeToFileTime(Date(2004, 3, 15, 3, 0), &utc));  // 22:00 the day before
  // Fixes the time that a null date or time stands for, so the expected texts hold whenever the
  // test runs.
  ScopedClockOverride clock(utc);
  std::array<char16_t, 32> buffer;
  ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, nullptr, nullptr, buffer.data(), 32),
            0);
  EXPECT_EQ(std::u16string(buffer.data()), u"Sunday, March 14, 2004");
  ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer.data(), 32), 0);
  EXPECT_EQ(std::u16string(buffer.data()), u"10:00 PM");
}

TEST_F(LocaleTest, ConveniencesGiveEmptyTextForBadTimes) {
  EXPECT_EQ(FormatShortDate(Date(2004, 2, 30)), u"");
  // Hour 25 fails the check in TimeText, and the convenience turns that failure into an empty
  // text.
  EXPECT_EQ(FormatTimeNoSeconds(Time(25, 0)), u"");
  // Three fields with no text between them: the picture is cut where the letter changes, and the
  // month 3 is padded to 03.
  EXPECT_EQ(FormatDatePicture(Date(2004, 3, 14), u"yyyyMMdd"), u"20040314");
}

}  // namespace
}  // namespace qv::platform
