/*
 * Checks calendar, file-time and variant-date conversion, the zone rules and the device clock
 * against hand-computed values. The conversion tests are mostly tables run in both directions,
 * with out-parameters filled beforehand with values no conversion can yield, so that a failed call
 * which wrote something shows up. The zone is state of the whole process and "now" comes from the
 * device clock, so zone tests hold both with scoped objects that undo themselves when the scope
 * ends. The rule test goes further: it applies the reported rules to later years and compares them
 * with the zone's own conversions.
 */
#include "common/platform/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "common/platform/clock.h"
#include "common/platform/errors.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "testing/calendar_values.h"
#include "testing/temp_device.h"

namespace qv::platform {

// Readable failures: file times as their number, calendar times as their fields.
static void PrintTo(const FileTime& t, std::ostream* os) {
  *os << "FileTime{" << t.value << "}";
}
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of SystemTime; inside the unnamed namespace below it would not be found.
static void PrintTo(const SystemTime& t, std::ostream* os) {
  *os << t.wYear << "-" << t.wMonth << "-" << t.wDay << " (dow " << t.wDayOfWeek << ") " << t.wHour
      << ":" << t.wMinute << ":" << t.wSecond << "." << t.wMilliseconds;
}

namespace {

// 48573 as a number: above 30827, the last year a conversion can produce, and far above the limits
// of the other fields, so it cannot be mistaken for a result.
constexpr std::uint16_t kSentinel = 0xBDBD;
constexpr SystemTime kSentinelTime{kSentinel, kSentinel, kSentinel, kSentinel,
                                   kSentinel, kSentinel, kSentinel, kSentinel};

using qv::testing::Date;

// FileTimeToSystemTime and VariantTimeToSystemTime fill wDayOfWeek and SystemTime's operator==
// compares it, so an expected value has to carry the right weekday. The argument is a copy; the
// caller's value does not change.
SystemTime WithWeekday(SystemTime t, int dayOfWeek) {
  t.wDayOfWeek = static_cast<std::uint16_t>(dayOfWeek);
  return t;
}

// Uses EXPECT, not ASSERT, because it returns a value: for an invalid date the failure is recorded
// and the test runs on with file time 0, which is 1601-01-01.
FileTime ToFileTime(const SystemTime& t) {
  FileTime ft;
  EXPECT_TRUE(SystemTimeToFileTime(t, &ft));
  return ft;
}

// The buffer has room for any field values, valid or not: eight 16-bit numbers take at most 40
// digits and the punctuation 13 more characters.
std::string Show(const SystemTime& t) {
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d (dow %d) %02d:%02d:%02d.%03d", t.wYear, t.wMonth,
                t.wDay, t.wDayOfWeek, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

// ---- file time and calendar time ----

TEST(FileTimeTest, ConvertsBothWaysWithDayOfWeek) {
  struct Case {
    std::uint64_t fileTime;
    SystemTime time;
  };
  // The large constant is 134,774 days of 864,000,000,000 units, which is 1970-01-01; what is
  // added to it is ordinary seconds since 1970. For the leap day, 951,782,400 s is day 11,016, and
  // (11,016 + 4) % 7 = 2 gives Tuesday. The last row is one second before day 47,541, which must
  // be March 1, 2100 and not February 29.
  const Case cases[] = {
      {0, WithWeekday(Date(1601, 1, 1), 1)},  // a Monday
      {116'444'736'000'000'000ULL, WithWeekday(Date(1970, 1, 1), 4)},
      {116'444'736'000'000'000ULL + 951'782'400ULL * kFileTimePerSecond +
           12'345 * kFileTimePerMillisecond,
       WithWeekday(Date(2000, 2, 29, 0, 0, 12, 345), 2)},  // leap day of a 400-year
      {116'444'736'000'000'000ULL + 1'079'256'615ULL * kFileTimePerSecond +
           250 * kFileTimePerMillisecond,
       WithWeekday(Date(2004, 3, 14, 9, 30, 15, 250), 0)},
      {116'444'736'000'000'000ULL + 4'107'542'399ULL * kFileTimePerSecond,
       WithWeekday(Date(2100, 2, 28, 23, 59, 59), 0)},  // 2100 is not a leap year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.time));
    // Starts from the sentinel so that a field the conversion forgets to write fails the
    // comparison.
    SystemTime out = kSentinelTime;
    ASSERT_TRUE(FileTimeToSystemTime(FileTime{c.fileTime}, &out));
    EXPECT_EQ(out, c.time) << Show(out);
    FileTime back;
    ASSERT_TRUE(SystemTimeToFileTime(c.time, &back));
    EXPECT_EQ(back.value, c.fileTime);
  }
}

TEST(FileTimeTest, SubMillisecondUnitsAreDropped) {
  SystemTime out;
  // 39,999 units are 3.9999 ms; the division truncates to 3 and does not round to 4.
  ASSERT_TRUE(FileTimeToSystemTime(FileTime{kFileTimePerMillisecond * 3 + 9'999}, &out));
  EXPECT_EQ(out, WithWeekday(Date(1601, 1, 1, 0, 0, 0, 3), 1));
}

TEST(FileTimeTest, DayOfWeekIsIgnoredOnTheWayIn) {
  FileTime right;
  FileTime wrong;
  ASSERT_TRUE(SystemTimeToFileTime(WithWeekday(Date(2004, 3, 14), 0), &right));
  // March 14, 2004 was a Sunday, so 5 contradicts the date; the result has to come from year,
  // month and day alone.
  ASSERT_TRUE(SystemTimeToFileTime(WithWeekday(Date(2004, 3, 14), 5), &wrong));
  EXPECT_EQ(right, wrong);
}

TEST(FileTimeTest, RejectsBadFieldsAndLeavesTheResult) {
  // Each row breaks one rule, mostly by a single step past the limit. The month rows also guard
  // the order of checks in IsValidCalendarTime: the month must be tested before DaysInMonth
  // indexes its table with month - 1. February 29, 1900 fails because a century is a leap year
  // only when divisible by 400.
  const SystemTime bad[] = {
      Date(1600, 12, 31),      Date(30828, 1, 1),          Date(2004, 0, 1),
      Date(2004, 13, 1),       Date(2004, 1, 0),           Date(2003, 2, 29),
      Date(2004, 4, 31),       Date(1900, 2, 29),          Date(2004, 1, 1, 24),
      Date(2004, 1, 1, 0, 60), Date(2004, 1, 1, 0, 0, 60), Date(2004, 1, 1, 0, 0, 0, 1000),
  };
  for (const SystemTime& t : bad) {
    SCOPED_TRACE(Show(t));
    FileTime out{0xBDBDBDBD};
    // Cleared in each round, so that the error code checked below can only come from this call and
    // not from the row before.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SystemTimeToFileTime(t, &out));
    EXPECT_EQ(out.value, 0xBDBDBDBDu);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The counterpart of the 1900 row: 2000 is divisible by 400, so its February 29 exists.
  FileTime leapDay;
  EXPECT_TRUE(SystemTimeToFileTime(Date(2000, 2, 29), &leapDay));
}

TEST(FileTimeTest, EndsWithYear30827) {
  const FileTime last = ToFileTime(Date(30827, 12, 31, 23, 59, 59, 999));
  SystemTime out;
  ASSERT_TRUE(FileTimeToSystemTime(last, &out));
  EXPECT_EQ(out.wYear, 30827);
  EXPECT_EQ(out.wMilliseconds, 999);

  // One refill serves both failing calls; the single comparison after them proves that neither
  // wrote to it.
  out = kSentinelTime;
  // One millisecond after 23:59:59.999 is exactly the start of year 30828, the first value that
  // kFileTimeLimit refuses.
  EXPECT_FALSE(FileTimeToSystemTime(FileTime{last.value + kFileTimePerMillisecond}, &out));
  EXPECT_FALSE(FileTimeToSystemTime(FileTime{std::numeric_limits<std::uint64_t>::max()}, &out));
  EXPECT_EQ(out, kSentinelTime);
}

// ---- variant dates ----

TEST(VariantTimeTest, ConvertsBothWaysAroundTheEpoch) {
  struct Case {
    SystemTime time;
    double variant;
  };
  // The fractions are exact in binary, so no rounding hides a mistake. Tracing -1.25 back:
  // truncation gives day -1, the distance from it is 0.25 day or 21,600 s, hence 06:00 on December
  // 29. For March 14, 2004, 12,491 days since 1970 plus 25,569 give 38060, and 9 of 24 hours give
  // .375. The last row is the earliest day accepted.
  const Case cases[] = {
      {WithWeekday(Date(1899, 12, 30), 6), 0.0},
      {WithWeekday(Date(1899, 12, 30, 18, 0), 6), 0.75},
      {WithWeekday(Date(1899, 12, 31, 12, 0), 0), 1.5},
      {WithWeekday(Date(1899, 12, 29, 6, 0), 5), -1.25},  // the fraction counts forward
      {WithWeekday(Date(1899, 12, 28), 4), -2.0},
      {WithWeekday(Date(1900, 1, 1), 1), 2.0},
      {WithWeekday(Date(2004, 3, 14, 9, 0), 0), 38060.375},
      {WithWeekday(Date(100, 1, 1), 5), -657434.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(c.time));
    double variant = 0.0;
    ASSERT_TRUE(SystemTimeToVariantTime(c.time, &variant));
    EXPECT_DOUBLE_EQ(variant, c.variant);
    SystemTime out = kSentinelTime;
    ASSERT_TRUE(VariantTimeToSystemTime(c.variant, &out));
    EXPECT_EQ(out, c.time) << Show(out);
  }
}

TEST(VariantTimeTest, RoundsToTheSecondOnTheWayOut) {
  constexpr double kSecond = 1.0 / 86'400.0;
  struct Case {
    double variant;
    SystemTime time;
  };
  // 09:00 is second 32,400, so 32,400.4 goes down and 32,400.6 goes up to 32,401. At 86,399.8 the
  // rounded value is a full day, which must carry into the date. The carry adds a day for negative
  // values as well: -1 becomes 0. SystemTimeToVariantTime never yields a value strictly between -1
  // and 0, yet -0.25 has to be readable and means the same as 0.25.
  const Case cases[] = {
      {38060.375 + 0.4 * kSecond, WithWeekday(Date(2004, 3, 14, 9, 0, 0), 0)},
      {38060.375 + 0.6 * kSecond, WithWeekday(Date(2004, 3, 14, 9, 0, 1), 0)},
      {38060.0 + (86'400.0 - 0.2) * kSecond, WithWeekday(Date(2004, 3, 15), 1)},
      // Day 0 both sides of zero: the fraction alone sets the time of day.
      {-0.25, WithWeekday(Date(1899, 12, 30, 6, 0), 6)},
      // Rounded up to midnight of the following day, also for a negative day.
      {-1.0 - (86'400.0 - 0.2) * kSecond, WithWeekday(Date(1899, 12, 30), 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    SystemTime out;
    ASSERT_TRUE(VariantTimeToSystemTime(c.variant, &out));
    EXPECT_EQ(out, c.time) << Show(out);
  }
}

TEST(VariantTimeTest, IgnoresMillisecondsOnTheWayIn) {
  double variant = 0.0;
  // Had the 999 ms been counted, the result would be about 38060.3750116, well outside the
  // tolerance of the comparison.
  ASSERT_TRUE(SystemTimeToVariantTime(Date(2004, 3, 14, 9, 0, 0, 999), &variant));
  EXPECT_DOUBLE_EQ(variant, 38060.375);
}

TEST(VariantTimeTest, RejectsValuesOutsideYears100To9999) {
  const SystemTime badTimes[] = {Date(99, 12, 31), Date(10000, 1, 1), Date(2004, 2, 30),
                                 Date(2004, 1, 1, 24), Date(2004, 13, 1)};
  for (const SystemTime& t : badTimes) {
    SCOPED_TRACE(Show(t));
    double variant = -7.0;
    EXPECT_FALSE(SystemTimeToVariantTime(t, &variant));
    EXPECT_EQ(variant, -7.0);
  }
  // The lower limit is -657435 and not -657434, because the fraction counts away from zero:
  // -657434.75 is still 18:00 on the first day of year 100. 2958466 is January 1, 10000. NaN needs
  // the isfinite test, since every range comparison with it is false and would let it through.
  const double badVariants[] = {-657435.0, 2958466.0, 9999999.0,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()};
  for (double v : badVariants) {
    SCOPED_TRACE(v);
    SystemTime out = kSentinelTime;
    EXPECT_FALSE(VariantTimeToSystemTime(v, &out));
    EXPECT_EQ(out, kSentinelTime);
  }
  // The largest second accepted. The value further down, 86,399.8 s into the same day, is still
  // below the upper limit; only after rounding does it become year 10000, so the year check on the
  // finished result has to catch it.
  SystemTime last;
  ASSERT_TRUE(VariantTimeToSystemTime(2958465.0 + 86'399.0 / 86'400.0, &last));
  EXPECT_EQ(last, WithWeekday(Date(9999, 12, 31, 23, 59, 59), 5));
  // Rounding past the last second leaves the range.
  EXPECT_FALSE(VariantTimeToSystemTime(2958465.0 + 86'399.8 / 86'400.0, &last));
}

// ---- the device's time zone ----

// Pins the zone and the device clock for one test; both come back afterwards.
class PinnedZone {
 public:
  // Members are built in declaration order, zone first and clock second, and undone in reverse. An
  // invalid utcNow is reported by ToFileTime and does not show in ok().
  PinnedZone(std::u16string_view zone, const SystemTime& utcNow)
      : zone_(zone), clock_(ToFileTime(utcNow)) {}
  // Has to be checked before any result is used: with an unknown name the test would otherwise run
  // in whatever zone was set before.
  bool ok() const { return zone_.ok(); }

 private:
  ScopedDeviceTimeZone zone_;
  ScopedClockOverride clock_;
};

// Expected day-in-month rule: weekday 0 is Sunday and instance 5 is the last one. Seconds and
// milliseconds have defaults because few rules need them; all zeros stands for a zone without
// daylight time.
struct RuleExpect {
  int month;
  int dayOfWeek;
  int instance;
  int hour;
  int minute;
  int second = 0;
  int millis = 0;
};

// wYear stays 0, as the day-in-month form requires, so a reported rule that carried a year would
// fail the comparison.
SystemTime RuleTime(const RuleExpect& r) {
  SystemTime t;
  t.wMonth = static_cast<std::uint16_t>(r.month);
  t.wDayOfWeek = static_cast<std::uint16_t>(r.dayOfWeek);
  t.wDay = static_cast<std::uint16_t>(r.instance);
  t.wHour = static_cast<std::uint16_t>(r.hour);
  t.wMinute = static_cast<std::uint16_t>(r.minute);
  t.wSecond = static_cast<std::uint16_t>(r.second);
  t.wMilliseconds = static_cast<std::uint16_t>(r.millis);
  return t;
}

TEST(TimeZoneTest, ReportsTheRulesInForceAtTheDeviceClock) {
  struct Case {
    std::u16string zone;
    SystemTime utcNow;
    std::uint32_t id;
    std::int32_t bias;
    std::int32_t daylightBias;
    RuleExpect standard;
    RuleExpect daylight;
  };
  // Biases are UTC minus local time, so zones west of UTC are positive. Berlin changes at 01:00
  // UTC: before the spring change local time is one hour ahead, giving 02:00, and before the
  // autumn change two hours, giving 03:00. For Santiago, day 2 starts no instance, so ToDayInMonth
  // steps back to day 1 and from Sunday to Saturday, one millisecond before midnight.
  const Case cases[] = {
      {u"America/New_York",
       Date(2024, 1, 15, 12),
       TIME_ZONE_ID_STANDARD,
       300,
       -60,
       {11, 0, 1, 2, 0},
       {3, 0, 2, 2, 0}},
      {u"America/New_York",
       Date(2024, 7, 1, 12),
       TIME_ZONE_ID_DAYLIGHT,
       300,
       -60,
       {11, 0, 1, 2, 0},
       {3, 0, 2, 2, 0}},
      // A device clock in 2004 sees the rules of 2004.
      {u"America/New_York",
       Date(2004, 3, 14, 12),
       TIME_ZONE_ID_STANDARD,
       300,
       -60,
       {10, 0, 5, 2, 0},
       {4, 0, 1, 2, 0}},
      // Rules kept in UTC (01:00) come out as local wall time before the change.
      {u"Europe/Berlin",
       Date(2024, 7, 1, 12),
       TIME_ZONE_ID_DAYLIGHT,
       -60,
       -60,
       {10, 0, 5, 3, 0},
       {3, 0, 5, 2, 0}},
      // Southern: daylight time spans the year's end.
      {u"Australia/Sydney",
       Date(2024, 1, 15, 12),
       TIME_ZONE_ID_DAYLIGHT,
       -600,
       -60,
       {4, 0, 1, 3, 0},
       {10, 0, 1, 2, 0}},
      {u"Australia/Sydney",
       Date(2024, 7, 1, 12),
       TIME_ZONE_ID_STANDARD,
       -600,
       -60,
       {4, 0, 1, 3, 0},
       {10, 0, 1, 2, 0}},
      // "Sunday on or after the 2nd at midnight" is the end of the first Saturday.
      {u"America/Santiago",
       Date(2024, 1, 15, 12),
       TIME_ZONE_ID_DAYLIGHT,
       240,
       -60,
       {4, 6, 1, 23, 59, 59, 999},
       {9, 6, 1, 23, 59, 59, 999}},
      // Half-hour daylight saving.
      {u"Australia/Lord_Howe",
       Date(2024, 1, 15, 12),
       TIME_ZONE_ID_DAYLIGHT,
       -630,
       -30,
       {4, 0, 1, 2, 0},
       {10, 0, 1, 2, 0}},
      {u"UTC", Date(2024, 7, 1, 12), TIME_ZONE_ID_UNKNOWN, 0, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {u"Asia/Tokyo",
       Date(2024, 7, 1, 12),
       TIME_ZONE_ID_UNKNOWN,
       -540,
       0,
       {0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0}},
      // A zone that gave up daylight time has none now, though it had some in 2004.
      {u"America/Sao_Paulo",
       Date(2024, 1, 15, 12),
       TIME_ZONE_ID_UNKNOWN,
       180,
       0,
       {0, 0, 0, 0, 0},
       {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.zone) + " at " + Show(c.utcNow));
    // Lives for one pass of the loop, so the previous zone and clock are back before the next case
    // pins its own.
    PinnedZone pinned(c.zone, c.utcNow);
    ASSERT_TRUE(pinned.ok());
    TimeZoneInformation info;
    // The expected value is 0, which is also the default; starting from 77 proves that the call
    // really replaces the field.
    info.StandardBias = 77;
    EXPECT_EQ(GetTimeZoneInformation(&info), c.id);
    EXPECT_EQ(info.Bias, c.bias);
    EXPECT_EQ(info.StandardBias, 0);
    EXPECT_EQ(info.DaylightBias, c.daylightBias);
    // For zones without daylight time this compares with an all-zero SystemTime; month 0 is how a
    // reader learns that there are no changes.
    EXPECT_EQ(info.StandardDate, RuleTime(c.standard)) << Show(info.StandardDate);
    EXPECT_EQ(info.DaylightDate, RuleTime(c.daylight)) << Show(info.DaylightDate);
    EXPECT_FALSE(info.StandardName.empty());
  }
}

TEST(TimeZoneTest, NamesComeFromTheZone) {
  PinnedZone pinned(u"America/New_York", Date(2024, 1, 15));
  TimeZoneInformation info;
  // The result needs no check: a failed call would leave both names empty and the comparisons
  // would fail. The texts do not depend on the host's language, because DisplayName asks for the
  // US locale.
  GetTimeZoneInformation(&info);
  EXPECT_EQ(info.StandardName, u"Eastern Standard Time");
  EXPECT_EQ(info.DaylightName, u"Eastern Daylight Time");
}

// The day of `month` that a day-in-month rule names.
int RuleDay(int year, const SystemTime& rule) {
  SystemTime first = Date(year, rule.wMonth, 1);
  SystemTime probe;
  // The round trip through file time is only there to learn the weekday of the first of the month.
  FileTimeToSystemTime(ToFileTime(first), &probe);
  // Adding 7 keeps the remainder from going negative. For the second Sunday of March 2024, which
  // began on a Friday: (0 - 5 + 7) % 7 = 2, so 1 + 2 + 7 = March 10.
  int day = 1 + (rule.wDayOfWeek - probe.wDayOfWeek + 7) % 7 + 7 * (rule.wDay - 1);
  // SystemTimeToFileTime serves as the test of whether the day exists. The last Sunday of October
  // 2025 starts as 1 + 4 + 28 = 33, is refused and becomes 26. One step back is enough, since the
  // first guess is at most 35 and every month has 28 days.
  while (true) {
    SystemTime candidate = Date(year, rule.wMonth, day);
    FileTime unused;
    if (SystemTimeToFileTime(candidate, &unused)) break;
    day -= 7;  // the fifth instance does not exist: the last is the fourth
  }
  return day;
}

std::int64_t OffsetMinutesAt(FileTime utc) {
  FileTime local;
  EXPECT_TRUE(FileTimeToLocalFileTime(utc, &local));
  // Both values become signed before the subtraction, so that a zone west of UTC gives a negative
  // offset, such as -300 for New York in winter.
  return (static_cast<std::int64_t>(local.value) - static_cast<std::int64_t>(utc.value)) /
         static_cast<std::int64_t>(kFileTimePerMinute);
}

// The reported rules, applied the way their readers apply them, must reproduce the
// zone's own conversions at each transition for years ahead.
TEST(TimeZoneTest, ReportedRulesReproduceTheZonesTransitions) {
  const std::u16string zones[] = {u"America/New_York", u"Europe/Berlin",    u"Australia/Sydney",
                                  u"America/Santiago", u"Pacific/Auckland", u"Australia/Lord_Howe"};
  for (const std::u16string& zone : zones) {
    PinnedZone pinned(zone, Date(2025, 6, 1));
    ASSERT_TRUE(pinned.ok());
    // Read once per zone and then used for all the years, so an instance that happens to fit 2025
    // alone fails in a later year.
    TimeZoneInformation info;
    ASSERT_NE(GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
    for (int year = 2025; year <= 2032; ++year) {
      struct Change {
        // Refers into `info`, which outlives the table of changes.
        const SystemTime& rule;
        std::int64_t offsetBefore;
        std::int64_t offsetAfter;
      };
      // StandardBias is left out because it is 0 for these rules. New York gives -300 here and
      // -300 + 60 = -240 for daylight time.
      const std::int64_t standardOffset = -info.Bias;
      const std::int64_t daylightOffset = -info.Bias - info.DaylightBias;
      const Change changes[] = {{info.DaylightDate, standardOffset, daylightOffset},
                                {info.StandardDate, daylightOffset, standardOffset}};
      for (const Change& change : changes) {
        SCOPED_TRACE(ToUtf8(zone) + " " + std::to_string(year) + " rule " + Show(change.rule));
        const SystemTime wall =
            Date(year, change.rule.wMonth, RuleDay(year, change.rule), change.rule.wHour,
                 change.rule.wMinute, change.rule.wSecond, change.rule.wMilliseconds);
        // A rule's wall time is the one shown before the change, so the offset before it leads to
        // UTC. A negative offset wraps in the unsigned arithmetic and the subtraction wraps it
        // back: for -300 the result is the wall time plus 300 minutes, 02:00 becoming 07:00 UTC.
        const std::uint64_t utc =
            ToFileTime(wall).value -
            static_cast<std::uint64_t>(change.offsetBefore) * kFileTimePerMinute;
        EXPECT_EQ(OffsetMinutesAt(FileTime{utc - kFileTimePerMinute}), change.offsetBefore);
        // Looks one second later, not at the moment itself, because a midnight rule such as
        // Santiago's is held a millisecond before the real change.
        EXPECT_EQ(OffsetMinutesAt(FileTime{utc + kFileTimePerSecond}), change.offsetAfter);
      }
    }
  }
}

// ---- local file times ----

TEST(LocalFileTimeTest, ConvertsAroundTransitionsWithTheOffsetOfThatMoment) {
  struct Case {
    const char* what;
    SystemTime utc;
    SystemTime local;
  };
  // Around the autumn change two UTC times share one local time: 05:00 and 06:00 UTC both read
  // 01:00, which is why the way back needs a rule of its own.
  const Case cases[] = {
      {"before spring change", Date(2024, 3, 10, 6, 59), Date(2024, 3, 10, 1, 59)},
      {"at spring change", Date(2024, 3, 10, 7, 0), Date(2024, 3, 10, 3, 0)},
      {"summer", Date(2024, 7, 4, 16, 0), Date(2024, 7, 4, 12, 0)},
      {"before autumn change", Date(2024, 11, 3, 5, 59), Date(2024, 11, 3, 1, 59)},
      {"at autumn change", Date(2024, 11, 3, 6, 0), Date(2024, 11, 3, 1, 0)},
      {"winter", Date(2024, 12, 25, 17, 0), Date(2024, 12, 25, 12, 0)},
      // 2004 began daylight time on April 4: the rules of that year, not today's.
      {"2004 before its change", Date(2004, 4, 3, 12, 0), Date(2004, 4, 3, 7, 0)},
      {"2004 after its change", Date(2004, 4, 4, 12, 0), Date(2004, 4, 4, 8, 0)},
  };
  PinnedZone pinned(u"America/New_York", Date(2024, 1, 15));
  ASSERT_TRUE(pinned.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileTime local;
    ASSERT_TRUE(FileTimeToLocalFileTime(ToFileTime(c.utc), &local));
    EXPECT_EQ(local, ToFileTime(c.local));
  }
  // Sub-second units survive the trip.
  FileTime local;
  // 1234 units are less than a millisecond. ToUDate drops them for the offset lookup only; the
  // shift is applied to the full value, so they must still be there.
  ASSERT_TRUE(FileTimeToLocalFileTime(FileTime{ToFileTime(Date(2024, 7, 4)).value + 1234}, &local));
  EXPECT_EQ(local.value, ToFileTime(Date(2024, 7, 3, 20, 0)).value + 1234);
}

TEST(LocalFileTimeTest, LocalToUtcPicksADocumentedSideInGapAndOverlap) {
  struct Case {
    const char* what;
    SystemTime local;
    SystemTime utc;
  };
  // A time in the gap does not survive a round trip: 02:30 plus five hours is 07:30 UTC, which
  // reads as 03:30 local. In the overlap 01:30 plus four hours is 05:30 UTC; the second 01:30, at
  // 06:30 UTC, cannot be reached from local time.
  const Case cases[] = {
      {"before the gap", Date(2024, 3, 10, 1, 59), Date(2024, 3, 10, 6, 59)},
      {"in the skipped hour: standard time", Date(2024, 3, 10, 2, 30), Date(2024, 3, 10, 7, 30)},
      {"after the gap", Date(2024, 3, 10, 3, 0), Date(2024, 3, 10, 7, 0)},
      {"before the overlap", Date(2024, 11, 3, 0, 59), Date(2024, 11, 3, 4, 59)},
      {"in the repeated hour: daylight time", Date(2024, 11, 3, 1, 30), Date(2024, 11, 3, 5, 30)},
      {"after the overlap", Date(2024, 11, 3, 2, 0), Date(2024, 11, 3, 7, 0)},
  };
  PinnedZone pinned(u"America/New_York", Date(2024, 1, 15));
  ASSERT_TRUE(pinned.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileTime utc;
    ASSERT_TRUE(LocalFileTimeToFileTime(ToFileTime(c.local), &utc));
    EXPECT_EQ(utc, ToFileTime(c.utc));
  }
}

TEST(LocalFileTimeTest, SouthernZoneIsInDaylightTimeAtTheYearsEnd) {
  // The clock is pinned to the southern winter on purpose. Using the offset in force now would add
  // 10 hours to the December time, not the 11 expected.
  PinnedZone pinned(u"Australia/Sydney", Date(2024, 7, 1));
  ASSERT_TRUE(pinned.ok());
  FileTime local;
  ASSERT_TRUE(FileTimeToLocalFileTime(ToFileTime(Date(2024, 12, 31, 20, 0)), &local));
  EXPECT_EQ(local, ToFileTime(Date(2025, 1, 1, 7, 0)));
  ASSERT_TRUE(FileTimeToLocalFileTime(ToFileTime(Date(2024, 7, 1, 0, 0)), &local));
  EXPECT_EQ(local, ToFileTime(Date(2024, 7, 1, 10, 0)));
}

TEST(LocalFileTimeTest, FailsOutsideTheFileTimeRange) {
  {
    PinnedZone pinned(u"America/New_York", Date(2024, 1, 15));
    FileTime out{42};
    // New York is behind UTC, so the local time would lie before 1601 and wrap to a huge unsigned
    // number; ShiftFileTime refuses first.
    EXPECT_FALSE(FileTimeToLocalFileTime(FileTime{0}, &out));
    EXPECT_EQ(out.value, 42u);
  }
  {
    PinnedZone pinned(u"Asia/Tokyo", Date(2024, 1, 15));
    FileTime out{42};
    // The mirror case: Tokyo is ahead of UTC, so here the UTC value would fall below zero.
    EXPECT_FALSE(LocalFileTimeToFileTime(FileTime{0}, &out));
    EXPECT_EQ(out.value, 42u);
  }
}

TEST(DeviceTimeZoneTest, UnknownNameChangesNothing) {
  ScopedDeviceTimeZone berlin(u"Europe/Berlin");
  ASSERT_TRUE(berlin.ok());
  EXPECT_EQ(DeviceTimeZoneId(), u"Europe/Berlin");
  {
    // Even a failed switch remembers Berlin, and its destructor sets Berlin again, which changes
    // nothing. Such objects have to end in reverse order of creation, or an inner one would put
    // back a zone already left.
    ScopedDeviceTimeZone bogus(u"Not/A_Zone");
    EXPECT_FALSE(bogus.ok());
    EXPECT_EQ(DeviceTimeZoneId(), u"Europe/Berlin");
  }
  {
    ScopedDeviceTimeZone tokyo(u"Asia/Tokyo");
    EXPECT_EQ(DeviceTimeZoneId(), u"Asia/Tokyo");
  }
  EXPECT_EQ(DeviceTimeZoneId(), u"Europe/Berlin");
}

// ---- the device clock ----

class DeviceClockTest : public qv::testing::DeviceTest {
 protected:
  // The host is read first, so time passing between the two readings can only add to the
  // difference. Callers allow 60 seconds for that and for a slow machine.
  std::int64_t DeviceMinusHostSeconds() {
    const auto host = static_cast<std::int64_t>(HostSystemTimeAsFileTime().value);
    const auto device = static_cast<std::int64_t>(GetSystemTimeAsFileTime().value);
    return (device - host) / static_cast<std::int64_t>(kFileTimePerSecond);
  }
  // Goes to the registry itself and not through the clock functions, so that a test sees what was
  // stored; a key that cannot be opened counts as no offset.
  std::optional<std::u16string> StoredOffset() {
    HKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDeviceClockKey, &key) != ERROR_SUCCESS) return {};
    return RegReadString(key, kClockOffsetValue);
  }
};

TEST_F(DeviceClockTest, FollowsTheHostPlusTheStoredOffset) {
  EXPECT_EQ(DeviceClockOffsetSeconds(), 0);
  EXPECT_LE(std::llabs(DeviceMinusHostSeconds()), 60);

  // About 22 years back: in 100-ns units this goes far beyond 32 bits, and the minus sign has to
  // survive being stored as text.
  ASSERT_EQ(SetDeviceClockOffsetSeconds(-700'000'000), ERROR_SUCCESS);
  EXPECT_EQ(StoredOffset(), u"-700000000");
  EXPECT_LE(std::llabs(DeviceMinusHostSeconds() + 700'000'000), 60);

  ASSERT_EQ(ResetDeviceClock(), ERROR_SUCCESS);
  EXPECT_FALSE(StoredOffset().has_value());
  EXPECT_LE(std::llabs(DeviceMinusHostSeconds()), 60);
  EXPECT_EQ(ResetDeviceClock(), ERROR_SUCCESS);  // nothing to remove is not an error
}

TEST_F(DeviceClockTest, UnreadableOffsetMeansNone) {
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kDeviceClockKey, &key), ERROR_SUCCESS);
  // Text with trailing letters, text without digits and a number too large for 64 bits: none may
  // be used in part, so 12abc must not count as 12.
  for (std::u16string_view text : {u"12abc", u"", u"99999999999999999999999"}) {
    ASSERT_EQ(RegWriteString(key, kClockOffsetValue, text), ERROR_SUCCESS);
    EXPECT_EQ(DeviceClockOffsetSeconds(), 0) << ToUtf8(text);
  }
  // A sensible number under the wrong registry type; the offset is kept as text, so this also
  // counts as none.
  ASSERT_EQ(RegWriteDword(key, kClockOffsetValue, 3600), ERROR_SUCCESS);
  EXPECT_EQ(DeviceClockOffsetSeconds(), 0);
}

TEST_F(DeviceClockTest, SetLocalTimeMakesTheDeviceShowThatMinute) {
  ScopedDeviceTimeZone zone(u"Europe/Berlin");
  ASSERT_TRUE(zone.ok());
  // Summer in Berlin: two hours ahead of UTC.
  ASSERT_EQ(SetDeviceLocalTime(Date(2004, 7, 14, 9, 30)), ERROR_SUCCESS);
  const FileTime target = ToFileTime(Date(2004, 7, 14, 7, 30));
  // If the device were behind the target, the unsigned difference would wrap, and the cast turns
  // it into a negative number that the next check catches.
  const auto drift = static_cast<std::int64_t>(GetSystemTimeAsFileTime().value - target.value);
  EXPECT_GE(drift, 0);
  EXPECT_LE(drift, 60 * static_cast<std::int64_t>(kFileTimePerSecond));

  SystemTime local;
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2004);
  EXPECT_EQ(local.wMonth, 7);
  EXPECT_EQ(local.wDay, 14);
  EXPECT_EQ(local.wDayOfWeek, 3);
  // The minute is left unchecked because the clock keeps running and may have passed into the next
  // one.
  EXPECT_EQ(local.wHour, 9);

  EXPECT_EQ(SetDeviceLocalTime(Date(2004, 2, 30, 9, 30)), ERROR_INVALID_PARAMETER);
}

TEST_F(DeviceClockTest, OverridePinsEveryReadingAndIgnoresTheOffset) {
  ScopedDeviceTimeZone zone(u"Europe/Berlin");
  // One whole day, so that an override which wrongly added the stored offset would show March 15
  // in UTC.
  ASSERT_EQ(SetDeviceClockOffsetSeconds(86'400), ERROR_SUCCESS);
  {
    ScopedClockOverride clock(ToFileTime(Date(2004, 3, 14, 23, 30, 5, 250)));
    EXPECT_EQ(GetSystemTimeAsFileTime(), clock.Now());
    SystemTime utc;
    GetSystemTime(&utc);
    EXPECT_EQ(utc, WithWeekday(Date(2004, 3, 14, 23, 30, 5, 250), 0));
    SystemTime local;
    GetLocalTime(&local);  // one hour ahead in winter: the next day
    EXPECT_EQ(local, WithWeekday(Date(2004, 3, 15, 0, 30, 5, 250), 1));

    // 23:30:05 plus 90 seconds is 23:31:35; the 250 ms must be kept.
    clock.AdvanceSeconds(90);
    GetSystemTime(&utc);
    EXPECT_EQ(utc, WithWeekday(Date(2004, 3, 14, 23, 31, 35, 250), 0));
  }
  EXPECT_FALSE(ClockOverride().has_value());
  // With the override gone the stored offset counts again, which shows that the override only hid
  // it and did not erase it.
  EXPECT_LE(std::llabs(DeviceMinusHostSeconds() - 86'400), 60);
}

TEST_F(DeviceClockTest, ReadingTheClockKeepsTheLastError) {
  // A code unrelated to time, set beforehand; readings that succeed must leave it for the caller
  // who has yet to look at it.
  SetLastError(ERROR_HANDLE_EOF);
  SystemTime t;
  GetLocalTime(&t);
  GetSystemTime(&t);
  EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);
}

}  // namespace
}  // namespace qv::platform
