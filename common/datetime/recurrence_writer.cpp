/*
 * Collects the parts of a recurrence blob through chained setters and serialises them in one pass
 * when Build is called. The setters only store values, so the order of calls matters just among
 * the deleted dates, the modified dates and the exceptions, each list being written in the order
 * added. Build starts from an empty ByteWriter and changes no member, so it can be called again
 * after further setters. Modified dates and exceptions are counted separately, so a blob may hold
 * different numbers of them.
 */
#include "common/datetime/recurrence_writer.h"

#include <algorithm>
#include <utility>

#include "common/datetime/recurrence.h"

namespace qv::datetime {

namespace {

// The longest text whose two counts (characters + 1, characters) fit 16 bits.
constexpr std::size_t kMaxCountedText = 0xFFFE;

class ByteWriter {
 public:
  // Only the low 16 bits are written, low byte first: 0x12345 gives the bytes 45 23.
  void U16(std::uint32_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void Bytes(const std::vector<std::uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  // u16 (characters + 1, not read back), u16 characters, the UTF-16 units.
  void CountedText(const std::u16string& text) {
    // An empty text still gets its counts, 1 and 0. A text of two units takes 8 bytes: the counts
    // 3 and 2, then the units.
    const std::size_t length = std::min(text.size(), kMaxCountedText);
    U16(static_cast<std::uint32_t>(length + 1));
    U16(static_cast<std::uint32_t>(length));
    for (std::size_t i = 0; i < length; ++i)
      U16(text[i]);
  }
  // `size` is the total length to reach, not the number of zeros to add: after 10 bytes,
  // ZerosUpTo(34) adds 24.
  void ZerosUpTo(std::size_t size) { bytes_.resize(size, 0); }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The tests below must mirror those in Flags(): the flags word tells a reader which fields follow,
// so a field written without its bit would shift all that comes after it.
void WriteException(ByteWriter& out, const RecurrenceException& exception) {
  out.U32(exception.start);
  out.U32(exception.end);
  out.U32(exception.originalStart);
  out.U16(exception.Flags());
  if (exception.subject) out.CountedText(*exception.subject);
  if (exception.field0002) out.U32(*exception.field0002);
  if (exception.field0004) out.U32(*exception.field0004);
  if (exception.field0008) out.U32(*exception.field0008);
  if (exception.location) out.CountedText(*exception.location);
  if (exception.field0020) out.U32(*exception.field0020);
  if (exception.allDay) out.U32(*exception.allDay);
  if (exception.notes) {
    // Unlike the texts, the notes have a single 32-bit count, in bytes.
    out.U32(static_cast<std::uint32_t>(exception.notes->size()));
    out.Bytes(*exception.notes);
  }
}

}  // namespace

std::uint16_t RecurrenceException::Flags() const {
  // A bit set in extraFlags stays set even if its field is absent, so bits that announce a field
  // must not be put there.
  std::uint16_t flags = extraFlags;
  if (subject) flags |= kOverrideSubject;
  if (field0002) flags |= kOverride0002;
  if (field0004) flags |= kOverride0004;
  if (field0008) flags |= kOverride0008;
  if (location) flags |= kOverrideLocation;
  if (field0020) flags |= kOverride0020;
  if (allDay) flags |= kOverrideAllDay;
  if (notes) flags |= kOverrideNotes;
  return flags;
}

RecurrenceWriter::RecurrenceWriter(std::uint32_t patternType) : patternType_(patternType) {}

RecurrenceWriter& RecurrenceWriter::PatternFields(std::uint32_t first, std::uint32_t second) {
  patternFields_[0] = first;
  patternFields_[1] = second;
  return *this;
}

RecurrenceWriter& RecurrenceWriter::Deleted(std::uint32_t date) {
  deleted_.push_back(date);
  return *this;
}

RecurrenceWriter& RecurrenceWriter::Modified(std::uint32_t date) {
  modified_.push_back(date);
  return *this;
}

RecurrenceWriter& RecurrenceWriter::ModifiedCountHighBits(std::uint16_t bits) {
  modifiedHighBits_ = bits;
  return *this;
}

RecurrenceWriter& RecurrenceWriter::PatternRange(std::uint32_t startDate, std::uint32_t endDate) {
  startDate_ = startDate;
  endDate_ = endDate;
  return *this;
}

RecurrenceWriter& RecurrenceWriter::Versions(std::uint32_t first, std::uint32_t second) {
  versions_[0] = first;
  versions_[1] = second;
  return *this;
}

RecurrenceWriter& RecurrenceWriter::Times(std::uint32_t startTimeOffset,
                                          std::uint32_t endTimeOffset) {
  startTimeOffset_ = startTimeOffset;
  endTimeOffset_ = endTimeOffset;
  return *this;
}

RecurrenceWriter& RecurrenceWriter::Exception(RecurrenceException exception) {
  exceptions_.push_back(std::move(exception));
  return *this;
}

std::size_t RecurrenceWriter::DeletedCountOffset() const {
  switch (patternType_) {
    case kPatternWeekly:
    case kPatternMonthly:
      return 38;
    case kPatternMonthNth:
      return 42;
    default:
      return 34;
  }
}

std::vector<std::uint8_t> RecurrenceWriter::Build() const {
  ByteWriter out;
  out.ZerosUpTo(6);
  out.U32(patternType_);
  out.ZerosUpTo(34);
  // The offset also tells how many pattern fields the type has: 38 means one, 42 means two. After
  // these writes the buffer is exactly DeletedCountOffset() bytes long.
  if (DeletedCountOffset() >= 38) out.U32(patternFields_[0]);
  if (DeletedCountOffset() >= 42) out.U32(patternFields_[1]);

  out.U32(static_cast<std::uint32_t>(deleted_.size()));
  for (const std::uint32_t date : deleted_)
    out.U32(date);
  // Two modified dates with high bits 1 give 0x00010002, stored as 02 00 01 00.
  out.U32(static_cast<std::uint32_t>(modified_.size()) |
          static_cast<std::uint32_t>(modifiedHighBits_) << 16);
  for (const std::uint32_t date : modified_)
    out.U32(date);
  out.U32(startDate_);
  out.U32(endDate_);
  out.U32(versions_[0]);
  out.U32(versions_[1]);
  out.U32(startTimeOffset_);
  out.U32(endTimeOffset_);
  // For type 0 this shortest blob is 66 bytes. A single deleted date is enough to go on, and the
  // exception count is then written even when it is 0.
  if (deleted_.empty() && modified_.empty() && exceptions_.empty()) return out.Take();

  out.U16(static_cast<std::uint32_t>(exceptions_.size()));
  for (const RecurrenceException& exception : exceptions_)
    WriteException(out, exception);
  return out.Take();
}

}  // namespace qv::datetime
