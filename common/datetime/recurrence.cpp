/*
 * Walks a recurrence blob from front to back and hands its pattern range, then its exceptions one
 * by one, to a visitor. ReadRecurrence picks the position of the deleted count from the pattern
 * type, steps over the two date lists, reports the range and calls WalkException once per counted
 * exception. They share one BlobCursor, whose position is the sole record of where the next field
 * starts, so a field has to be consumed even when the visitor does not want it. A read past the
 * end gives kMalformed, while a stop by the visitor counts as kWalked.
 */
#include "common/datetime/recurrence.h"

namespace qv::datetime {

namespace {

constexpr std::size_t kPatternTypeOffset = 6;

// Reads little-endian fields forward from a position and refuses any that would run
// past the end of the blob, leaving the position where it was.
class BlobCursor {
 public:
  BlobCursor(const std::uint8_t* blob, std::size_t length) : blob_(blob), length_(length) {}

  bool SeekTo(std::size_t position) {
    if (position > length_) return false;
    position_ = position;
    return true;
  }
  bool Take(std::uint64_t count, std::span<const std::uint8_t>* bytes) {
    // position_ never exceeds length_, so the subtraction cannot wrap. Adding count to position_
    // instead could overflow for a huge count. The count is 64 bits wide so that products such as
    // 4 times a 32-bit count arrive whole.
    if (count > length_ - position_) return false;
    *bytes = {blob_ + position_, static_cast<std::size_t>(count)};
    position_ += static_cast<std::size_t>(count);
    return true;
  }
  bool Skip(std::uint64_t count) {
    std::span<const std::uint8_t> bytes;
    return Take(count, &bytes);
  }
  bool ReadU16(std::uint16_t* value) {
    std::span<const std::uint8_t> bytes;
    if (!Take(2, &bytes)) return false;
    *value = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
  }
  // The bytes are widened before shifting, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  bool ReadU32(std::uint32_t* value) {
    std::span<const std::uint8_t> bytes;
    if (!Take(4, &bytes)) return false;
    *value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
             static_cast<std::uint32_t>(bytes[2]) << 16 |
             static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
  }

 private:
  const std::uint8_t* blob_;
  std::size_t length_;
  std::size_t position_ = 0;
};

// Where the count of deleted occurrences sits: after 0, 4 or 8 bytes of fields that
// only the pattern type has.
bool DeletedCountOffset(std::uint32_t patternType, std::size_t* offset) {
  switch (patternType) {
    case kPatternDaily:
      *offset = 34;
      return true;
    case kPatternWeekly:
    case kPatternMonthly:
      *offset = 38;
      return true;
    case kPatternMonthNth:
      *offset = 42;
      return true;
    default:
      return false;
  }
}

// The exception fields in the order they are stored.
constexpr std::uint16_t kOverrideFieldOrder[] = {
    kOverrideSubject,  kOverride0002, kOverride0004,   kOverride0008,
    kOverrideLocation, kOverride0020, kOverrideAllDay, kOverrideNotes,
};

// Consumes one field and hands back its payload without the length prefix: a subject with length 5
// takes 4 + 10 bytes and yields 10. If the payload is cut off, the cursor is left behind the
// prefix, so the caller has to give up the walk on false.
bool TakeField(BlobCursor& cursor, std::uint16_t flag, std::span<const std::uint8_t>* bytes) {
  switch (flag) {
    case kOverrideSubject:
    case kOverrideLocation: {
      std::uint16_t characters = 0;
      return cursor.Skip(2) && cursor.ReadU16(&characters) &&
             cursor.Take(2 * std::uint64_t{characters}, bytes);
    }
    case kOverrideNotes: {
      std::uint32_t byteCount = 0;
      return cursor.ReadU32(&byteCount) && cursor.Take(byteCount, bytes);
    }
    default:
      return cursor.Take(4, bytes);
  }
}

struct PatternRange {
  std::uint32_t startDate = 0;
  std::uint32_t endDate = 0;
  std::uint32_t startTimeOffset = 0;
  std::uint32_t endTimeOffset = 0;
};

// Start and end date, two version words (skipped), start and end time offset.
bool ReadPatternRange(BlobCursor& cursor, PatternRange* range) {
  return cursor.ReadU32(&range->startDate) && cursor.ReadU32(&range->endDate) && cursor.Skip(8) &&
         cursor.ReadU32(&range->startTimeOffset) && cursor.ReadU32(&range->endTimeOffset);
}

// Keeps a stop asked for by the visitor apart from damaged data, because ReadRecurrence turns the
// first into kWalked and the second into kMalformed.
enum class Walk { kGoOn, kStopped, kMalformed };

// One exception; the cursor stands on its start.
Walk WalkException(BlobCursor& cursor, RecurrenceVisitor& visitor) {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint16_t flags = 0;
  if (!cursor.ReadU32(&start) || !cursor.ReadU32(&end) || !cursor.Skip(4) ||
      !cursor.ReadU16(&flags)) {
    return Walk::kMalformed;
  }

  // The whole 14-byte header has been read by now, so an exception cut off inside it is not
  // announced at all.
  const int begin = visitor.OnExceptionBegin();
  if (begin == kVisitStop) return Walk::kStopped;
  bool reportFields = begin != kVisitSkip;
  if (reportFields) {
    const int times = visitor.OnExceptionTimes(start, end);
    if (times == kVisitStop) return Walk::kStopped;
    if (times == kVisitSkip) reportFields = false;
  }

  // Fields are stepped over also when not reported: the next exception starts after them.
  for (const std::uint16_t flag : kOverrideFieldOrder) {
    // Flag bits outside the table, such as 0x0040, are never tested and take up no bytes.
    if ((flags & flag) == 0) continue;
    std::span<const std::uint8_t> bytes;
    if (!TakeField(cursor, flag, &bytes)) return Walk::kMalformed;
    // This check has to follow TakeField, or the next field would be read from the wrong position.
    if (!reportFields || flag == kOverride0002) continue;
    const int answer = visitor.OnExceptionField(bytes, flag);
    if (answer == kVisitStop) return Walk::kStopped;
    if (answer == kVisitSkip) reportFields = false;
  }

  const int endAnswer = visitor.OnExceptionEnd();
  // Here 1 stops the walk, although the same number means kVisitSkip in the other exception
  // callbacks.
  if (endAnswer == 1 || endAnswer == 2) return Walk::kStopped;
  return Walk::kGoOn;
}

}  // namespace

