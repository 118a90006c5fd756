// One row of Find's result list, and what the search engine keeps of a matching record.
#pragma once

#include <cstdint>
#include <string>

#include "common/platform/object_store/object_store.h"

namespace qv::find {

// Hit kinds: the image shown beside the row and the kind of item it opens.
inline constexpr std::int32_t kHitAlarmNote = 0;
inline constexpr std::int32_t kHitAppointment = 1;
inline constexpr std::int32_t kHitContact = 2;
inline constexpr std::int32_t kHitTask = 3;
inline constexpr std::int32_t kHitAllDayAppointment = 4;
inline constexpr std::int32_t kHitMessage = -1;

// The variant date that means "no date" (1 January 4501); contact hits carry it.
inline constexpr double kNoDateVariant = 949998.0;

struct FindHit {
  platform::Oid oid = platform::kNoOid;  // kNoOid in a message row
  std::int32_t kind = kHitMessage;
  std::uint32_t ref = 0;  // an alarm note's number
  double date = 0.0;      // local variant date, see the hit builders
  std::u16string title;
  std::u16string left;   // second line, left: the kind label
  std::u16string right;  // second line, right: a date, a date and time or a contact text
};

// Where a record matched.
inline constexpr std::uint32_t MATCH_TEXT = 1;
inline constexpr std::uint32_t MATCH_CATEGORY = 2;
inline constexpr std::uint32_t MATCH_NOTES = 4;
inline constexpr std::uint32_t MATCH_EXCEPTION = 8;

struct MatchResult {
  platform::Oid oid = platform::kNoOid;
  std::uint32_t where = 0;
  std::int16_t recurring = 0;  // non-zero for a recurring appointment
};

}  // namespace qv::find
