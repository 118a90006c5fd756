// Writes the 48-byte time-zone record that an appointment stores (the zone it was made
// in; read by InitZoneOffset, time_zone.h). Little-endian: bias (s32) at 0, standard
// bias (s32) at 4, daylight bias (s32) at 8, the standard date at 14 and the daylight
// date at 32, each a calendar-time shape of eight u16: year (written 0), month, day of
// week, instance (1-4, 5 for the last), hour, minute, second, milliseconds. Bytes 12-13
// and 30-31 are 0.
//
// Threading: plain functions; any thread may call them.
#pragma once

#include <cstdint>
#include <vector>

#include "common/platform/time.h"

namespace qv::datetime {

struct StoredZoneDate {
  std::uint16_t month = 0;  // 0: no transition
  std::uint16_t dayOfWeek = 0;
  std::uint16_t instance = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

struct StoredZone {
  std::int32_t bias = 0;
  std::int32_t standardBias = 0;
  std::int32_t daylightBias = 0;
  StoredZoneDate standardDate;
  StoredZoneDate daylightDate;
};

// Always kStoredZoneRecordSize (time_zone.h) bytes.
std::vector<std::uint8_t> WriteStoredZoneRecord(const StoredZone& zone);

// The record of a zone as the platform describes it (GetTimeZoneInformation), e.g. to
// store the device's own zone in an appointment.
StoredZone StoredZoneOf(const platform::TimeZoneInformation& info);

}  // namespace qv::datetime
