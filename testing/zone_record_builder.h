// The stored zone record writer under the names the tests have long used; the writer
// itself lives in common/datetime/zone_record_writer.h.
#pragma once

#include <cstdint>
#include <vector>

#include "common/datetime/time_zone.h"
#include "common/datetime/zone_record_writer.h"

namespace qv::testing {

using StoredZoneDate = datetime::StoredZoneDate;
using StoredZone = datetime::StoredZone;
using datetime::StoredZoneOf;

inline constexpr std::size_t kStoredZoneRecordBytes = datetime::kStoredZoneRecordSize;

inline std::vector<std::uint8_t> BuildStoredZoneRecord(const StoredZone& zone) {
  return datetime::WriteStoredZoneRecord(zone);
}

}  // namespace qv::testing
