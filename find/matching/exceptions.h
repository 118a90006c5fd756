// Searching the exceptions of a recurring appointment: each exception may carry its own
// subject, location, notes and all-day flag.
//
// Rules kept on purpose:
//  1. An exception without its own all-day field is as all-day as its series.
//  2. An all-day exception shows its stored start as it stands: it is a local date, like
//     the series' own all-day start. A timed one is moved from the appointment's zone to
//     the device's; without a usable zone it, too, shows its stored start.
//  3. An exception's subject and location end at their first NUL unit, like every other
//     text of a record: what follows neither matches nor reaches a hit's title.
//
// Threading: an ExceptionMatcher lives for one walk on one search worker.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "common/datetime/recurrence.h"
#include "common/datetime/time_zone.h"
#include "find/matching/match.h"

namespace qv::find {

// The recurrence walker's callbacks for the search. In match mode the walk stops at the
// first exception that matches; in show mode every matching exception becomes a hit.
class ExceptionMatcher : public datetime::RecurrenceVisitor {
 public:
  enum class Mode { Match, Show };

  ExceptionMatcher(const WorkerContext& ctx, Mode mode, std::u16string_view search)
      : ctx_(ctx), mode_(mode), search_(search) {}

  // What show mode needs besides the search: the appointment, whether the series is
  // all-day, and its time zone (null when it cannot be converted).
  void SetAppointment(platform::Oid oid, std::u16string_view subject, bool seriesAllDay,
                      datetime::ZoneOffset* zone, std::vector<FindHit>* hits) {
    oid_ = oid;
    subject_ = subject;
    seriesAllDay_ = seriesAllDay;
    zone_ = zone;
    hits_ = hits;
  }

  bool matched() const { return walkMatched_; }
  bool anyHit() const { return anyHit_; }

  int OnPattern(datetime::MinuteTime, std::uint32_t, datetime::MinuteTime, std::uint32_t) override {
    return datetime::kVisitGoOn;
  }
  int OnExceptionBegin() override;
  int OnExceptionTimes(datetime::MinuteTime start, datetime::MinuteTime end) override;
  int OnExceptionField(std::span<const std::uint8_t> bytes, std::uint16_t flag) override;
  int OnExceptionEnd() override;

 private:
  const WorkerContext& ctx_;
  Mode mode_;
  std::u16string_view search_;
  // The exception being walked.
  bool matched_ = false;
  bool ownSubject_ = false;
  std::u16string exceptionSubject_;
  bool allDay_ = false;
  datetime::MinuteTime storedStart_ = 0;
  datetime::MinuteTime localStart_ = 0;
  // The whole walk.
  bool walkMatched_ = false;
  bool anyHit_ = false;
  platform::Oid oid_ = platform::kNoOid;
  std::u16string_view subject_;
  bool seriesAllDay_ = false;
  datetime::ZoneOffset* zone_ = nullptr;
  std::vector<FindHit>* hits_ = nullptr;
};

// Match mode over a recurrence pattern: true when one of its exceptions matches.
bool ExceptionsMatch(const WorkerContext& ctx, std::span<const std::uint8_t> pattern,
                     std::u16string_view search);

}  // namespace qv::find