int RecurrenceVisitor::OnPattern(MinuteTime, std::uint32_t, MinuteTime, std::uint32_t) {
  return 0;
}
int RecurrenceVisitor::OnExceptionBegin() {
  return kVisitGoOn;
}
int RecurrenceVisitor::OnExceptionTimes(MinuteTime, MinuteTime) {
  return kVisitGoOn;
}
int RecurrenceVisitor::OnExceptionField(std::span<const std::uint8_t>, std::uint16_t) {
  return kVisitGoOn;
}
int RecurrenceVisitor::OnExceptionEnd() {
  return 0;
}

RecurrenceRead ReadRecurrence(const std::uint8_t* blob, std::size_t length,
                              RecurrenceVisitor& visitor) {
  if (blob == nullptr || length == 0) return RecurrenceRead::kNoBlob;
  // The type occupies bytes 6 to 9, so with 10 bytes present the seek and read below cannot fail.
  if (length < 10) return RecurrenceRead::kMalformed;

  BlobCursor cursor(blob, length);
  std::uint32_t patternType = 0;
  cursor.SeekTo(kPatternTypeOffset);
  cursor.ReadU32(&patternType);
  std::size_t countOffset = 0;
  if (!DeletedCountOffset(patternType, &countOffset)) return RecurrenceRead::kWalked;

  std::uint32_t deletedCount = 0;
  if (!cursor.SeekTo(countOffset) || !cursor.ReadU32(&deletedCount)) {
    return RecurrenceRead::kMalformed;
  }

  PatternRange range;
  if (deletedCount == 0) {
    // No deletions: no modified occurrences and no exceptions; the blob ends with the end
    // time offset, 32 bytes after the count's position.
    if (length - countOffset < 32) return RecurrenceRead::kMalformed;
    // Steps over the deleted count and the modified count, 4 bytes each. The range takes the
    // remaining 24 of the 32 bytes checked above, so its result needs no test.
    cursor.SeekTo(countOffset + 8);
    ReadPatternRange(cursor, &range);
    visitor.OnPattern(range.startDate, range.startTimeOffset, range.endDate, range.endTimeOffset);
    return RecurrenceRead::kWalked;
  }

  std::uint32_t modifiedCount = 0;
  std::uint16_t exceptionCount = 0;
  // The order of these operands is the storage order, and the first failure ends the chain. A
  // stored modified count of 0x00010002 skips two dates, 8 bytes.
  if (!cursor.Skip(4 * std::uint64_t{deletedCount}) || !cursor.ReadU32(&modifiedCount) ||
      !cursor.Skip(4 * std::uint64_t{modifiedCount & 0xFFFF}) ||
      !ReadPatternRange(cursor, &range) || !cursor.ReadU16(&exceptionCount)) {
    return RecurrenceRead::kMalformed;
  }
  // The pattern is reported after the exception count has been read, so a blob cut off before that
  // point reports nothing.
  if (visitor.OnPattern(range.startDate, range.startTimeOffset, range.endDate,
                        range.endTimeOffset) != 0) {
    return RecurrenceRead::kWalked;
  }
  for (std::uint16_t i = 0; i < exceptionCount; ++i) {
    switch (WalkException(cursor, visitor)) {
      case Walk::kGoOn:
        break;
      case Walk::kStopped:
        return RecurrenceRead::kWalked;
      case Walk::kMalformed:
        return RecurrenceRead::kMalformed;
    }
  }
  return RecurrenceRead::kWalked;
}

}  // namespace qv::datetime
