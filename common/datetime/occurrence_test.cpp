/*
 * Checks the first, the counted and the n-th occurrence of recurrence rules against dates worked
 * out by hand. Small builders make the rules, and tables pair each rule with its expected result.
 * FirstOccurrence reads the rule's start date, whereas CountOccurrences and NthOccurrence take the
 * first occurrence as an argument, so their rules leave the start date empty. The last test plays
 * counting and the n-th occurrence against each other over long runs.
 */
#include "common/datetime/occurrence.h"

#include <gtest/gtest.h>

#include "common/datetime/datetime_test_util.h"
#include "common/platform/clock.h"

namespace qv::datetime {
namespace {

using test::Date;

// Results are built from Julian days and so carry a day of week; an expected date made by Date
// alone would not have it filled in this way.
SystemTime WeekdayDate(int year, int month, int day) {
  return DateOfJulianDay(JulianDay(year, month, day));  // with its day of week
}

// Fields not set here keep the defaults of RecurrenceRule: no weekdays, day 1, instance 1 and
// month 1.
RecurrenceRule Rule(int type, int interval, SystemTime start) {
  RecurrenceRule rule;
  rule.type = type;
  rule.interval = interval;
  rule.startDate = start;
  return rule;
}

// A mask of 0 is allowed and makes a rule without weekdays, which the tests use as an edge case.
RecurrenceRule Weekly(int interval, DayMask mask, SystemTime start) {
  RecurrenceRule rule = Rule(kRecursWeekly, interval, start);
  rule.dayMask = mask;
  return rule;
}

RecurrenceRule ByDay(int type, int interval, int dayOfMonth, SystemTime start) {
  RecurrenceRule rule = Rule(type, interval, start);
  rule.dayOfMonth = dayOfMonth;
  return rule;
}

// The month of year matters only to FirstOccurrence, when a passed date moves by whole years. The
// walk behind the other two functions takes the month from the first occurrence, so month-nth
// rules can pass 0.
RecurrenceRule ByNth(int type, int interval, int instance, DayMask mask, int monthOfYear,
                     SystemTime start) {
  RecurrenceRule rule = Rule(type, interval, start);
  rule.instance = instance;
  rule.dayMask = mask;
  rule.monthOfYear = monthOfYear;
  return rule;
}

// Weekly steps search up to six days ahead, and a step past Saturday adds the skipped weeks. From
// Tuesday, March 9 the next Monday is 6 days on; with interval 2 another 7 are added, so 13 days
// lead to March 22. A monthly date that has passed moves on from the clamped day: January 30 lies
// before January 31 and becomes February 29.
TEST(FirstOccurrenceTest, OnOrAfterTheStartDate) {
  // The last two rows differ only in the interval. The first Sunday of October 2004 has passed in
  // both. 12 months is a whole year, so the rule's month of year applies and the search goes on in
  // November 2005. 14 months is not, so the month is simply counted on to December 2005 and the
  // month of year is not read.
  const struct {
    const char* name;
    RecurrenceRule rule;
    SystemTime first;
  } cases[] = {
      {"daily: the start, without its time", Rule(kRecursDaily, 3, Date(2004, 3, 9, 14, 30)),
       WeekdayDate(2004, 3, 9)},
      {"weekly: later the same week",
       Weekly(1, kMondayMask | kWednesdayMask, WeekdayDate(2004, 3, 9)), WeekdayDate(2004, 3, 10)},
      {"weekly: the start's own weekday", Weekly(3, kTuesdayMask, WeekdayDate(2004, 3, 9)),
       WeekdayDate(2004, 3, 9)},
      {"weekly: past Saturday skips interval - 1 weeks",
       Weekly(2, kMondayMask, WeekdayDate(2004, 3, 9)), WeekdayDate(2004, 3, 22)},
      {"weekly without weekdays: the start", Weekly(1, 0, WeekdayDate(2004, 3, 9)),
       WeekdayDate(2004, 3, 9)},
      {"monthly: day 31 in February", ByDay(kRecursMonthly, 1, 31, WeekdayDate(2004, 2, 10)),
       WeekdayDate(2004, 2, 29)},
      {"monthly: passed, next period", ByDay(kRecursMonthly, 2, 15, WeekdayDate(2004, 1, 20)),
       WeekdayDate(2004, 3, 15)},
      {"monthly: passed, into a short month",
       ByDay(kRecursMonthly, 1, 30, WeekdayDate(2004, 1, 31)), WeekdayDate(2004, 2, 29)},
      {"yearly: passed, next year", ByDay(kRecursYearly, 1, 10, WeekdayDate(2004, 5, 20)),
       WeekdayDate(2005, 5, 10)},
      {"month-nth: second Tuesday passed",
       ByNth(kRecursMonthNth, 1, 2, kTuesdayMask, 0, WeekdayDate(2004, 5, 20)),
       WeekdayDate(2004, 6, 8)},
      {"month-nth: last weekday",
       ByNth(kRecursMonthNth, 1, 5, kWeekdayMask, 0, WeekdayDate(2004, 5, 3)),
       WeekdayDate(2004, 5, 31)},
      {"year-nth: third Monday of October passed",
       ByNth(kRecursYearNth, 1, 3, kMondayMask, 10, WeekdayDate(2004, 10, 20)),
       WeekdayDate(2005, 10, 17)},
      {"month-nth every 12 months moves to the month of year",
       ByNth(kRecursMonthNth, 12, 1, kSundayMask, 11, WeekdayDate(2004, 10, 20)),
       WeekdayDate(2005, 11, 6)},
      {"month-nth every 14 months",
       ByNth(kRecursMonthNth, 14, 1, kSundayMask, 11, WeekdayDate(2004, 10, 20)),
       WeekdayDate(2005, 12, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstOccurrence(&c.rule), c.first);
  }
}

TEST(FirstOccurrenceTest, NoRuleIsToday) {
  // Berlin is one hour ahead of UTC in winter, so 23:30 UTC on December 31 is already 00:30 on
  // January 1 there. A result taken from UTC would be a day and a year behind.
  platform::ScopedDeviceTimeZone zone(u"Europe/Berlin");
  ASSERT_TRUE(zone.ok());
  platform::ScopedClockOverride clock(test::FileTimeOf(Date(2004, 12, 31, 23, 30)));
  EXPECT_EQ(FirstOccurrence(nullptr), WeekdayDate(2005, 1, 1));
}

// In the two-week rule, the period starts on Wednesday, March 3 and has the offsets 0, 2 and 12:
// the Monday is 5 days on, but past Saturday, so 7 more are added. The next periods start 14 days
// later each, on March 17 and 31.
TEST(CountOccurrencesTest, OccurrencesUpToAndIncludingTo) {
  // Several end dates sit right at a limit, to catch an error of one. The 31st counted from
  // February 29 gives 4 up to June 29, as June 30 is just outside, and the fourth Thursday stops
  // one day before November 25, 2010. A rule without weekdays gives no occurrence, not even the
  // first date.
  const struct {
    const char* name;
    RecurrenceRule rule;
    SystemTime from, to;
    int count;
  } cases[] = {
      // Feb 27, Mar 1, Mar 4 (2004 is a leap year).
      {"daily every 3 days", Rule(kRecursDaily, 3, {}), WeekdayDate(2004, 2, 27),
       WeekdayDate(2004, 3, 4), 3},
      {"daily, to before the third", Rule(kRecursDaily, 3, {}), WeekdayDate(2004, 2, 27),
       Date(2004, 3, 3, 23, 59), 2},
      // Mar 3, 5, 15; 17, 19, 29; 31.
      {"weekly Mon Wed Fri every 2 weeks",
       Weekly(2, kMondayMask | kWednesdayMask | kFridayMask, {}), WeekdayDate(2004, 3, 3),
       WeekdayDate(2004, 3, 31), 7},
      {"weekly, to before the first", Weekly(1, kMondayMask, {}), WeekdayDate(2004, 3, 8),
       WeekdayDate(2004, 3, 7), 0},
      {"weekly without weekdays", Weekly(1, 0, {}), WeekdayDate(2004, 3, 8),
       WeekdayDate(2004, 4, 7), 0},
      // Jan 31, Feb 29, Mar 31, Apr 30, May 31, Jun 30: the 31st does not drift.
      {"monthly on the 31st", ByDay(kRecursMonthly, 1, 31, {}), WeekdayDate(2004, 1, 31),
       WeekdayDate(2004, 6, 30), 6},
      {"monthly on the 31st from a short month", ByDay(kRecursMonthly, 1, 31, {}),
       WeekdayDate(2004, 2, 29), WeekdayDate(2004, 6, 29), 4},
      {"monthly every 3 months", ByDay(kRecursMonthly, 3, 15, {}), WeekdayDate(2004, 1, 15),
       WeekdayDate(2004, 12, 31), 4},
      // 2004-02-29, then February 28 of 2005, 2006 and 2007.
      {"yearly on February 29", ByDay(kRecursYearly, 1, 29, {}), WeekdayDate(2004, 2, 29),
       WeekdayDate(2008, 2, 28), 4},
      {"yearly: the interval is not applied", ByDay(kRecursYearly, 2, 29, {}),
       WeekdayDate(2004, 2, 29), WeekdayDate(2008, 2, 29), 5},
      // Jan 30, Feb 27, Mar 26, Apr 30, May 28, Jun 25.
      {"month-nth last Friday", ByNth(kRecursMonthNth, 1, 5, kFridayMask, 0, {}),
       WeekdayDate(2004, 1, 30), WeekdayDate(2004, 6, 30), 6},
      {"month-nth first weekend day every 2 months",
       ByNth(kRecursMonthNth, 2, 1, kWeekendDayMask, 0, {}), WeekdayDate(2004, 1, 3),
       WeekdayDate(2004, 5, 1), 3},
      // Nov 25 2004, 24 2005, 23 2006, 22 2007, 27 2008, 26 2009; not Nov 25 2010.
      {"year-nth fourth Thursday of November", ByNth(kRecursYearNth, 1, 4, kThursdayMask, 11, {}),
       WeekdayDate(2004, 11, 25), WeekdayDate(2010, 11, 24), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountOccurrences(c.rule, c.from, c.to), c.count);
  }
}

// The first row and the one without a rule start at 9:15 and expect 00:00, as the time is dropped
// in both paths. Without a rule n has no effect, so 7 still gives the start.
TEST(NthOccurrenceTest, WalksTheSamePeriods) {
  // Named objects, because the table holds pointers to them, with null standing for no rule.
  const RecurrenceRule weekly = Weekly(2, kMondayMask | kWednesdayMask | kFridayMask, {});
  const RecurrenceRule monthly = ByDay(kRecursMonthly, 1, 31, {});
  const RecurrenceRule lastFriday = ByNth(kRecursMonthNth, 1, 5, kFridayMask, 0, {});
  const struct {
    const char* name;
    const RecurrenceRule* rule;
    SystemTime start;
    int n;
    SystemTime date;
  } cases[] = {
      {"the start is the first", &weekly, Date(2004, 3, 3, 9, 15), 1, WeekdayDate(2004, 3, 3)},
      {"weekly sixth", &weekly, WeekdayDate(2004, 3, 3), 6, WeekdayDate(2004, 3, 29)},
      {"monthly second", &monthly, WeekdayDate(2004, 1, 31), 2, WeekdayDate(2004, 2, 29)},
      {"monthly fifth", &monthly, WeekdayDate(2004, 1, 31), 5, WeekdayDate(2004, 5, 31)},
      {"month-nth fourth", &lastFriday, WeekdayDate(2004, 1, 30), 4, WeekdayDate(2004, 4, 30)},
      {"no rule: the start", nullptr, Date(2004, 3, 3, 9, 15), 7, WeekdayDate(2004, 3, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NthOccurrence(c.rule, c.start, c.n), c.date);
  }
}

// Counting up to the n-th occurrence gives n, for every kind of rule.
TEST(NthOccurrenceTest, AgreesWithCountOccurrences) {
  // Every start is itself an occurrence of its rule, as both functions take it for the first one.
  // The days 29 and 30 make the monthly and yearly rules pass through short Februaries on the way.
  const struct {
    RecurrenceRule rule;
    SystemTime start;
  } cases[] = {
      {Rule(kRecursDaily, 5, {}), WeekdayDate(2004, 2, 20)},
      {Weekly(3, kSundayMask | kTuesdayMask | kSaturdayMask, {}), WeekdayDate(2004, 2, 21)},
      {ByDay(kRecursMonthly, 2, 30, {}), WeekdayDate(2004, 1, 30)},
      {ByDay(kRecursYearly, 1, 29, {}), WeekdayDate(2004, 2, 29)},
      {ByNth(kRecursMonthNth, 1, 5, kWeekdayMask, 0, {}), WeekdayDate(2004, 1, 30)},
      {ByNth(kRecursYearNth, 1, 2, kWeekendDayMask, 3, {}), WeekdayDate(2004, 3, 7)},
  };
  for (const auto& c : cases) {
    // The rows have no names, so the rule type marks the failing one.
    SCOPED_TRACE(c.rule.type);
    SystemTime previous = c.start;
    for (int n = 1; n <= 60; ++n) {
      const SystemTime nth = NthOccurrence(&c.rule, c.start, n);
      // The count includes its end date, so the n-th occurrence as the end must give exactly n.
      // One date too many or too few in either function shows here, and the ASSERT stops at the
      // first n that differs.
      ASSERT_EQ(CountOccurrences(c.rule, c.start, nth), n) << n;
      // For n = 1 the result equals the start held in `previous`, so a strict comparison would
      // fail; from the second on the dates must rise.
      if (n > 1) {
        ASSERT_GT(JulianDay(nth), JulianDay(previous)) << n;
      }
      previous = nth;
    }
  }
}

}  // namespace
}  // namespace qv::datetime
