/*
 * Turns ink notes into little-endian bytes and back. Both readers go through ReadNote, which walks
 * the blob once with a bounds-checked cursor and rejects it at the first field that breaks the
 * format. They differ in what they keep: the text alone, or the text and the strokes. MakeInkNote
 * checks its whole input first and then writes the same fields in the same order, so a change to
 * the layout has to be made on both sides.
 */
#include "common/platform/ink/ink.h"

#include <algorithm>
#include <limits>

namespace qv::platform {

namespace {

// Layout (docs/ink.md): a 16-byte header, the text, then the strokes.
constexpr std::uint8_t kMagic[4] = {'Q', 'I', 'N', 'K'};
// Magic 4, version 2, flags 2, text length 4 and stroke count 4 bytes.
constexpr std::size_t kHeaderSize = 16;
// Colour 4, width 2, flags 2 and point count 4 bytes.
constexpr std::size_t kStrokeHeaderSize = 12;
constexpr std::size_t kPointSize = 8;
constexpr std::uint32_t kColourMask = 0x00FFFFFF;
constexpr std::size_t kMaxCount = std::numeric_limits<std::uint32_t>::max();

// Little-endian fields, each read only after checking that its bytes are there.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Cannot wrap below zero, because pos_ moves only after a check that the bytes are there.
  std::size_t Remaining() const { return bytes_.size() - pos_; }

  bool U16(std::uint16_t* value) {
    if (Remaining() < 2) return false;
    *value = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }

  bool U32(std::uint32_t* value) {
    if (Remaining() < 4) return false;
    *value = static_cast<std::uint32_t>(bytes_[pos_]) |
             static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8 |
             static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16 |
             static_cast<std::uint32_t>(bytes_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }

  bool I32(std::int32_t* value) {
    std::uint32_t raw = 0;
    if (!U32(&raw)) return false;
    *value = static_cast<std::int32_t>(raw);
    return true;
  }

  bool Skip(std::size_t count) {
    if (Remaining() < count) return false;
    pos_ += count;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Walks a whole note and checks every field. The text and the strokes are kept only
// when asked for: the search wants the text alone, and skips the points unread.
bool ReadNote(std::span<const std::uint8_t> blob, std::u16string* text,
              std::vector<InkStroke>* strokes) {
  // The size test comes first so that the magic comparison has four bytes to read.
  if (blob.size() < kHeaderSize || !std::equal(std::begin(kMagic), std::end(kMagic), blob.begin()))
    return false;
  Reader in(blob);
  in.Skip(sizeof kMagic);
  std::uint16_t version = 0;
  std::uint16_t flags = 0;
  std::uint32_t textLength = 0;
  std::uint32_t strokeCount = 0;
  if (!in.U16(&version) || !in.U16(&flags) || !in.U32(&textLength) || !in.U32(&strokeCount))
    return false;
  if (version != kInkVersion || flags != 0) return false;

  // Counts are checked against the bytes left before anything is sized by them.
  if (textLength > in.Remaining() / 2) return false;
  // Unlike strokes, text must not be null. On a later failure it is left partly filled, so callers
  // pass a local.
  text->resize(textLength);
  for (char16_t& unit : *text) {
    std::uint16_t value = 0;
    // Needs no check of its result: the bound on textLength already guarantees two bytes per unit.
    in.U16(&value);
    // The text goes out NUL-terminated on the handheld: a NUL would cut it short.
    if (value == 0) return false;
    unit = static_cast<char16_t>(value);
  }

  // A stroke takes at least 20 bytes, its header and one point. With 28 bytes left, 28 / 20 allows
  // one stroke, so a count of 2 fails here, before the reserve.
  if (strokeCount > in.Remaining() / (kStrokeHeaderSize + kPointSize)) return false;
  if (strokes) {
    strokes->clear();
    strokes->reserve(strokeCount);
  }
  for (std::uint32_t i = 0; i < strokeCount; ++i) {
    std::uint32_t colour = 0;
    std::uint16_t width = 0;
    std::uint16_t strokeFlags = 0;
    std::uint32_t pointCount = 0;
    if (!in.U32(&colour) || !in.U16(&width) || !in.U16(&strokeFlags) || !in.U32(&pointCount))
      return false;
    if ((colour & ~kColourMask) != 0 || strokeFlags != 0 || pointCount == 0 ||
        pointCount > in.Remaining() / kPointSize)
      return false;
    if (!strokes) {
      // Cannot run past the end, as pointCount was just bounded by the bytes left.
      in.Skip(std::size_t{pointCount} * kPointSize);
      continue;
    }
    InkStroke& stroke = strokes->emplace_back();
    stroke.colour = colour;
    stroke.width = width;
    stroke.points.resize(pointCount);
    for (InkPoint& point : stroke.points) {
      in.I32(&point.x);
      in.I32(&point.y);
    }
  }
  // Bytes left over would be lost on rewriting, so they make the blob invalid.
  return in.Remaining() == 0;
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low byte first: 400000 is 0x00061A80 and goes out as 80 1A 06 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::optional<std::u16string> InkToString(std::span<const std::uint8_t> blob) {
  std::u16string text;
  if (!ReadNote(blob, &text, nullptr) || text.empty()) return std::nullopt;
  return text;
}

// Parses into a local note and moves it out only on success, which keeps *out unchanged on
// failure.
bool ParseInkNote(std::span<const std::uint8_t> blob, InkNote* out) {
  InkNote note;
  if (!ReadNote(blob, &note.text, &note.strokes)) return false;
  *out = std::move(note);
  return true;
}

std::vector<std::uint8_t> MakeInkNote(std::u16string_view text,
                                      std::span<const InkStroke> strokes) {
  // An empty result can only mean refusal, since even a note without text or strokes has a 16-byte
  // header.
  if (text.size() > kMaxCount || strokes.size() > kMaxCount ||
      text.find(u'\0') != std::u16string_view::npos)
    return {};
  // "Hi" with one stroke of two points gives 16 + 4 + 12 + 16 = 48 bytes.
  std::size_t size = kHeaderSize + 2 * text.size();
  for (const InkStroke& stroke : strokes) {
    if (stroke.points.empty() || stroke.points.size() > kMaxCount ||
        (stroke.colour & ~kColourMask) != 0)
      return {};
    size += kStrokeHeaderSize + kPointSize * stroke.points.size();
  }

  std::vector<std::uint8_t> out;
  out.reserve(size);
  // One byte at a time: GCC 12 with -fsanitize=thread warns wrongly about a range insert here.
  for (std::uint8_t byte : kMagic)
    out.push_back(byte);
  PutU16(out, kInkVersion);
  // ReadNote rejects nonzero flags, here and in each stroke.
  PutU16(out, 0);
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  PutU32(out, static_cast<std::uint32_t>(strokes.size()));
  for (char16_t unit : text)
    PutU16(out, unit);
  for (const InkStroke& stroke : strokes) {
    PutU32(out, stroke.colour);
    PutU16(out, stroke.width);
    PutU16(out, 0);
    PutU32(out, static_cast<std::uint32_t>(stroke.points.size()));
    for (const InkPoint& point : stroke.points) {
      // The cast keeps the bit pattern of negative coordinates: -3 becomes 0xFFFFFFFD, which I32
      // turns back into -3.
      PutU32(out, static_cast<std::uint32_t>(point.x));
      PutU32(out, static_cast<std::uint32_t>(point.y));
    }
  }
  return out;
}

}  // namespace qv::platform
