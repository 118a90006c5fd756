/*
 * Pins the minute scale and the date operations to worked calendar dates, many of them around the
 * leap day of 2004. The tests go from the conversions to period lengths, moves, differences and
 * comparisons, and end with the device's local date under a fixed clock and zone. Results that
 * come from a conversion carry a day of week, so the expected values set wDayOfWeek by hand, with
 * Sunday as 0.
 */
#include "common/datetime/minute_time.h"

#include <gtest/gtest.h>

#include "common/datetime/datetime_test_util.h"
#include "common/platform/clock.h"

namespace qv::datetime {
namespace {

using test::FileTimeOf;
using test::Date;

TEST(MinuteTimeTest, ScaleStartsIn1601AndTruncates) {
  // One file time unit short of the sixth minute, so rounding instead of truncating would give 6.
  EXPECT_EQ(FileTimeToMinutes(FileTime{5 * platform::kFileTimePerMinute + 599'999'999}), 5u);
  EXPECT_EQ(SystemTimeToMinutes(Date(1601, 1, 1)), 0u);
  EXPECT_EQ(SystemTimeToMinutes(Date(1601, 1, 2, 0, 1)), kMinutesPerDay + 1);
  EXPECT_EQ(SystemTimeToMinutes(Date(2004, 2, 29, 12, 30, 59, 999)),
            SystemTimeToMinutes(Date(2004, 2, 29, 12, 30)));
  EXPECT_EQ(SystemTimeToMinutes(Date(2004, 13, 1)), 0u);  // not a calendar time
}

TEST(MinuteTimeTest, MinutesBackToCalendarAndVariantTime) {
  SystemTime expected = Date(2004, 2, 29, 13, 45);
  expected.wDayOfWeek = 0;
  // The 30 seconds and 250 milliseconds are lost on the minute scale, so the expected time has
  // neither.
  const MinuteTime minutes = SystemTimeToMinutes(Date(2004, 2, 29, 13, 45, 30, 250));
  EXPECT_EQ(MinutesToSystemTime(minutes), expected);
  // A week after February 29 is March 7.
  EXPECT_EQ(MinutesToSystemTime(minutes + kMinutesPerWeek).wDay, 7);

  EXPECT_DOUBLE_EQ(MinutesToVariant(SystemTimeToMinutes(Date(1899, 12, 30))), 0.0);
  // January 1, 1900 is two days after the variant scale's zero, and noon adds half a day.
  EXPECT_DOUBLE_EQ(MinutesToVariant(SystemTimeToMinutes(Date(1900, 1, 1, 12, 0))), 2.5);
  // Before 1899-12-30 the fraction still counts forward within the day.
  EXPECT_DOUBLE_EQ(MinutesToVariant(SystemTimeToMinutes(Date(1899, 12, 29, 6, 0))), -1.25);
}

TEST(MinuteTimeTest, MinutesInPeriods) {
  // The expected days are sums over the months crossed. November 15 plus three months is 30 + 31 +
  // 31 = 92 days; March 15 back two months is 16 days of January, 29 of February and 15 of March,
  // so -60. February 29 plus a year ends on February 28, which makes 365 days, not 366.
  const struct {
    const char* name;
    SystemTime date;
    int unit;
    int count;
    // 64 bits and signed: as a plain int, a negative count would turn unsigned when multiplied by
    // kMinutesPerDay.
    std::int64_t days;
  } cases[] = {
      {"month from Jan 31 ends on Feb 29", Date(2004, 1, 31), kPeriodMonths, 1, 29},
      {"month from Jan 31 ends on Feb 28", Date(2003, 1, 31), kPeriodMonths, 1, 28},
      {"three months", Date(2004, 11, 15), kPeriodMonths, 3, 30 + 31 + 31},
      {"months back", Date(2004, 3, 15), kPeriodMonths, -2, -(16 + 29 + 15)},
      {"year from Feb 29", Date(2004, 2, 29), kPeriodYears, 1, 365},
      {"two years over a leap day", Date(2003, 3, 1), kPeriodYears, 2, 366 + 365},
      {"days", Date(2004, 2, 28), kPeriodDays, 2, 2},
      {"any other unit counts days", Date(2004, 2, 28), 7, -3, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MinutesInPeriods(c.date, c.unit, c.count), c.days * kMinutesPerDay);
  }
}

TEST(MinuteTimeTest, AddKeepsSecondsAndCrossesYears) {
  SystemTime expected = Date(2005, 1, 1, 23, 59, 58, 500);
  // January 1, 2005 is a Saturday.
  expected.wDayOfWeek = 6;
  EXPECT_EQ(AddDays(Date(2004, 12, 31, 23, 59, 58, 500), 1), expected);
  expected = Date(2004, 2, 29, 23, 59, 7, 1);
  expected.wDayOfWeek = 0;
  EXPECT_EQ(AddMinutes(Date(2004, 3, 1, 0, 0, 7, 1), -1), expected);
  // The 366 days back from March 1, 2004 include February 29 and end on March 1, 2003.
  EXPECT_EQ(AddDays(Date(2004, 3, 1), -366).wYear, 2003);

  // No failure path: a result before 1601 or a time that is not valid stays as it was.
  EXPECT_EQ(AddMinutes(Date(1601, 1, 1, 0, 0, 30), -1), Date(1601, 1, 1, 0, 0, 30));
  EXPECT_EQ(AddDays(Date(2004, 2, 30), 1), Date(2004, 2, 30));
}

TEST(MinuteTimeTest, DifferencesAndComparisons) {
  // One minute apart from midnight on both sides, yet two days: only the dates count, and February
  // 29 lies between.
  EXPECT_EQ(DaysBetween(Date(2004, 2, 28, 23, 59), Date(2004, 3, 1, 0, 0)), 2);
  EXPECT_EQ(DaysBetween(Date(2004, 3, 1), Date(2003, 3, 1)), -366);
  // Only one second passes, but the seconds are ignored and the minute changes from 0 to 1.
  EXPECT_EQ(MinutesBetween(Date(2004, 1, 1, 10, 0, 59), Date(2004, 1, 1, 10, 1, 0)), 1);
  EXPECT_EQ(MinutesBetween(Date(2004, 1, 2, 0, 30), Date(2004, 1, 1, 23, 45)), -45);

  const struct {
    SystemTime a, b;
    int result;
  } cases[] = {
      {Date(2004, 1, 1), Date(2004, 1, 1), 0},
      {Date(2004, 1, 1, 0, 0, 0, 1), Date(2004, 1, 1), 1},
      {Date(2003, 12, 31, 23, 59), Date(2004, 1, 1), -1},
      {Date(2004, 2, 1), Date(2004, 1, 31, 23), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareTimes(c.a, c.b), c.result);
    // Swapping the arguments must flip the sign, so each row tests both directions.
    EXPECT_EQ(CompareTimes(c.b, c.a), -c.result);
  }
  SystemTime otherWeekday = Date(2004, 1, 1);
  // The date is a Thursday, so 5 is a wrong weekday on purpose; it must not affect the order.
  otherWeekday.wDayOfWeek = 5;
  EXPECT_EQ(CompareTimes(otherWeekday, Date(2004, 1, 1)), 0);

  EXPECT_TRUE(SameDate(Date(2004, 1, 1, 0, 0), Date(2004, 1, 1, 23, 59)));
  EXPECT_FALSE(SameDate(Date(2004, 1, 1), Date(2005, 1, 1)));
}

TEST(MinuteTimeTest, RealYearsAndTheNoDateValue) {
  // Both sides of each limit, and the year of the "no date" value, which must not count as real.
  const struct {
    int year;
    bool real;
  } cases[] = {{1899, false}, {1900, true},  {2004, true},
               {2999, true},  {3000, false}, {4501, false}};
  for (const auto& c : cases)
    EXPECT_EQ(IsRealYear(Date(c.year, 1, 1)), c.real) << c.year;

  SystemTime noDate = Date(4501, 1, 1);
  noDate.wDayOfWeek = 6;
  EXPECT_EQ(NoDate(), noDate);
}

// Today is the device's local date: in New York, 03:30 UTC is still the day before.
TEST(MinuteTimeTest, TodayIsTheLocalDateOfTheDeviceClock) {
  platform::ScopedDeviceTimeZone zone(u"America/New_York");
  // Without the zone the local date would not be the expected one, so the test stops here.
  ASSERT_TRUE(zone.ok());
  platform::ScopedClockOverride clock(FileTimeOf(Date(2004, 3, 1, 3, 30, 15)));

  // New York is five hours behind UTC on this date, so the local time is 22:30 on February 29.
  SystemTime expected = Date(2004, 2, 29);
  expected.wDayOfWeek = 0;
  EXPECT_EQ(Today(), expected);

  double march2 = 0;
  ASSERT_TRUE(platform::SystemTimeToVariantTime(Date(2004, 3, 2), &march2));
  EXPECT_DOUBLE_EQ(TodayPlusDays(2), march2);
  // March 2 is today plus 2, so today minus 60 lies 62 days below it.
  EXPECT_DOUBLE_EQ(TodayPlusDays(-60), march2 - 62);
}

}  // namespace
}  // namespace qv::datetime
