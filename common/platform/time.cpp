#include "common/platform/time.h"

#include <unicode/basictz.h>
#include <unicode/dtrule.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/errors.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
// Days from 1601-01-01 and from 1899-12-30 to 1970-01-01.
constexpr std::int64_t kDays1601To1970 = 134'774;
constexpr std::int64_t kDays1899To1970 = 25'569;
constexpr std::uint64_t kFileTimeAt1970 = kDays1601To1970 * kFileTimePerDay;

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (era-based, exact for any year
// the callers allow).
std::int64_t DaysFromCivil(int year, int month, int day) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
  const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  int year;
  int month;
  int day;
};

CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

// 0 = Sunday; 1970-01-01 was a Thursday.
int WeekdayFromDays(std::int64_t days) {
  const std::int64_t w = (days + 4) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

bool IsValidCalendarTime(const SystemTime& t, int minYear, int maxYear) {
  return t.wYear >= minYear && t.wYear <= maxYear && t.wMonth >= 1 && t.wMonth <= 12 &&
         t.wDay >= 1 && t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 &&
         t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

SystemTime MakeSystemTime(std::int64_t daysSince1970, std::int64_t millisInDay) {
  const CivilDate date = CivilFromDays(daysSince1970);
  SystemTime t;
  t.wYear = static_cast<std::uint16_t>(date.year);
  t.wMonth = static_cast<std::uint16_t>(date.month);
  t.wDay = static_cast<std::uint16_t>(date.day);
  t.wDayOfWeek = static_cast<std::uint16_t>(WeekdayFromDays(daysSince1970));
  t.wHour = static_cast<std::uint16_t>(millisInDay / 3'600'000);
  t.wMinute = static_cast<std::uint16_t>(millisInDay / 60'000 % 60);
  t.wSecond = static_cast<std::uint16_t>(millisInDay / 1000 % 60);
  t.wMilliseconds = static_cast<std::uint16_t>(millisInDay % 1000);
  return t;
}

// First file time past the end of year 30827.
const std::uint64_t kFileTimeLimit =
    static_cast<std::uint64_t>(DaysFromCivil(30828, 1, 1) + kDays1601To1970) * kFileTimePerDay;

// ---- the device's zone ----

struct ZoneState {
  std::mutex mutex;
  std::shared_ptr<const icu::TimeZone> zone;
};

ZoneState& Zone() {
  static ZoneState state;
  return state;
}

std::shared_ptr<const icu::TimeZone> DeviceZone() {
  ZoneState& state = Zone();
  std::lock_guard lock(state.mutex);
  if (!state.zone) state.zone.reset(icu::TimeZone::createDefault());
  return state.zone;
}

// ICU dates are milliseconds since 1970 as a double; the 100-ns rest is carried aside.
double ToUDate(FileTime t, std::int64_t* rest100ns) {
  const std::int64_t units = static_cast<std::int64_t>(t.value - kFileTimeAt1970);
  std::int64_t millis = units / static_cast<std::int64_t>(kFileTimePerMillisecond);
  std::int64_t rest = units % static_cast<std::int64_t>(kFileTimePerMillisecond);
  if (rest < 0) {
    rest += static_cast<std::int64_t>(kFileTimePerMillisecond);
    --millis;
  }
  *rest100ns = rest;
  return static_cast<double>(millis);
}

bool ShiftFileTime(FileTime t, std::int64_t offsetMillis, FileTime* result) {
  const std::int64_t units = offsetMillis * static_cast<std::int64_t>(kFileTimePerMillisecond);
  if (units < 0 && t.value < static_cast<std::uint64_t>(-units)) return false;
  if (units > 0 && t.value > UINT64_MAX - static_cast<std::uint64_t>(units)) return false;
  result->value = t.value + static_cast<std::uint64_t>(units);
  return true;
}

// One transition in day-in-month form.
struct DayInMonthRule {
  int month = 0;
  int dayOfWeek = 0;
  int instance = 0;
  std::int64_t wallMillis = 0;  // 0 to one day
};

int Modulo(std::int64_t value, int divisor) {
  const std::int64_t r = value % divisor;
  return static_cast<int>(r < 0 ? r + divisor : r);
}

// Maps one of ICU's annual rules onto the day-in-month form. `wallMillis` is the local
// wall time before the change, which may fall outside the rule's own day. The month
// length is that of `year`, the year the rules are asked for.
DayInMonthRule ToDayInMonth(const icu::DateTimeRule& rule, std::int64_t wallMillis, int year) {
  DayInMonthRule out;
  out.month = rule.getRuleMonth() + 1;
  const int monthLength = DaysInMonth(year, out.month);
  // Every shape becomes "the weekday on or after day `first`" (first may leave the
  // month once the wall time moves the day).
  int dayOfWeek = rule.getRuleDayOfWeek() - 1;  // ICU counts Sunday as 1
  int first = 1;
  switch (rule.getDateRuleType()) {
    case icu::DateTimeRule::DOM:
      // A fixed date has no weekday form: take the weekday and instance it has in
      // `year`, exact for the year the rules are asked for.
      first = rule.getRuleDayOfMonth() - (rule.getRuleDayOfMonth() - 1) % 7;
      dayOfWeek = WeekdayFromDays(DaysFromCivil(year, out.month, rule.getRuleDayOfMonth()));
      break;
    case icu::DateTimeRule::DOW: {
      const int n = rule.getRuleWeekInMonth();
      first = n > 0 && n < 5 ? 7 * (n - 1) + 1 : monthLength - 6 + 7 * (n < 0 ? n + 1 : 0);
      break;
    }
    case icu::DateTimeRule::DOW_GEQ_DOM:
      first = rule.getRuleDayOfMonth();
      break;
    case icu::DateTimeRule::DOW_LEQ_DOM:
      first =
          rule.getRuleDayOfMonth() >= monthLength ? monthLength - 6 : rule.getRuleDayOfMonth() - 6;
      break;
  }
  const std::int64_t dayShift = wallMillis >= 0
                                    ? wallMillis / kMillisPerDay
                                    : -((-wallMillis + kMillisPerDay - 1) / kMillisPerDay);
  wallMillis -= dayShift * kMillisPerDay;
  first += static_cast<int>(dayShift);
  dayOfWeek = Modulo(dayOfWeek + dayShift, 7);

  const auto instanceOf = [&](int day) {
    if (day == monthLength - 6) return 5;
    if (day >= 1 && day <= 22 && (day - 1) % 7 == 0) return (day - 1) / 7 + 1;
    return 0;
  };
  out.dayOfWeek = dayOfWeek;
  out.wallMillis = wallMillis;
  if ((out.instance = instanceOf(first)) != 0) return out;
  // A change at midnight on "the weekday on or after the 2nd" (and so on) is the end of
  // the day before, a weekday on or after the 1st: the form holds it a millisecond
  // early, as the usual zone tables do.
  if (wallMillis == 0 && (out.instance = instanceOf(first - 1)) != 0) {
    out.dayOfWeek = Modulo(dayOfWeek - 1, 7);
    out.wallMillis = kMillisPerDay - 1;
    return out;
  }
  // Otherwise the nearest instance: right in most years, a week off in the others.
  int best = 1;
  int bestDistance = std::abs(first - 1);
  for (int instance = 2; instance <= 5; ++instance) {
    const int start = instance == 5 ? monthLength - 6 : 7 * (instance - 1) + 1;
    if (std::abs(first - start) < bestDistance) {
      best = instance;
      bestDistance = std::abs(first - start);
    }
  }
  out.instance = best;
  return out;
}

SystemTime ToSystemTimeRule(const DayInMonthRule& rule) {
  SystemTime t;
  t.wMonth = static_cast<std::uint16_t>(rule.month);
  t.wDayOfWeek = static_cast<std::uint16_t>(rule.dayOfWeek);
  t.wDay = static_cast<std::uint16_t>(rule.instance);
  t.wHour = static_cast<std::uint16_t>(rule.wallMillis / 3'600'000);
  t.wMinute = static_cast<std::uint16_t>(rule.wallMillis / 60'000 % 60);
  t.wSecond = static_cast<std::uint16_t>(rule.wallMillis / 1000 % 60);
  t.wMilliseconds = static_cast<std::uint16_t>(rule.wallMillis % 1000);
  return t;
}

// Wall time, before the change, at which `rule` happens; `before` is the rule in force
// until then.
std::int64_t WallMillisBefore(const icu::DateTimeRule& rule, const icu::TimeZoneRule& before) {
  std::int64_t millis = rule.getRuleMillisInDay();
  switch (rule.getTimeRuleType()) {
    case icu::DateTimeRule::WALL_TIME:
      break;
    case icu::DateTimeRule::STANDARD_TIME:
      millis += before.getDSTSavings();
      break;
    case icu::DateTimeRule::UTC_TIME:
      millis += before.getRawOffset() + before.getDSTSavings();
      break;
  }
  return millis;
}

// The zone's final annual rules (standard and daylight) when they are in force in
// `year`; their date rules keep the zone data's own shape (last, on or after a day).
bool FinalRules(const icu::BasicTimeZone& zone, int year, const icu::AnnualTimeZoneRule** standard,
                const icu::AnnualTimeZoneRule** dst) {
  UErrorCode status = U_ZERO_ERROR;
  const int count = zone.countTransitionRules(status);
  if (U_FAILURE(status) || count <= 0) return false;
  std::vector<const icu::TimeZoneRule*> rules(static_cast<std::size_t>(count));
  const icu::InitialTimeZoneRule* initial = nullptr;
  int filled = count;
  zone.getTimeZoneRules(initial, rules.data(), filled, status);
  if (U_FAILURE(status)) return false;
  *standard = nullptr;
  *dst = nullptr;
  for (int i = 0; i < filled; ++i) {
    const auto* annual =
        dynamic_cast<const icu::AnnualTimeZoneRule*>(rules[static_cast<std::size_t>(i)]);
    if (annual == nullptr || annual->getEndYear() != icu::AnnualTimeZoneRule::MAX_YEAR) continue;
    if (annual->getStartYear() > year) return false;
    (annual->getDSTSavings() != 0 ? *dst : *standard) = annual;
  }
  return *standard != nullptr && *dst != nullptr;
}

std::u16string DisplayName(const icu::TimeZone& zone, bool daylight) {
  icu::UnicodeString name;
  zone.getDisplayName(daylight, icu::TimeZone::LONG, icu::Locale::getUS(), name);
  return std::u16string(name.getBuffer(), static_cast<std::size_t>(name.length()));
}

}  // namespace

bool FileTimeToSystemTime(FileTime fileTime, SystemTime* systemTime) {
  if (systemTime == nullptr || fileTime.value >= kFileTimeLimit) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const auto days = static_cast<std::int64_t>(fileTime.value / kFileTimePerDay);
  const auto millis =
      static_cast<std::int64_t>(fileTime.value % kFileTimePerDay / kFileTimePerMillisecond);
  *systemTime = MakeSystemTime(days - kDays1601To1970, millis);
  return true;
}

bool SystemTimeToFileTime(const SystemTime& systemTime, FileTime* fileTime) {
  if (fileTime == nullptr || !IsValidCalendarTime(systemTime, 1601, 30827)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::int64_t days =
      DaysFromCivil(systemTime.wYear, systemTime.wMonth, systemTime.wDay) + kDays1601To1970;
  const std::uint64_t millis =
      ((systemTime.wHour * 60ULL + systemTime.wMinute) * 60ULL + systemTime.wSecond) * 1000ULL +
      systemTime.wMilliseconds;
  fileTime->value =
      static_cast<std::uint64_t>(days) * kFileTimePerDay + millis * kFileTimePerMillisecond;
  return true;
}

bool SystemTimeToVariantTime(const SystemTime& systemTime, double* variantTime) {
  SystemTime checked = systemTime;
  checked.wMilliseconds = 0;  // ignored, whatever it holds
  if (variantTime == nullptr || !IsValidCalendarTime(checked, 100, 9999)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const auto days = static_cast<double>(
      DaysFromCivil(systemTime.wYear, systemTime.wMonth, systemTime.wDay) + kDays1899To1970);
  const double fraction =
      ((systemTime.wHour * 60.0 + systemTime.wMinute) * 60.0 + systemTime.wSecond) /
      static_cast<double>(kSecondsPerDay);
  // Before 1899-12-30 the day counts down but the time of day still counts up.
  *variantTime = days >= 0 ? days + fraction : days - fraction;
  return true;
}

bool VariantTimeToSystemTime(double variantTime, SystemTime* systemTime) {
  // Days of 0100-01-01 and of 10000-01-01.
  static const double kFirst = static_cast<double>(DaysFromCivil(100, 1, 1) + kDays1899To1970);
  static const double kEnd = static_cast<double>(DaysFromCivil(10000, 1, 1) + kDays1899To1970);
  if (systemTime == nullptr || !std::isfinite(variantTime) || variantTime <= kFirst - 1.0 ||
      variantTime >= kEnd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const double wholeDays = std::trunc(variantTime);
  auto days = static_cast<std::int64_t>(wholeDays);
  auto seconds = static_cast<std::int64_t>(
      std::llround(std::fabs(variantTime - wholeDays) * static_cast<double>(kSecondsPerDay)));
  if (seconds >= kSecondsPerDay) {
    // Rounded up to the next midnight (for a negative day too: -1.99999 is midnight of
    // day 0).
    ++days;
    seconds = 0;
  }
  const SystemTime t = MakeSystemTime(days - kDays1899To1970, seconds * 1000);
  if (t.wYear > 9999 || t.wYear < 100) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *systemTime = t;
  return true;
}

std::uint32_t GetTimeZoneInformation(TimeZoneInformation* info) {
  const std::shared_ptr<const icu::TimeZone> zone = DeviceZone();
  if (info == nullptr || !zone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  std::int64_t rest = 0;
  const FileTime nowFileTime = GetSystemTimeAsFileTime();
  const double now = ToUDate(nowFileTime, &rest);
  SystemTime nowTime;
  if (!FileTimeToSystemTime(nowFileTime, &nowTime)) return TIME_ZONE_ID_INVALID;
  const int year = nowTime.wYear;

  UErrorCode status = U_ZERO_ERROR;
  std::int32_t rawOffset = 0;
  std::int32_t dstOffset = 0;
  zone->getOffset(now, false, rawOffset, dstOffset, status);
  if (U_FAILURE(status)) {
    SetLastError(ERROR_INVALID_PARAMETER, "the device's time zone cannot be read");
    return TIME_ZONE_ID_INVALID;
  }

  TimeZoneInformation result;
  result.StandardName = DisplayName(*zone, false);
  result.DaylightName = DisplayName(*zone, true);

  const icu::AnnualTimeZoneRule* stdRule = nullptr;
  const icu::AnnualTimeZoneRule* dstRule = nullptr;
  std::unique_ptr<icu::InitialTimeZoneRule> nearInitial;
  std::unique_ptr<icu::AnnualTimeZoneRule> nearStd;
  std::unique_ptr<icu::AnnualTimeZoneRule> nearDst;
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get());
  if (basic != nullptr && !FinalRules(*basic, year, &stdRule, &dstRule)) {
    // Not yet under the zone's final rules (a device clock in the past): the rules of
    // the transitions around now, as ICU derives them from those transitions.
    icu::InitialTimeZoneRule* initial = nullptr;
    icu::AnnualTimeZoneRule* standard = nullptr;
    icu::AnnualTimeZoneRule* dst = nullptr;
    status = U_ZERO_ERROR;
    basic->getSimpleRulesNear(now, initial, standard, dst, status);
    nearInitial.reset(initial);
    nearStd.reset(standard);
    nearDst.reset(dst);
    if (U_SUCCESS(status) && standard != nullptr && dst != nullptr) {
      stdRule = standard;
      dstRule = dst;
    }
  }

  if (stdRule == nullptr || dstRule == nullptr) {
    // No daylight time: the offset in force now is the whole bias.
    result.Bias = -(rawOffset + dstOffset) / 60'000;
    *info = std::move(result);
    return TIME_ZONE_ID_UNKNOWN;
  }

  result.Bias = -stdRule->getRawOffset() / 60'000;
  result.StandardBias = -stdRule->getDSTSavings() / 60'000;
  result.DaylightBias =
      -(dstRule->getRawOffset() + dstRule->getDSTSavings() - stdRule->getRawOffset()) / 60'000;
  // Daylight time begins during standard time and ends during daylight time.
  result.DaylightDate = ToSystemTimeRule(
      ToDayInMonth(*dstRule->getRule(), WallMillisBefore(*dstRule->getRule(), *stdRule), year));
  result.StandardDate = ToSystemTimeRule(
      ToDayInMonth(*stdRule->getRule(), WallMillisBefore(*stdRule->getRule(), *dstRule), year));
  *info = std::move(result);
  return dstOffset != 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

bool FileTimeToLocalFileTime(FileTime utc, FileTime* local) {
  const std::shared_ptr<const icu::TimeZone> zone = DeviceZone();
  std::int64_t rest = 0;
  const double instant = ToUDate(utc, &rest);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t rawOffset = 0;
  std::int32_t dstOffset = 0;
  if (local != nullptr && zone) zone->getOffset(instant, false, rawOffset, dstOffset, status);
  FileTime result;
  if (local == nullptr || !zone || U_FAILURE(status) ||
      !ShiftFileTime(utc, rawOffset + dstOffset, &result)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *local = result;
  return true;
}

bool LocalFileTimeToFileTime(FileTime local, FileTime* utc) {
  const std::shared_ptr<const icu::TimeZone> zone = DeviceZone();
  std::int64_t rest = 0;
  const double wall = ToUDate(local, &rest);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t rawOffset = 0;
  std::int32_t dstOffset = 0;
  if (utc != nullptr && zone) {
    if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone.get())) {
      // Skipped hour: the offset before the change (standard time); repeated hour: the
      // offset before the change too (daylight time, the first of the two).
      basic->getOffsetFromLocal(wall, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, rawOffset,
                                dstOffset, status);
    } else {
      zone->getOffset(wall, true, rawOffset, dstOffset, status);
    }
  }
  FileTime result;
  if (utc == nullptr || !zone || U_FAILURE(status) ||
      !ShiftFileTime(local, -(std::int64_t{rawOffset} + dstOffset), &result)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *utc = result;
  return true;
}

std::u16string DeviceTimeZoneId() {
  const std::shared_ptr<const icu::TimeZone> zone = DeviceZone();
  if (!zone) return u"Etc/Unknown";
  icu::UnicodeString id;
  zone->getID(id);
  return std::u16string(id.getBuffer(), static_cast<std::size_t>(id.length()));
}

bool SetDeviceTimeZone(std::u16string_view zoneId) {
  const icu::UnicodeString id(false, zoneId.data(), static_cast<std::int32_t>(zoneId.size()));
  std::shared_ptr<const icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  // ICU answers an unknown name with the unknown zone; only that name itself may ask
  // for it (so that a test can put back a host whose zone is not known).
  icu::UnicodeString found;
  icu::UnicodeString unknown;
  if (!zone || (zone->getID(found) == icu::TimeZone::getUnknown().getID(unknown) &&
                zoneId != u"Etc/Unknown")) {
    SetLastError(ERROR_INVALID_PARAMETER, "unknown time zone " + ToUtf8(zoneId));
    return false;
  }
  ZoneState& state = Zone();
  std::lock_guard lock(state.mutex);
  state.zone = zone;
  icu::TimeZone::setDefault(*zone);
  // The C library's local time follows too, for anything that prints host times.
  ::setenv("TZ", ToUtf8(zoneId).c_str(), 1);
  ::tzset();
  return true;
}

}  // namespace qv::platform
