// Writes the recurrence blob of a recurring appointment, field by field, in the layout
// ReadRecurrence walks (recurrence.h): little-endian, the pattern type at offset 6, the
// 0, 4 or 8 bytes of pattern fields of types 0, 1-2 and 3, then the deleted count and
// dates, the modified count and dates, the pattern's start and end dates, two version
// words, the start and end time offsets, the exception count and the exceptions.
//
// A blob without deleted occurrences ends after the end time offset, as stored ones do,
// unless modified occurrences or exceptions were added: those are then written all the
// same (the reader ignores them), so that tests of the reader can build such blobs.
//
// Threading: a RecurrenceWriter is a plain value; use each on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::datetime {

// One exception. Each field that is set gets its override flag (recurrence.h) and is
// written in flag order. Times are MinuteTime of the appointment's wall time.
struct RecurrenceException {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t originalStart = 0;
  std::optional<std::u16string> subject;           // kOverrideSubject
  std::optional<std::uint32_t> field0002;          // kOverride0002
  std::optional<std::uint32_t> field0004;          // kOverride0004
  std::optional<std::uint32_t> field0008;          // kOverride0008
  std::optional<std::u16string> location;          // kOverrideLocation
  std::optional<std::uint32_t> field0020;          // kOverride0020
  std::optional<std::uint32_t> allDay;             // kOverrideAllDay (1: all day)
  std::optional<std::vector<std::uint8_t>> notes;  // kOverrideNotes
  // Further flag bits, written into the flags word only (bits that carry no field).
  std::uint16_t extraFlags = 0;

  // The flags word as written.
  std::uint16_t Flags() const;
};

class RecurrenceWriter {
 public:
  // Types 0 to 3 have their pattern fields; any other type gets none.
  explicit RecurrenceWriter(std::uint32_t patternType = 0);

  // The pattern fields before the deleted count (4 bytes for types 1 and 2, 8 for type 3;
  // `second` is written for type 3 only).
  RecurrenceWriter& PatternFields(std::uint32_t first, std::uint32_t second = 0);
  RecurrenceWriter& Deleted(std::uint32_t date);
  RecurrenceWriter& Modified(std::uint32_t date);
  // Bits written into the upper half of the modified count (the reader uses the low 16).
  RecurrenceWriter& ModifiedCountHighBits(std::uint16_t bits);
  RecurrenceWriter& PatternRange(std::uint32_t startDate, std::uint32_t endDate);
  RecurrenceWriter& Versions(std::uint32_t first, std::uint32_t second);
  RecurrenceWriter& Times(std::uint32_t startTimeOffset, std::uint32_t endTimeOffset);
  RecurrenceWriter& Exception(RecurrenceException exception);

  // The blob. A subject or location longer than its 16-bit counts can say is cut to fit.
  std::vector<std::uint8_t> Build() const;

  // Where the deleted count sits for this pattern type.
  std::size_t DeletedCountOffset() const;

 private:
  std::uint32_t patternType_;
  std::uint32_t patternFields_[2] = {0, 0};
  std::vector<std::uint32_t> deleted_;
  std::vector<std::uint32_t> modified_;
  std::uint16_t modifiedHighBits_ = 0;
  std::uint32_t startDate_ = 0;
  std::uint32_t endDate_ = 0;
  std::uint32_t versions_[2] = {0, 0};
  std::uint32_t startTimeOffset_ = 0;
  std::uint32_t endTimeOffset_ = 0;
  std::vector<RecurrenceException> exceptions_;
};

}  // namespace qv::datetime
