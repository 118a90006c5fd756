/*
 * Converts between file times, calendar times and whole minutes since 1601, and does the date
 * arithmetic built on them. Moves by minutes or days go through the file time, which keeps
 * seconds, while differences and steps by months go through Julian day numbers, which ignore the
 * time of day. The functions keep no state; only Today, and TodayPlusDays through it, read the
 * device clock.
 */
#include "common/datetime/minute_time.h"

#include <algorithm>
#include <tuple>

#include "common/datetime/calendar.h"
#include "common/platform/clock.h"

namespace qv::datetime {

namespace {

// Signed, so that a negative number of minutes gives a negative step in AddMinutes.
constexpr std::int64_t kFileTimePerMinute = static_cast<std::int64_t>(platform::kFileTimePerMinute);

// Minutes of the day of a calendar time (seconds ignored).
std::int64_t MinuteOfDay(const SystemTime& time) {
  return time.wHour * 60 + time.wMinute;
}

}  // namespace

MinuteTime FileTimeToMinutes(FileTime fileTime) {
  return static_cast<MinuteTime>(fileTime.value / platform::kFileTimePerMinute);
}

MinuteTime SystemTimeToMinutes(const SystemTime& time) {
  FileTime fileTime;
  if (!platform::SystemTimeToFileTime(time, &fileTime)) return 0;
  return FileTimeToMinutes(fileTime);
}

SystemTime MinutesToSystemTime(MinuteTime minutes) {
  SystemTime time;
  // Even the largest MinuteTime gives a file time of about 2.6e18, which fits in 63 bits, so the
  // result is not checked.
  platform::FileTimeToSystemTime(FileTime{minutes * platform::kFileTimePerMinute}, &time);
  return time;
}

double MinutesToVariant(MinuteTime minutes) {
  double variant = 0;
  platform::SystemTimeToVariantTime(MinutesToSystemTime(minutes), &variant);
  return variant;
}

std::int64_t MinutesInPeriods(const SystemTime& date, int unit, int count) {
  if (unit != kPeriodYears && unit != kPeriodMonths) {
    return static_cast<std::int64_t>(count) * kMinutesPerDay;
  }
  const int months = unit == kPeriodYears ? 12 * count : count;
  // Counting months from year 0 lets division carry the year. November 2004 plus 3 is 2004 * 12 +
  // 10 + 3 = 24061, which gives year 2005 and remainder 1, so February.
  const int monthIndex = date.wYear * 12 + (date.wMonth - 1) + months;
  const int year = monthIndex / 12;
  const int month = monthIndex % 12 + 1;
  const int day = std::min<int>(date.wDay, DaysInMonth(month, year));
  return static_cast<std::int64_t>(JulianDay(year, month, day) - JulianDay(date)) * kMinutesPerDay;
}

SystemTime AddMinutes(const SystemTime& time, std::int64_t minutes) {
  FileTime fileTime;
  if (!platform::SystemTimeToFileTime(time, &fileTime)) return time;
  const std::int64_t moved =
      static_cast<std::int64_t>(fileTime.value) + minutes * kFileTimePerMinute;
  // Starts as the input, so a move to before 1601, where `moved` is negative, returns the time
  // unchanged.
  SystemTime result = time;
  if (moved >= 0) {
    platform::FileTimeToSystemTime(FileTime{static_cast<std::uint64_t>(moved)}, &result);
  }
  return result;
}

SystemTime AddDays(const SystemTime& time, std::int64_t days) {
  return AddMinutes(time, days * kMinutesPerDay);
}

std::int64_t DaysBetween(const SystemTime& from, const SystemTime& to) {
  return JulianDay(to) - JulianDay(from);
}

std::int64_t MinutesBetween(const SystemTime& from, const SystemTime& to) {
  // The minutes of the day may pull against the days: from January 2, 00:30 to January 1, 23:45 is
  // -1440 + 1425 - 30 = -45.
  return DaysBetween(from, to) * kMinutesPerDay + MinuteOfDay(to) - MinuteOfDay(from);
}

int CompareTimes(const SystemTime& a, const SystemTime& b) {
  const auto key = [](const SystemTime& t) {
    // Tuples of references compare field by field, so the order must stay from year down to
    // milliseconds.
    return std::tie(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  };
  if (key(a) < key(b)) return -1;
  if (key(b) < key(a)) return 1;
  return 0;
}

bool SameDate(const SystemTime& a, const SystemTime& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

SystemTime Today() {
  SystemTime today;
  platform::GetLocalTime(&today);
  // Only the time fields are cleared; the day of week from the clock stays.
  today.wHour = 0;
  today.wMinute = 0;
  today.wSecond = 0;
  today.wMilliseconds = 0;
  return today;
}

double TodayPlusDays(int days) {
  double variant = 0;
  platform::SystemTimeToVariantTime(Today(), &variant);
  return variant + days;
}

bool IsRealYear(const SystemTime& date) {
  return date.wYear >= 1900 && date.wYear <= 2999;
}

SystemTime NoDate() {
  // Going through the Julian day fills in the day of week as well.
  return DateOfJulianDay(JulianDay(4501, 1, 1));
}

}  // namespace qv::datetime
