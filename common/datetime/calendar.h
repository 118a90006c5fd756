// Calendar rules of the suite: weekday masks, month lengths, the n-th weekday of a
// month, Julian days and week numbers. Pure arithmetic on the Gregorian calendar.
//
// Threading: every call may be made from any thread.
#pragma once

#include <cstdint>

#include "common/platform/time.h"

namespace qv::datetime {

using SystemTime = platform::SystemTime;

// A set of weekdays: the bit of weekday w (0 Sunday to 6 Saturday) is 1 << w.
using DayMask = std::uint32_t;

inline constexpr DayMask kSundayMask = 0x01;
inline constexpr DayMask kMondayMask = 0x02;
inline constexpr DayMask kTuesdayMask = 0x04;
inline constexpr DayMask kWednesdayMask = 0x08;
inline constexpr DayMask kThursdayMask = 0x10;
inline constexpr DayMask kFridayMask = 0x20;
inline constexpr DayMask kSaturdayMask = 0x40;
// The three masks that month rules read as one day class each.
inline constexpr DayMask kAnyDayMask = 0x7F;
inline constexpr DayMask kWeekdayMask = 0x3E;     // Monday to Friday
inline constexpr DayMask kWeekendDayMask = 0x41;  // Saturday and Sunday

constexpr DayMask DayMaskOf(int weekday) {
  return DayMask{1} << weekday;
}
// The class a weekday belongs to: kWeekendDayMask or kWeekdayMask.
constexpr DayMask DayClass(int weekday) {
  return (weekday == 0 || weekday == 6) ? kWeekendDayMask : kWeekdayMask;
}

bool IsLeapYear(int year);
// 28 to 31; 0 for a month outside 1 to 12.
int DaysInMonth(int month, int year);

// The day of the month that `instance` (1 to 4, 5 for the last) of the days in `mask`
// falls on. Zone records and patterns come from stored data, so any input names a day:
// a month outside 1 to 12 is moved to the nearer end, an instance below 1 counts as 1
// and one above 5 as 5.
int NthDayOfMonth(int year, int month, int instance, DayMask mask);

// Julian day number of the date (time of day ignored).
int JulianDay(const SystemTime& date);
int JulianDay(int year, int month, int day);
// The date of a Julian day number (time 00:00, day of week filled in).
SystemTime DateOfJulianDay(int julianDay);
// 0 Sunday to 6 Saturday, from the date alone (wDayOfWeek is not read).
int DayOfWeek(const SystemTime& date);
int DayOfWeek(int year, int month, int day);
// ISO 8601 week number, 1 to 53.
int IsoWeekNumber(const SystemTime& date);

// First-week rules of WeekOfYear, WeeksInYear and WeekStartDate. Any other value is a
// variant date whose month and day fall in week 1.
inline constexpr double kFirstWeekHoldsJanuary1 = -1;
inline constexpr double kFirstWeekIso = -2;
inline constexpr double kFirstWeekFull = -3;

// Week numbering with a first-week rule and a first day of the week (0 Sunday to
// 6 Saturday; any other value counts as Sunday). Weeks always start on the first day of
// the week, and a year's weeks run from its week 1 to the day before next year's week 1,
// so days at either end of a year may belong to the neighbouring year's numbering.
int WeekOfYear(const SystemTime& date, double firstWeek, int firstDayOfWeek);
// 52 or 53.
int WeeksInYear(int year, double firstWeek, int firstDayOfWeek);
// The first day of week `week` of `year` (time 00:00, day of week filled in).
SystemTime WeekStartDate(int year, int week, double firstWeek, int firstDayOfWeek);

}  // namespace qv::datetime
