/*
 * Turns a StoredZone into the 48-byte little-endian record that InitZoneOffset reads, and fills a
 * StoredZone from the platform's zone information. Chained, StoredZoneOf and WriteStoredZoneRecord
 * give a record of the device's own zone.
 */
#include "common/datetime/zone_record_writer.h"

#include "common/datetime/time_zone.h"

namespace qv::datetime {

namespace {

void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutS32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  // The unsigned copy keeps the two's complement bits: -60 is stored as C4 FF FF FF.
  const auto bits = static_cast<std::uint32_t>(value);
  PutU16(bytes, at, static_cast<std::uint16_t>(bits));
  PutU16(bytes, at + 2, static_cast<std::uint16_t>(bits >> 16));
}

// The year at `at` stays 0: the date is a yearly rule.
void PutDate(std::vector<std::uint8_t>& bytes, std::size_t at, const StoredZoneDate& date) {
  PutU16(bytes, at + 2, date.month);
  PutU16(bytes, at + 4, date.dayOfWeek);
  PutU16(bytes, at + 6, date.instance);
  PutU16(bytes, at + 8, date.hour);
  PutU16(bytes, at + 10, date.minute);
  PutU16(bytes, at + 12, date.second);
  PutU16(bytes, at + 14, date.milliseconds);
}

StoredZoneDate DateOf(const platform::SystemTime& date) {
  // In a transition rule wDay holds the instance of the weekday, not a day of the month.
  return {date.wMonth,  date.wDayOfWeek, date.wDay,         date.wHour,
          date.wMinute, date.wSecond,    date.wMilliseconds};
}

}  // namespace

std::vector<std::uint8_t> WriteStoredZoneRecord(const StoredZone& zone) {
  std::vector<std::uint8_t> bytes(kStoredZoneRecordSize, 0);
  PutS32(bytes, 0, zone.bias);
  PutS32(bytes, 4, zone.standardBias);
  PutS32(bytes, 8, zone.daylightBias);
  // Each date begins with its year, so the months land at 16 and 34, where InitZoneOffset looks
  // for them.
  PutDate(bytes, 14, zone.standardDate);
  PutDate(bytes, 32, zone.daylightDate);
  return bytes;
}

StoredZone StoredZoneOf(const platform::TimeZoneInformation& info) {
  return {info.Bias, info.StandardBias, info.DaylightBias, DateOf(info.StandardDate),
          DateOf(info.DaylightDate)};
}

}  // namespace qv::datetime
