/*
 * Answers calendar questions with integer arithmetic. Week numbering turns dates into Julian day
 * numbers, finds the day on which a year's week 1 starts, and counts in sevens from there; results
 * go back to dates through the inverse conversion. The public week functions first replace a bad
 * first day of the week with Sunday, because the helpers need a value from 0 to 6. The n-th day of
 * a month is worked out separately, from the weekday of the 1st and the month's length.
 */
#include "common/datetime/calendar.h"

#include <algorithm>

namespace qv::datetime {

namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// 0 Sunday to 6 Saturday of a Julian day number (day 0 was a Monday).
int WeekdayOfJulianDay(int julianDay) {
  return (julianDay + 1) % 7;
}

// The first day, on `firstDayOfWeek`, of the week that holds `julianDay`.
int StartOfWeekHolding(int julianDay, int firstDayOfWeek) {
  // Adding 7 keeps the remainder from going negative. For a Sunday in Monday weeks, (0 - 1 + 7) %
  // 7 steps back 6 days.
  return julianDay - (WeekdayOfJulianDay(julianDay) - firstDayOfWeek + 7) % 7;
}

int FirstDayOfWeekOrSunday(int firstDayOfWeek) {
  return (firstDayOfWeek >= 0 && firstDayOfWeek <= 6) ? firstDayOfWeek : 0;
}

// Julian day on which week 1 of `year` starts.
int StartOfWeekOne(int year, double firstWeek, int firstDayOfWeek) {
  const int january1 = JulianDay(year, 1, 1);
  // The three rule markers are tested before the conversion because -1, -2 and -3 are also valid
  // variant dates, in late December 1899.
  if (firstWeek == kFirstWeekHoldsJanuary1) return StartOfWeekHolding(january1, firstDayOfWeek);
  if (firstWeek == kFirstWeekIso) {
    // The week that holds the year's first Thursday: ISO 8601 for Monday weeks, and for
    // every first day a year then has 53 weeks exactly when January 1 or December 31
    // is a Thursday.
    const int firstThursday = january1 + (4 - WeekdayOfJulianDay(january1) + 7) % 7;
    return StartOfWeekHolding(firstThursday, firstDayOfWeek);
  }
  if (firstWeek == kFirstWeekFull) {
    // Steps forward to the first chosen weekday: January 1, 2004 is a Thursday, so with Monday
    // weeks (1 - 4 + 7) % 7 = 4 gives January 5.
    return january1 + (firstDayOfWeek - WeekdayOfJulianDay(january1) + 7) % 7;
  }
  SystemTime mark;
  if (!platform::VariantTimeToSystemTime(firstWeek, &mark)) {
    // Not a date: number from the week holding January 1.
    return StartOfWeekHolding(january1, firstDayOfWeek);
  }
  // February 29 marks February 28 in other years.
  const int day = std::min<int>(mark.wDay, DaysInMonth(mark.wMonth, year));
  // Only the mark's month and day are used, so one stored date serves every year.
  return StartOfWeekHolding(JulianDay(year, mark.wMonth, day), firstDayOfWeek);
}

}  // namespace

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int month, int year) {
  // This test also guards the table index below.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kMonthLengths[month - 1];
}

int NthDayOfMonth(int year, int month, int instance, DayMask mask) {
  month = std::clamp(month, 1, 12);
  instance = std::clamp(instance, 1, 5);
  const int firstWeekday = DayOfWeek(year, month, 1);
  const int length = DaysInMonth(month, year);
  const auto weekdayOf = [firstWeekday](int day) { return (firstWeekday + day - 1) % 7; };

  // The full mask contains the two class masks, so it has to be tested before them.
  if ((mask & kAnyDayMask) == kAnyDayMask) return instance == 5 ? length : instance;

  // A mask that merely includes all five weekdays takes this branch, so 0x7E is read as "weekday".
  if ((mask & kWeekdayMask) == kWeekdayMask) {
    if (instance < 5) {
      int found = 0;
      // Seven days in a row hold five weekdays, so instances 1 to 4 are always found here.
      for (int day = 1; day <= 7; ++day) {
        if (DayClass(weekdayOf(day)) == kWeekdayMask && ++found == instance) return day;
      }
    } else {
      for (int day = length; day > length - 7; --day) {
        if (DayClass(weekdayOf(day)) == kWeekdayMask) return day;
      }
    }
    return 1;
  }

  if ((mask & kWeekendDayMask) == kWeekendDayMask) {
    if (instance < 5) {
      // The first seven days hold two weekend days; instances 3 and 4 are a week later.
      const int wanted = (instance - 1) % 2 + 1;
      int found = 0;
      for (int day = 1; day <= 7; ++day) {
        if (DayClass(weekdayOf(day)) == kWeekendDayMask && ++found == wanted) {
          return instance > 2 ? day + 7 : day;
        }
      }
    } else {
      for (int day = length; day > length - 7; --day) {
        if (DayClass(weekdayOf(day)) == kWeekendDayMask) return day;
      }
    }
    return 1;
  }

  // A single weekday or any other mix: the first weekday of the mask, Sunday first.
  for (int weekday = 0; weekday < 7; ++weekday) {
    if ((mask & DayMaskOf(weekday)) == 0) continue;
    if (instance < 5) {
      // For Mondays in May 2004, which starts on a Saturday, this is 1 + (1 - 6 + 7) % 7 = 3. The
      // result is at most 7, so the fourth instance is at most 28 and fits any month.
      const int day = 1 + (weekday - firstWeekday + 7) % 7;
      return day + 7 * (instance - 1);
    }
    // Steps back from the month's end: May 31, 2004 is a Monday, so the last Saturday is 31 - (1 -
    // 6 + 7) % 7 = 29.
    return length - (weekdayOf(length) - weekday + 7) % 7;
  }
  // Reached when none of the seven weekday bits is set: instances 1 to 4 give 1, 8, 15 and 22.
  return instance == 5 ? 1 : 7 * instance - 6;
}

