/*
 * Checks the calendar arithmetic in two ways: tables of hand-picked dates around the edge cases,
 * and sweeps that compare two separate ways of reaching the same answer. The sweeps set the n-th
 * weekday against a day-by-day count, day numbers against their inverse and a second weekday
 * formula, the ISO rule against the closed ISO formula, and week start dates against week
 * numbering. The tables also pin absolute values that a sweep could miss if both sides were wrong
 * in the same way.
 */
#include "common/datetime/calendar.h"

#include <gtest/gtest.h>

#include "common/datetime/datetime_test_util.h"

namespace qv::datetime {
namespace {

// Takes any day of the week, despite the name; February 29, 2004, used below, is a Sunday.
SystemTime WeekdayDate(int year, int month, int day) {
  return test::Date(year, month, day);
}

TEST(CalendarTest, LeapYearsAndMonthLengths) {
  // One year for each outcome of the rule: divisible by 4, by 400, by 100 but not 400, and not by
  // 4.
  EXPECT_TRUE(IsLeapYear(2004));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2003));
  EXPECT_EQ(DaysInMonth(2, 2004), 29);
  EXPECT_EQ(DaysInMonth(2, 1900), 28);
  EXPECT_EQ(DaysInMonth(4, 2004), 30);
  EXPECT_EQ(DaysInMonth(12, 2004), 31);
  // A month past the end must give 0 rather than read beyond the table of lengths.
  EXPECT_EQ(DaysInMonth(13, 2004), 0);
}

TEST(NthDayOfMonthTest, DayClassesAndSingleDays) {
  // May 2004 suits most rows because it starts on a Saturday: its first two days are a weekend,
  // its first weekday is the 3rd, and its last day is a Monday.
  const struct {
    int year, month, instance;
    DayMask mask;
    int day;
  } cases[] = {
      {2004, 2, 5, kAnyDayMask, 29},  // last day of a leap February
      {2003, 2, 5, kAnyDayMask, 28},
      {2004, 2, 3, kAnyDayMask, 3},
      {2004, 5, 1, kWeekdayMask, 3},  // May 1 and 2, 2004 are Saturday and Sunday
      {2004, 5, 4, kWeekdayMask, 6},
      {2004, 5, 5, kWeekdayMask, 31},
      {2004, 7, 5, kWeekdayMask, 30},  // July 31, 2004 is a Saturday
      {2004, 5, 1, 0x7E, 3},           // Saturday added still reads as "weekday"
      {2004, 5, 1, kWeekendDayMask, 1},
      {2004, 5, 2, kWeekendDayMask, 2},
      {2004, 5, 3, kWeekendDayMask, 8},
      {2004, 5, 4, kWeekendDayMask, 9},
      {2004, 5, 5, kWeekendDayMask, 30},
      {2004, 3, 5, kSundayMask, 28},  // last Sunday of March
      {2004, 10, 5, kSundayMask, 31},
      {2004, 2, 5, kSundayMask, 29},
      {2004, 5, 1, kMondayMask, 3},
      {2004, 5, 4, kFridayMask, 28},
      {2004, 5, 5, kSaturdayMask, 29},
      {2004, 5, 2, kTuesdayMask | kThursdayMask, 11},  // a mix: its first weekday, Tuesday
      {2004, 5, 3, 0, 15},                             // no weekday: 7 x instance - 6
      {2004, 5, 5, 0, 1},
      {2004, 5, 0, kMondayMask, 3},  // instances out of range are moved in
      {2004, 5, 9, kMondayMask, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.year << "-" << c.month << " #" << c.instance << " mask " << c.mask);
    EXPECT_EQ(NthDayOfMonth(c.year, c.month, c.instance, c.mask), c.day);
  }
}

