/*
 * Collects recurrence values through chained setters and lays them out as one little-endian byte
 * blob. The setters only store what they are given. Build() then writes the parts in a fixed
 * order, since apart from the opening block each part starts where the one before it ends. Counts
 * and dates are not checked against each other, so contradictory lists are written as they stand.
 */
#include "testing/recurrence_builder.h"

#include <utility>

namespace qv::testing {

namespace {

class ByteWriter {
 public:
  // Keeps only the low 16 bits: 0x12345 is written as 45 23.
  void U16(std::uint32_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  // Low half first, so 0x11223344 becomes 44 33 22 11 whatever the host's byte order.
  void U32(std::uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void Bytes(const std::vector<std::uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  // u16 (characters + 1, not read back), u16 characters, the UTF-16 units.
  void CountedText(const std::u16string& text) {
    // For u"ab" the bytes are 03 00, 02 00, 61 00, 62 00.
    U16(static_cast<std::uint32_t>(text.size() + 1));
    U16(static_cast<std::uint32_t>(text.size()));
    for (const char16_t unit : text)
      U16(unit);
  }
  // `size` is an absolute length of the whole blob, not a number of zeros to add. It must not be
  // below what is already written, or the tail would be cut off.
  void ZerosUpTo(std::size_t size) { bytes_.resize(size, 0); }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The flags word comes before the optional fields because it alone tells a reader which of them
// follow. The fields must stay in ascending order of their flag bits. With just a subject and
// allDay the flags are 0x0081, followed by the text and then four bytes.
void WriteException(ByteWriter& out, const RecurrenceExceptionSpec& exception) {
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
  // Notes that are present but empty still write a zero length, matching the flag that Flags()
  // sets for them.
  if (exception.notes) {
    out.U32(static_cast<std::uint32_t>(exception.notes->size()));
    out.Bytes(*exception.notes);
  }
}

}  // namespace

// Presence of a field sets its bit, so flags and written fields agree by themselves. extraFlags
// can add bits but not clear any: 0x0040 with a location gives 0x0050, and no data is written for
// the 0x0040.
std::uint16_t RecurrenceExceptionSpec::Flags() const {
  std::uint16_t flags = extraFlags;
  if (subject) flags |= 0x0001;
  if (field0002) flags |= 0x0002;
  if (field0004) flags |= 0x0004;
  if (field0008) flags |= 0x0008;
  if (location) flags |= 0x0010;
  if (field0020) flags |= 0x0020;
  if (allDay) flags |= 0x0080;
  if (notes) flags |= 0x0100;
  return flags;
}

RecurrenceBuilder::RecurrenceBuilder(std::uint32_t patternType) : patternType_(patternType) {}

RecurrenceBuilder& RecurrenceBuilder::PatternFields(std::uint32_t first, std::uint32_t second) {
  patternFields_[0] = first;
  patternFields_[1] = second;
  return *this;
}

RecurrenceBuilder& RecurrenceBuilder::Deleted(std::uint32_t date) {
  deleted_.push_back(date);
  return *this;
}

RecurrenceBuilder& RecurrenceBuilder::Modified(std::uint32_t date) {
  modified_.push_back(date);
  return *this;
}

RecurrenceBuilder& RecurrenceBuilder::ModifiedCountHighBits(std::uint16_t bits) {
  modifiedHighBits_ = bits;
  return *this;
}

RecurrenceBuilder& RecurrenceBuilder::PatternRange(std::uint32_t startDate, std::uint32_t endDate) {
  startDate_ = startDate;
  endDate_ = endDate;
  return *this;
}

RecurrenceBuilder& RecurrenceBuilder::Versions(std::uint32_t first, std::uint32_t second) {
  versions_[0] = first;
  versions_[1] = second;
  return *this;
}

RecurrenceBuilder& RecurrenceBuilder::Times(std::uint32_t startTimeOffset,
                                            std::uint32_t endTimeOffset) {
  startTimeOffset_ = startTimeOffset;
  endTimeOffset_ = endTimeOffset;
  return *this;
}

RecurrenceBuilder& RecurrenceBuilder::Exception(RecurrenceExceptionSpec exception) {
  exceptions_.push_back(std::move(exception));
  return *this;
}

// The fixed part takes 34 bytes and each pattern field adds four: one field for types 1 and 2, two
// for type 3, none otherwise. Build() relies on these numbers to decide which fields to write.
std::size_t RecurrenceBuilder::DeletedCountOffset() const {
  switch (patternType_) {
    case 1:
    case 2:
      return 38;
    case 3:
      return 42;
    default:
      return 34;
  }
}

std::vector<std::uint8_t> RecurrenceBuilder::Build() const {
  ByteWriter out;
  // Six zero bytes, the pattern type at offset 6, then zeros from offset 10 up to 34.
  out.ZerosUpTo(6);
  out.U32(patternType_);
  out.ZerosUpTo(34);
  if (DeletedCountOffset() >= 38) out.U32(patternFields_[0]);
  if (DeletedCountOffset() >= 42) out.U32(patternFields_[1]);

  out.U32(static_cast<std::uint32_t>(deleted_.size()));
  for (const std::uint32_t date : deleted_)
    out.U32(date);
  // The true count sits in the low half and the extra bits in the high half: two dates with bits
  // 0x0001 give 0x00010002. The cast widens the bits before the shift, which would otherwise work
  // on a signed int.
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
  // Without dates or exceptions the blob ends here, with no exception count: 70 bytes for type 1.
  // A single deleted date is enough to make the count appear, even if it is zero.
  if (deleted_.empty() && modified_.empty() && exceptions_.empty()) return out.Take();

  out.U16(static_cast<std::uint32_t>(exceptions_.size()));
  for (const RecurrenceExceptionSpec& exception : exceptions_)
    WriteException(out, exception);
  return out.Take();
}

}  // namespace qv::testing
