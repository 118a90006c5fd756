// The suite's minute scale and the small date operations the other modules use.
//
// All calendar arithmetic of the suite is done in MinuteTime: whole minutes since
// 1601-01-01 00:00, the file time divided by 600,000,000 and truncated. Its 32 bits
// reach into the year 9767; later file times wrap.
//
// Threading: every call may be made from any thread.
#pragma once

#include <cstdint>

#include "common/platform/time.h"

namespace qv::datetime {

using SystemTime = platform::SystemTime;
using FileTime = platform::FileTime;

using MinuteTime = std::uint32_t;

inline constexpr MinuteTime kMinutesPerDay = 1440;
inline constexpr MinuteTime kMinutesPerWeek = 10080;

MinuteTime FileTimeToMinutes(FileTime fileTime);
// Seconds and milliseconds are dropped. A calendar time that is not valid (see
// platform::SystemTimeToFileTime) gives 0: the conversions have no failure path.
MinuteTime SystemTimeToMinutes(const SystemTime& time);
// Seconds and milliseconds 0, day of week filled in.
SystemTime MinutesToSystemTime(MinuteTime minutes);
// The OLE automation date of the minute.
double MinutesToVariant(MinuteTime minutes);

// Units of MinutesInPeriods; any other unit counts days.
inline constexpr int kPeriodYears = 1;
inline constexpr int kPeriodMonths = 2;
inline constexpr int kPeriodDays = 3;

// Minutes from `date` to the same day `count` years, months or days later (or earlier
// for a negative count). A day that the target month lacks becomes its last day, so
// that January 31 plus one month is February's last day and stepping by months never
// skips a month.
std::int64_t MinutesInPeriods(const SystemTime& date, int unit, int count);

// The time moved by whole days / minutes, through its file time, so seconds and
// milliseconds are kept. A time that is not valid, or a result before 1601, gives the
// time unchanged.
SystemTime AddDays(const SystemTime& time, std::int64_t days);
SystemTime AddMinutes(const SystemTime& time, std::int64_t minutes);
// `to` minus `from`: whole days of the dates only / whole minutes of date, hour and
// minute (seconds ignored).
std::int64_t DaysBetween(const SystemTime& from, const SystemTime& to);
std::int64_t MinutesBetween(const SystemTime& from, const SystemTime& to);
// -1, 0 or 1 as `a` is before, at or after `b`, to the millisecond (day of week not
// read).
int CompareTimes(const SystemTime& a, const SystemTime& b);
// Year, month and day equal.
bool SameDate(const SystemTime& a, const SystemTime& b);

// The device's local date, time 00:00.
SystemTime Today();
// The variant date of today 00:00 plus `days`.
double TodayPlusDays(int days);

// Task dates of years 1900 to 2999 are real; 4501-01-01 is the "no date" value.
bool IsRealYear(const SystemTime& date);
SystemTime NoDate();

}  // namespace qv::datetime