// A single weekday's n-th and last occurrence, checked against counting day by day.
TEST(NthDayOfMonthTest, SingleWeekdayMatchesCountingDays) {
  for (int year = 1999; year <= 2030; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int weekday = 0; weekday < 7; ++weekday) {
        // Slots 0 to 3 take the first four occurrences and slot 4 the last one. Even a 28-day
        // month has four of each weekday, so no slot stays 0; when there is no fifth occurrence,
        // slots 3 and 4 hold the same day.
        int days[5] = {};
        int found = 0;
        int last = 0;
        for (int day = 1; day <= DaysInMonth(month, year); ++day) {
          if (DayOfWeek(year, month, day) != weekday) continue;
          // A fifth occurrence is kept out of the list but still updates the last day.
          if (found < 4) days[found++] = day;
          last = day;
        }
        days[4] = last;
        for (int instance = 1; instance <= 5; ++instance) {
          // An assertion stops at the first mismatch, so one broken rule does not print thousands
          // of failures.
          ASSERT_EQ(NthDayOfMonth(year, month, instance, DayMaskOf(weekday)), days[instance - 1])
              << year << "-" << month << " weekday " << weekday << " #" << instance;
        }
      }
    }
  }
}

TEST(CalendarTest, JulianDayAndDayOfWeekAgree) {
  // These fixed values anchor the count. If both conversions were shifted by the same whole number
  // of weeks, the loop below would still pass.
  EXPECT_EQ(JulianDay(WeekdayDate(2000, 1, 1)), 2451545);
  EXPECT_EQ(JulianDay(WeekdayDate(1601, 1, 1)), 2305814);
  EXPECT_EQ(DayOfWeek(WeekdayDate(2004, 2, 29)), 0);
  EXPECT_EQ(DayOfWeek(WeekdayDate(1601, 1, 1)), 1);
  // Two independent formulas, and the way back from the day number.
  for (int j = JulianDay(1899, 12, 1); j < JulianDay(2101, 3, 1); ++j) {
    const SystemTime date = DateOfJulianDay(j);
    ASSERT_EQ(JulianDay(date), j);
    // The left side uses the weekday formula on year, month and day; the right side was filled in
    // from the day number.
    ASSERT_EQ(DayOfWeek(date), date.wDayOfWeek) << j;
    ASSERT_EQ(DayOfWeek(date), (j + 1) % 7) << j;
  }
}

