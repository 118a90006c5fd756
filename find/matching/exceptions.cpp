/*
 * Tests the texts of a recurring appointment's exceptions against a search while the recurrence
 * walker reports each exception's beginning, times, fields and end. Match mode stops at the first
 * field that fits, and ExceptionsMatch returns that answer. Show mode walks on, collects title,
 * start and all-day flag, and adds a row to the caller's list when a matching exception ends.
 * SetAppointment must come before a show walk, as it supplies that list.
 */
#include "find/matching/exceptions.h"

#include <cstring>

#include "find/matching/hits.h"

namespace qv::find {

using datetime::kVisitGoOn;
using datetime::kVisitStop;

namespace {

// An exception's texts are counted UTF-16 units without terminator; a NUL among them
// ends the text (rule 3).
std::u16string CopyText(std::span<const std::uint8_t> bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // Units are little-endian: bytes 0x41 0x00 give 'A'. An odd last byte is left out.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == u'\0') break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

// Clears what belongs to one exception, so a match or title cannot carry over to the next;
// walkMatched_ and anyHit_ last for the whole walk.
int ExceptionMatcher::OnExceptionBegin() {
  matched_ = false;
  ownSubject_ = false;
  exceptionSubject_.clear();
  allDay_ = seriesAllDay_;  // rule 1
  storedStart_ = 0;
  localStart_ = 0;
  return kVisitGoOn;
}

int ExceptionMatcher::OnExceptionTimes(datetime::MinuteTime start, datetime::MinuteTime) {
  if (mode_ == Mode::Show) {
    storedStart_ = start;
    // The offset is added in 64 bits and may be negative: 600 with an offset of -60 gives 540.
    localStart_ = zone_ == nullptr
                      ? start
                      : static_cast<datetime::MinuteTime>(static_cast<std::int64_t>(start) +
                                                          datetime::ZoneOffsetAt(*zone_, start));
  }
  return kVisitGoOn;
}

int ExceptionMatcher::OnExceptionField(std::span<const std::uint8_t> bytes, std::uint16_t flag) {
  if (ctx_.Cancelled()) return kVisitStop;
  const auto& options = ctx_.options;
  switch (flag) {
    case datetime::kOverrideSubject:
      if (options.textSearch()) {
        auto subject = CopyText(bytes);
        matched_ = TextTest(subject, search_, options.searchCase);
        if (mode_ == Mode::Show && matched_) {
          ownSubject_ = true;
          exceptionSubject_ = std::move(subject);
        }
      }
      break;
    case datetime::kOverrideLocation:
      // Tested only while nothing has matched, so a miss here cannot undo a match in the subject.
      if (!matched_ && options.textSearch()) {
        matched_ = TextTest(CopyText(bytes), search_, options.searchCase);
      }
      break;
    case datetime::kOverrideNotes:
      if (!matched_ && options.notesSearch()) {
        matched_ = NotesTest(bytes, search_, options.searchCase);
      }
      break;
    case datetime::kOverrideAllDay:
      // A field shorter than four bytes leaves the series' flag in place; a full one decides
      // alone, and only the value 1 means all-day.
      if (mode_ == Mode::Show && bytes.size() >= 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data(), 4);
        allDay_ = value == 1;
      }
      return kVisitGoOn;
    default:
      return kVisitGoOn;
  }
  if (mode_ == Mode::Match && matched_) {
    walkMatched_ = true;
    return kVisitStop;
  }
  return kVisitGoOn;
}

int ExceptionMatcher::OnExceptionEnd() {
  if (ctx_.Cancelled()) return kVisitStop;
  if (mode_ == Mode::Show && matched_ && hits_ != nullptr) {
    // The all-day field may follow the times, so the start is chosen only now (rule 2).
    hits_->push_back(MakeAppointmentHit(oid_,
                                        ownSubject_ ? exceptionSubject_ : std::u16string(subject_),
                                        allDay_ ? storedStart_ : localStart_, allDay_));
    anyHit_ = true;
  }
  return kVisitGoOn;
}

bool ExceptionsMatch(const WorkerContext& ctx, std::span<const std::uint8_t> pattern,
                     std::u16string_view search) {
  ExceptionMatcher matcher(ctx, ExceptionMatcher::Mode::Match, search);
  datetime::ReadRecurrence(pattern.data(), pattern.size(), matcher);
  return matcher.matched();
}

}  // namespace qv::find