int JulianDay(int year, int month, int day) {
  // January and February count as months 10 and 11 of the year before, so a leap day falls at the
  // end of the counted year. For January 1, 2000, a = 1, y = 6799 and m = 10, which gives 2451545.
  const int a = (14 - month) / 12;
  const int y = year + 4800 - a;
  const int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

int JulianDay(const SystemTime& date) {
  return JulianDay(date.wYear, date.wMonth, date.wDay);
}

SystemTime DateOfJulianDay(int julianDay) {
  const int a = julianDay + 32044;
  // Peels off centuries (b), years (d) and months (m) in turn, with years starting in March. Day
  // 2451545 gives b = 67, d = 99, e = 306 and m = 10; m / 10 = 1 then moves the result into
  // January 2000.
  const int b = (4 * a + 3) / 146097;
  const int c = a - 146097 * b / 4;
  const int d = (4 * c + 3) / 1461;
  const int e = c - 1461 * d / 4;
  const int m = (5 * e + 2) / 153;
  SystemTime date;
  date.wDay = static_cast<std::uint16_t>(e - (153 * m + 2) / 5 + 1);
  date.wMonth = static_cast<std::uint16_t>(m + 3 - 12 * (m / 10));
  date.wYear = static_cast<std::uint16_t>(100 * b + d - 4800 + m / 10);
  date.wDayOfWeek = static_cast<std::uint16_t>(WeekdayOfJulianDay(julianDay));
  return date;
}

int DayOfWeek(int year, int month, int day) {
  const int a = (14 - month) / 12;
  const int y = year - a;
  const int m = month + 12 * a - 2;
  return (day + y + y / 4 - y / 100 + y / 400 + (31 * m) / 12) % 7;
}

int DayOfWeek(const SystemTime& date) {
  return DayOfWeek(date.wYear, date.wMonth, date.wDay);
}

int IsoWeekNumber(const SystemTime& date) {
  const int j = JulianDay(date);
  // Subtracting j % 7 goes back to the Monday, so all days of a week give the same number. January
  // 2, 2005 yields d4 = 1459, e = 364 and week 53; the next day yields d4 = 5 and week 1.
  const int d4 = ((j + 31741 - (j % 7)) % 146097) % 36524 % 1461;
  // This is 1 only when d4 is 1460; without it e would wrap to 0 and that week would be numbered 1
  // instead of 53.
  const int l = d4 / 1460;
  const int e = ((d4 - l) % 365) + l;
  return e / 7 + 1;
}

int WeekOfYear(const SystemTime& date, double firstWeek, int firstDayOfWeek) {
  firstDayOfWeek = FirstDayOfWeekOrSunday(firstDayOfWeek);
  const int day = JulianDay(date);
  int start = StartOfWeekOne(date.wYear, firstWeek, firstDayOfWeek);
  // A date before its own year's week 1 is counted from the previous year's. With full Monday
  // weeks, January 4, 2004 is counted from January 6, 2003: 363 / 7 + 1 = 52.
  if (day < start) {
    start = StartOfWeekOne(date.wYear - 1, firstWeek, firstDayOfWeek);
  } else if (const int next = StartOfWeekOne(date.wYear + 1, firstWeek, firstDayOfWeek);
             day >= next) {
    start = next;
  }
  return (day - start) / 7 + 1;
}

int WeeksInYear(int year, double firstWeek, int firstDayOfWeek) {
  firstDayOfWeek = FirstDayOfWeekOrSunday(firstDayOfWeek);
  // Both starts fall on the same weekday, so the difference is 364 or 371 and divides exactly.
  return (StartOfWeekOne(year + 1, firstWeek, firstDayOfWeek) -
          StartOfWeekOne(year, firstWeek, firstDayOfWeek)) /
         7;
}

SystemTime WeekStartDate(int year, int week, double firstWeek, int firstDayOfWeek) {
  firstDayOfWeek = FirstDayOfWeekOrSunday(firstDayOfWeek);
  // The week is not checked against the year's length; a number past the last week runs on into
  // the next year. The date may also lie in the year before: ISO week 1 of 2004 starts on December
  // 29, 2003.
  return DateOfJulianDay(StartOfWeekOne(year, firstWeek, firstDayOfWeek) + 7 * (week - 1));
}

}  // namespace qv::datetime
