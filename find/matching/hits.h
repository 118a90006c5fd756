// Turning a matching record into the rows of Find's result list.
//
// Threading: runs on the search workers, each with its own handle and context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime/minute_time.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/time.h"
#include "find/matching/find_hit.h"
#include "find/matching/match.h"

namespace qv::find {

// Resource numbers of the kind labels.
inline constexpr std::uint32_t kLabelAlarmNote = 63654;
inline constexpr std::uint32_t kLabelAppointment = 63656;
inline constexpr std::uint32_t kLabelContact = 63658;
inline constexpr std::uint32_t kLabelTask = 63660;
inline constexpr std::uint32_t kLabelAllDay = 63661;

// Texts of the second line: the user's short date, and the short date, two blanks and
// the time without seconds.
std::u16string HitDateText(const platform::SystemTime& time);
std::u16string HitDateTimeText(const platform::SystemTime& time);

// An appointment row (the appointment itself or one of its exceptions) at a local time.
FindHit MakeAppointmentHit(platform::Oid oid, std::u16string title, datetime::MinuteTime localStart,
                           bool allDay);

// The hit of an alarm note: its alarm time as the title; none without a note number.
std::optional<FindHit> AlarmNoteHit(const WorkerContext& ctx, std::u16string_view kindLabel,
                                    platform::DbHandle& handle, platform::Oid database,
                                    const MatchResult& match);
// The hit of a contact (kind kHitContact) or a task (kHitTask); none without a title.
std::optional<FindHit> ContactOrTaskHit(const WorkerContext& ctx, std::int32_t kind,
                                        std::u16string_view kindLabel, platform::DbHandle& handle,
                                        platform::Oid database, const MatchResult& match);
// The hits of an appointment: one at its own start when its text, categories or notes
// matched, and one per matching exception; none when it has no subject.
std::vector<FindHit> AppointmentHits(const WorkerContext& ctx, std::u16string_view search,
                                     platform::DbHandle& handle, platform::Oid database,
                                     const MatchResult& match);

}  // namespace qv::find
