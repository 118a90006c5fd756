// Reader of the recurrence blob of a recurring appointment: its pattern range and its
// exceptions, reported to a caller's visitor.
//
// Layout (little-endian, offsets from the blob's start): the pattern type at 6; the
// count of deleted occurrences D at 34 (type 0), 38 (types 1 and 2) or 42 (type 3),
// then D dates; the count of modified occurrences M (low 16 bits used) and M dates; the
// pattern's start and end dates; two version words; the start and end time offsets;
// the exception count E (u16) and E exceptions. An exception is start, end, start
// before the change, override flags (u16), then the fields whose flag is set, in flag
// order. A blob without deleted occurrences ends at its end time offset: it has no
// modified occurrences and no exceptions.
//
// Threading: ReadRecurrence may run on several threads at once, each with its own
// visitor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/datetime/minute_time.h"

namespace qv::datetime {

// Pattern types of the blob.
inline constexpr std::uint32_t kPatternDaily = 0;
inline constexpr std::uint32_t kPatternWeekly = 1;
inline constexpr std::uint32_t kPatternMonthly = 2;
inline constexpr std::uint32_t kPatternMonthNth = 3;

// Override flags of an exception, in the order their fields are stored.
inline constexpr std::uint16_t kOverrideSubject = 0x0001;   // u16, u16 length L, L UTF-16 units
inline constexpr std::uint16_t kOverride0002 = 0x0002;      // 4 bytes, never reported
inline constexpr std::uint16_t kOverride0004 = 0x0004;      // 4 bytes
inline constexpr std::uint16_t kOverride0008 = 0x0008;      // 4 bytes
inline constexpr std::uint16_t kOverrideLocation = 0x0010;  // as the subject
inline constexpr std::uint16_t kOverride0020 = 0x0020;      // 4 bytes
inline constexpr std::uint16_t kOverrideAllDay = 0x0080;    // 4 bytes, 1 for all day
inline constexpr std::uint16_t kOverrideNotes = 0x0100;     // u32 byte count N, N bytes

// Answers of the exception callbacks.
inline constexpr int kVisitGoOn = 0;
inline constexpr int kVisitSkip = 1;
inline constexpr int kVisitStop = 2;

// Receives what ReadRecurrence finds. Every callback goes on by default.
class RecurrenceVisitor {
 public:
  virtual ~RecurrenceVisitor() = default;

  // Non-zero stops the walk.
  virtual int OnPattern(MinuteTime startDate, std::uint32_t startTimeOffset, MinuteTime endDate,
                        std::uint32_t endTimeOffset);
  // kVisitGoOn; kVisitSkip walks this exception without reporting its times or fields
  // (OnExceptionEnd still comes); kVisitStop stops.
  virtual int OnExceptionBegin();
  // kVisitGoOn; kVisitSkip reports none of this exception's fields; kVisitStop stops.
  virtual int OnExceptionTimes(MinuteTime start, MinuteTime end);
  // One present field with its bytes: the subject's and the location's UTF-16 units
  // (2 bytes each, no terminator), the four bytes of a four-byte field, the notes' bytes.
  // kVisitGoOn; kVisitSkip reports no more fields of this exception; kVisitStop stops.
  virtual int OnExceptionField(std::span<const std::uint8_t> bytes, std::uint16_t flag);
  // 1 or 2 stop, anything else goes on.
  virtual int OnExceptionEnd();
};

enum class RecurrenceRead {
  kWalked = 0,     // walked to the end, or stopped by the visitor
  kNoBlob = 1,     // null or empty
  kMalformed = 2,  // a field runs past the end; some of it may have been reported
};

// Walks the blob and reports to `visitor`. Nothing outside blob[0, length) is read. An
// answer other than the ones above goes on (as kVisitGoOn). A pattern type other than
// 0 to 3 is walked as having nothing to report.
RecurrenceRead ReadRecurrence(const std::uint8_t* blob, std::size_t length,
                              RecurrenceVisitor& visitor);

}  // namespace qv::datetime