TEST(WeekNumberTest, IsoWeekAroundTheTurnOfTheYear) {
  const struct {
    SystemTime date;
    int week;
  } cases[] = {
      {WeekdayDate(2004, 12, 31), 53}, {WeekdayDate(2005, 1, 2), 53}, {WeekdayDate(2005, 1, 3), 1},
      {WeekdayDate(2008, 12, 29), 1},  {WeekdayDate(2010, 1, 3), 53}, {WeekdayDate(2004, 1, 1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.date.wYear << "-" << c.date.wMonth << "-" << c.date.wDay);
    EXPECT_EQ(IsoWeekNumber(c.date), c.week);
  }
}

// The ISO rule with Monday weeks is ISO 8601; check it against the closed formula.
TEST(WeekNumberTest, IsoRuleOnMondaysMatchesIsoWeekNumber) {
  // Covers each day from 1990 to 2030. WeekOfYear counts from a computed start of week 1, while
  // IsoWeekNumber never looks for that start, so an error in one is unlikely to be hidden by the
  // other.
  for (int j = JulianDay(1990, 1, 1); j < JulianDay(2031, 1, 1); ++j) {
    const SystemTime date = DateOfJulianDay(j);
    ASSERT_EQ(WeekOfYear(date, kFirstWeekIso, 1), IsoWeekNumber(date))
        << date.wYear << "-" << date.wMonth << "-" << date.wDay;
  }
}

TEST(WeekNumberTest, WeeksInYear) {
  const struct {
    int year;
    double rule;
    int firstDay;
    int weeks;
  } cases[] = {
      {2004, kFirstWeekIso, 1, 53},  // January 1 is a Thursday
      {2020, kFirstWeekIso, 1, 53},  // December 31 is a Thursday
      {2005, kFirstWeekIso, 1, 52},
      {2020, kFirstWeekIso, 0, 53},  // the Thursday rule holds for Sunday weeks too
      {2021, kFirstWeekIso, 0, 52},
      {2004, kFirstWeekHoldsJanuary1, 0, 52},
      {2011, kFirstWeekHoldsJanuary1, 0, 53},  // Jan 1 2011 and 2012 are a Saturday and Sunday
      {2004, kFirstWeekFull, 1, 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.year << " rule " << c.rule << " first " << c.firstDay);
    EXPECT_EQ(WeeksInYear(c.year, c.rule, c.firstDay), c.weeks);
  }
}

TEST(WeekNumberTest, FirstWeekRules) {
  // The mark's year, 1999, differs from the dates tested in 2004, so the rows that use it also
  // show that its year is ignored.
  double april1 = 0;  // a variant date: week 1 holds April 1
  ASSERT_TRUE(platform::SystemTimeToVariantTime(WeekdayDate(1999, 4, 1), &april1));
  const struct {
    const char* name;
    SystemTime date;
    double rule;
    int firstDay;
    int week;
  } cases[] = {
      {"Jan 1 Sunday weeks, Jan 1", WeekdayDate(2005, 1, 1), kFirstWeekHoldsJanuary1, 0, 1},
      {"Jan 1 Sunday weeks, next Sunday", WeekdayDate(2005, 1, 2), kFirstWeekHoldsJanuary1, 0, 2},
      {"Jan 1 Sunday weeks, Dec 31 is in next year's week 1", WeekdayDate(2004, 12, 31),
       kFirstWeekHoldsJanuary1, 0, 1},
      {"full weeks, before the first Monday", WeekdayDate(2004, 1, 4), kFirstWeekFull, 1, 52},
      {"full weeks, first Monday", WeekdayDate(2004, 1, 5), kFirstWeekFull, 1, 1},
      {"ISO Sunday weeks, first Thursday's week", WeekdayDate(2004, 1, 1), kFirstWeekIso, 0, 1},
      {"ISO Sunday weeks, last days", WeekdayDate(2004, 12, 31), kFirstWeekIso, 0, 53},
      {"April 1, its week", WeekdayDate(2004, 3, 29), april1, 1, 1},
      {"April 1, the day before", WeekdayDate(2004, 3, 28), april1, 1, 52},
      {"first day 9 is Sunday", WeekdayDate(2005, 1, 2), kFirstWeekHoldsJanuary1, 9, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WeekOfYear(c.date, c.rule, c.firstDay), c.week);
  }
}

TEST(WeekNumberTest, WeekStartDateIsTheFirstDayOfThatWeek) {
  double april1 = 0;
  ASSERT_TRUE(platform::SystemTimeToVariantTime(WeekdayDate(1999, 4, 1), &april1));
  // Week 1 may start in the year before. The expected dates come from DateOfJulianDay, so the day
  // of week is filled in on both sides.
  EXPECT_EQ(WeekStartDate(2004, 1, kFirstWeekIso, 1), DateOfJulianDay(JulianDay(2003, 12, 29)));
  // 52 weeks after December 29, 2003 is December 27, 2004.
  EXPECT_EQ(WeekStartDate(2004, 53, kFirstWeekIso, 1), DateOfJulianDay(JulianDay(2004, 12, 27)));
  EXPECT_EQ(WeekStartDate(2004, 1, kFirstWeekFull, 1), DateOfJulianDay(JulianDay(2004, 1, 5)));
  EXPECT_EQ(WeekStartDate(2005, 1, kFirstWeekHoldsJanuary1, 0),
            DateOfJulianDay(JulianDay(2004, 12, 26)));
  EXPECT_EQ(WeekStartDate(2004, 1, april1, 1), DateOfJulianDay(JulianDay(2004, 3, 29)));
  // Every rule and first day: the start date lies in the week it names, on the first day.
  for (const double rule : {kFirstWeekHoldsJanuary1, kFirstWeekIso, kFirstWeekFull, april1}) {
    for (int firstDay = 0; firstDay < 7; ++firstDay) {
      for (int year = 2000; year <= 2012; ++year) {
        // The bound is under test as well: if WeeksInYear gave one week too many, WeekOfYear would
        // number that start date as week 1 of the next year and the comparison would fail.
        for (int week = 1; week <= WeeksInYear(year, rule, firstDay); ++week) {
          const SystemTime start = WeekStartDate(year, week, rule, firstDay);
          // Week 1 can start on any date, but its weekday has to be the chosen one under each
          // rule.
          ASSERT_EQ(start.wDayOfWeek, firstDay);
          ASSERT_EQ(WeekOfYear(start, rule, firstDay), week)
              << year << " week " << week << " rule " << rule << " first " << firstDay;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qv::datetime
