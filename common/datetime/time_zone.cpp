#include "common/datetime/time_zone.h"

#include <algorithm>

namespace qv::datetime {

namespace {

// Offsets in the stored zone record.
constexpr std::size_t kRecordBias = 0;
constexpr std::size_t kRecordDaylightBias = 8;
constexpr std::size_t kRecordStandardDate = 16;
constexpr std::size_t kRecordDaylightDate = 34;
// Inside a date: month, day of week, instance, hour, minute (u16 each).
constexpr std::size_t kDateMonth = 0;
constexpr std::size_t kDateDayOfWeek = 2;
constexpr std::size_t kDateInstance = 4;
constexpr std::size_t kDateHour = 6;
constexpr std::size_t kDateMinute = 8;

const int kJulianDay1601 = JulianDay(1601, 1, 1);

std::uint16_t ReadU16(const std::uint8_t* bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::int32_t ReadS32(const std::uint8_t* bytes, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[at]) |
                                   static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// A day of week above 6 is read as Sunday.
int ValidDayOfWeek(int dayOfWeek) {
  return dayOfWeek > 6 ? 0 : dayOfWeek;
}

TransitionRule RuleOfDate(const SystemTime& date) {
  return {date.wMonth, date.wDay, DayMaskOf(ValidDayOfWeek(date.wDayOfWeek)), date.wHour,
          date.wMinute};
}

TransitionRule RuleOfRecord(std::uint8_t* record, std::size_t date) {
  if (ReadU16(record, date + kDateDayOfWeek) > 6) {
    record[date + kDateDayOfWeek] = 0;
    record[date + kDateDayOfWeek + 1] = 0;
  }
  return {ReadU16(record, date + kDateMonth), ReadU16(record, date + kDateInstance),
          DayMaskOf(ReadU16(record, date + kDateDayOfWeek)), ReadU16(record, date + kDateHour),
          ReadU16(record, date + kDateMinute)};
}

int YearOf(MinuteTime m) {
  return MinutesToSystemTime(m).wYear;
}

// A side is southern from the first year in which its standard moment comes before its
// daylight moment.
bool InDaylightTime(ZoneSide& side, MinuteTime m) {
  if (!side.hasDaylight) return false;
  if (const int year = YearOf(m); year != side.year) {
    side.standardMoment = TransitionMoment(side.standardRule, year);
    side.daylightMoment = TransitionMoment(side.daylightRule, year);
    if (side.standardMoment < side.daylightMoment) side.southern = true;
    side.year = year;
  }
  if (side.southern) return m < side.standardMoment || m >= side.daylightMoment;
  return side.daylightMoment <= m && m < side.standardMoment;
}

}  // namespace

MinuteTime TransitionMoment(const TransitionRule& rule, int year) {
  // Rules come from stored records too: out-of-range fields still give a moment.
  const int month = std::clamp(rule.month, 1, 12);
  const int day = NthDayOfMonth(year, month, rule.instance, rule.dayMask);
  const std::int64_t minutes =
      std::int64_t{JulianDay(year, month, day) - kJulianDay1601} * kMinutesPerDay + rule.hour * 60 +
      rule.minute;
  return static_cast<MinuteTime>(std::max<std::int64_t>(minutes, 0));
}

bool InitDeviceZone(DeviceZone& zone) {
  zone.octoberReference = {10, 5, kSundayMask, 2, 0};
  zone.marchReference = {3, 5, kSundayMask, 1, 0};
  zone.southern = false;
  zone.year = 0;

  platform::TimeZoneInformation info;
  if (platform::GetTimeZoneInformation(&info) == platform::TIME_ZONE_ID_INVALID) return false;
  zone.bias = info.Bias;
  zone.standardBias = info.StandardBias;
  zone.daylightBias = info.DaylightBias;
  zone.hasDaylight = info.StandardDate.wMonth != 0 || info.DaylightDate.wMonth != 0;
  if (zone.hasDaylight) {
    zone.standardRule = RuleOfDate(info.StandardDate);
    zone.daylightRule = RuleOfDate(info.DaylightDate);
  }
  return true;
}

void UpdateTransitions(DeviceZone& zone, int year) {
  if (year == zone.year) return;
  zone.octoberReferenceMoment = TransitionMoment(zone.octoberReference, year);
  zone.marchReferenceMoment = TransitionMoment(zone.marchReference, year);
  zone.standardMoment = TransitionMoment(zone.standardRule, year);
  zone.daylightMoment = TransitionMoment(zone.daylightRule, year);

  // The UTC limits of daylight time: the daylight date is a standard wall time, turned
  // into UTC with the bias; the standard date is a daylight wall time, turned into UTC
  // with the bias and the daylight bias. (Adjusting them by the fixed October and March
  // references instead put the limits an hour or two after the civil changes in most
  // zones, so that times near a change were shown an hour off.)
  const std::int64_t s = zone.standardMoment;
  const std::int64_t l = zone.daylightMoment;
  const std::int64_t b = zone.bias;
  const std::int64_t db = zone.daylightBias;
  zone.southern = l > s;  // daylight time spans the year's end
  zone.daylightStart = l + b;
  zone.daylightEnd = s + b + db;
  zone.year = year;
}

double UtcToLocalVariant(DeviceZone& zone, FileTime utc) {
  const MinuteTime u = FileTimeToMinutes(utc);
  bool daylight = false;
  if (zone.hasDaylight) {
    UpdateTransitions(zone, YearOf(u));
    if (zone.southern) {
      daylight = u < zone.daylightEnd || u >= zone.daylightStart;
    } else {
      daylight = zone.daylightStart <= u && u < zone.daylightEnd;
    }
  }
  const std::int64_t local = std::int64_t{u} - zone.bias - (daylight ? zone.daylightBias : 0);
  return MinutesToVariant(static_cast<MinuteTime>(std::max<std::int64_t>(local, 0)));
}

bool InitZoneOffset(ZoneOffset& offset, std::uint8_t* record, std::size_t length) {
  if (record == nullptr || length < kStoredZoneRecordReadSize) return false;

  ZoneSide item;
  if (ReadU16(record, kRecordStandardDate + kDateMonth) != 0 ||
      ReadU16(record, kRecordDaylightDate + kDateMonth) != 0) {
    item.hasDaylight = true;
    item.daylightBias = ReadS32(record, kRecordDaylightBias);
    item.standardRule = RuleOfRecord(record, kRecordStandardDate);
    item.daylightRule = RuleOfRecord(record, kRecordDaylightDate);
  }

  platform::TimeZoneInformation info;
  if (platform::GetTimeZoneInformation(&info) == platform::TIME_ZONE_ID_INVALID) return false;
  ZoneSide device;
  if (info.StandardDate.wMonth != 0 || info.DaylightDate.wMonth != 0) {
    device.hasDaylight = true;
    device.daylightBias = info.DaylightBias;
    device.standardRule = RuleOfDate(info.StandardDate);
    device.daylightRule = RuleOfDate(info.DaylightDate);
  }

  offset.item = item;
  offset.device = device;
  offset.biasDifference = ReadS32(record, kRecordBias) - info.Bias;
  return true;
}

std::int32_t ZoneOffsetAt(ZoneOffset& offset, MinuteTime m) {
  const bool itemDaylight = InDaylightTime(offset.item, m);
  const bool deviceDaylight = InDaylightTime(offset.device, m);
  return (itemDaylight ? offset.item.daylightBias : 0) + offset.biasDifference -
         (deviceDaylight ? offset.device.daylightBias : 0);
}

}  // namespace qv::datetime
