// The device's time zone with its daylight-saving rules, and the offset between the
// zone an appointment was made in and the device's zone.
//
// Both objects read the platform's zone once, when they are initialised, and cache the
// transition moments of the last year asked for.
//
// Threading:
//  1. A DeviceZone or ZoneOffset is made by its user for one task and used on one thread
//     at a time: the conversions update its cache.
//  2. Any number of them may be used on different threads at once; the platform's zone
//     is only read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/datetime/calendar.h"
#include "common/datetime/minute_time.h"

namespace qv::datetime {

// One moment of any given year: the day NthDayOfMonth(year, month, instance, dayMask) at
// hour:minute.
struct TransitionRule {
  int month = 0;     // 1-12
  int instance = 0;  // 1-4, 5 for the last
  DayMask dayMask = 0;
  int hour = 0;
  int minute = 0;
};

// The rule's moment in `year` as a MinuteTime of wall time.
MinuteTime TransitionMoment(const TransitionRule& rule, int year);

struct DeviceZone {
  // Minutes; local = UTC - bias, minus daylightBias while daylight time is in force.
  std::int32_t bias = 0;
  std::int32_t standardBias = 0;
  std::int32_t daylightBias = 0;
  bool hasDaylight = false;
  TransitionRule standardRule;  // back to standard time, in daylight wall time
  TransitionRule daylightRule;  // on to daylight time, in standard wall time
  // Fixed rules that correct the UTC limits below (see UtcToLocalVariant).
  TransitionRule octoberReference;
  TransitionRule marchReference;

  // The transition moments of `year` (wall time), 0 for none computed yet.
  int year = 0;
  MinuteTime octoberReferenceMoment = 0;
  MinuteTime marchReferenceMoment = 0;
  MinuteTime standardMoment = 0;
  MinuteTime daylightMoment = 0;
  // The UTC limits of daylight time in `year` (in minutes, as MinuteTime).
  std::int64_t daylightStart = 0;
  std::int64_t daylightEnd = 0;
  // Daylight time spans the year's end.
  bool southern = false;
};

// Reads the device's zone. False, leaving the zone unusable, when the platform has no
// zone information; a zone without daylight time is usable with its bias alone.
bool InitDeviceZone(DeviceZone& zone);
// Computes the transition moments of `year` unless they are the cached ones.
void UpdateTransitions(DeviceZone& zone, int year);
// The local time of a UTC file time as a variant date (to the minute).
double UtcToLocalVariant(DeviceZone& zone, FileTime utc);

// The stored zone record of an appointment: 48 bytes, of which the first 44 are read.
inline constexpr std::size_t kStoredZoneRecordSize = 48;
inline constexpr std::size_t kStoredZoneRecordReadSize = 44;

// One side of a ZoneOffset: a zone's daylight rules and their moments in `year`.
struct ZoneSide {
  bool hasDaylight = false;
  std::int32_t daylightBias = 0;
  TransitionRule standardRule;
  TransitionRule daylightRule;
  int year = 0;
  MinuteTime standardMoment = 0;
  MinuteTime daylightMoment = 0;
  bool southern = false;
};

struct ZoneOffset {
  ZoneSide item;
  ZoneSide device;
  std::int32_t biasDifference = 0;  // item bias - device bias
};

// Reads the item's zone from its stored record and the device's zone from the platform.
// False when the record is shorter than 44 bytes or the platform has no zone
// information. A day of week above 6 in the record is read as Sunday and written back
// as 0, so `record` must be writable.
bool InitZoneOffset(ZoneOffset& offset, std::uint8_t* record, std::size_t length);
// Minutes to add to a time of the item's zone to get the device zone's time at `m`.
std::int32_t ZoneOffsetAt(ZoneOffset& offset, MinuteTime m);

}  // namespace qv::datetime
