#include "common/platform/ink/ink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qv::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "Hi" and one red stroke of two points, 35 units wide, written out field by field.
const Bytes kGolden = {
    'Q',  'I',  'N',  'K',   // magic
    0x01, 0x00,              // version 1
    0x00, 0x00,              // flags
    0x02, 0x00, 0x00, 0x00,  // text length 2
    0x01, 0x00, 0x00, 0x00,  // one stroke
    'H',  0x00, 'i',  0x00,  // offset 16: the text
    0xFF, 0x00, 0x00, 0x00,  // offset 20: colour (red)
    0x23, 0x00,              // offset 24: width 35
    0x00, 0x00,              // offset 26: stroke flags
    0x02, 0x00, 0x00, 0x00,  // offset 28: two points
    0x01, 0x00, 0x00, 0x00,  // offset 32: (1, 2)
    0x02, 0x00, 0x00, 0x00,  //
    0xFD, 0xFF, 0xFF, 0xFF,  // offset 40: (-3, 400000)
    0x80, 0x1A, 0x06, 0x00,
};

InkNote GoldenNote() {
  return {u"Hi", {{0x0000FF, 35, {{1, 2}, {-3, 400000}}}}};
}

InkNote TwoStrokeNote() {
  return {u"Buy milk", {{0x336699, 50, {{0, 0}, {10, 20}, {30, -40}}}, {0x000000, 0, {{7, 7}}}}};
}

// A copy in an allocation of exactly the blob's size, so that the address sanitizer
// reports any read past its end.
Bytes Exact(std::span<const std::uint8_t> bytes) {
  return Bytes(bytes.begin(), bytes.end());
}

void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A note to tell a failed parse from one that wrote its result.
InkNote Sentinel() {
  return {u"sentinel", {{0x123456, 9, {{9, 9}}}}};
}

// Checks that the blob is rejected by both readers and that *out is not touched.
void ExpectRejected(std::span<const std::uint8_t> blob) {
  EXPECT_FALSE(InkToString(blob).has_value());
  InkNote out = Sentinel();
  EXPECT_FALSE(ParseInkNote(blob, &out));
  EXPECT_EQ(out, Sentinel());
}

// For a blob that may or may not be a note: when it reads, it must be the canonical
// form of what was read, and the two readers must agree.
bool ExpectConsistent(std::span<const std::uint8_t> blob) {
  InkNote note;
  const bool parsed = ParseInkNote(blob, &note);
  const auto text = InkToString(blob);
  if (!parsed) {
    EXPECT_FALSE(text.has_value());
    return false;
  }
  EXPECT_EQ(MakeInkNote(note.text, note.strokes), Bytes(blob.begin(), blob.end()));
  if (note.text.empty()) {
    EXPECT_FALSE(text.has_value());
  } else {
    EXPECT_EQ(text, note.text);
  }
  return true;
}

TEST(Ink, WritesTheDocumentedLayoutAndReadsItBack) {
  const InkNote note = GoldenNote();
  EXPECT_EQ(MakeInkNote(note.text, note.strokes), kGolden);
  InkNote read;
  ASSERT_TRUE(ParseInkNote(Exact(kGolden), &read));
  EXPECT_EQ(read, note);
  EXPECT_EQ(InkToString(Exact(kGolden)), u"Hi");
}

TEST(Ink, NotesRoundTrip) {
  InkNote big;
  for (int i = 0; i < 70000; ++i)  // counts past 16 bits
    big.text += static_cast<char16_t>(u'a' + i % 26);
  for (int s = 0; s < 300; ++s) {
    InkStroke stroke{
        static_cast<std::uint32_t>(s * 0x010203) & 0xFFFFFF, static_cast<std::uint16_t>(s), {}};
    for (int p = 0; p < 70; ++p)
      stroke.points.push_back({s * 1000 + p, -p});
    big.strokes.push_back(std::move(stroke));
  }
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  const struct {
    const char* name;
    InkNote note;
  } cases[] = {
      {"text only", {u"Buy milk", {}}},
      {"strokes only", {u"", {{0x00FF00, 20, {{5, 5}, {6, 7}}}}}},
      {"empty", {u"", {}}},
      {"beyond the BMP and a lone surrogate", {u"caf\u00e9 \U0001F600 \xD800 end", {}}},
      {"extreme values", {u"x", {{0xFFFFFF, 0xFFFF, {{kMin, kMax}}}, {0, 0, {{kMax, kMin}}}}}},
      {"two strokes", TwoStrokeNote()},
      {"large", big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes blob = Exact(MakeInkNote(c.note.text, c.note.strokes));
    InkNote read = Sentinel();
    ASSERT_TRUE(ParseInkNote(blob, &read));
    EXPECT_TRUE(read == c.note);
    if (c.note.text.empty()) {
      EXPECT_FALSE(InkToString(blob).has_value());
    } else {
      EXPECT_EQ(InkToString(blob), c.note.text);
    }
  }
}

TEST(Ink, WriterRefusesWhatTheFormatCannotHold) {
  const std::vector<InkStroke> fine = {{0x0000FF, 1, {{0, 0}}}};
  const std::vector<InkStroke> noPoints = {{0x0000FF, 1, {}}};
  const std::vector<InkStroke> badColour = {{0x01000000, 1, {{0, 0}}}};
  const std::u16string withNul(u"a\0b", 3);
  EXPECT_TRUE(MakeInkNote(withNul, fine).empty());
  EXPECT_TRUE(MakeInkNote(u"a", noPoints).empty());
  EXPECT_TRUE(MakeInkNote(u"a", badColour).empty());
  EXPECT_FALSE(MakeInkNote(u"a", fine).empty());
}

TEST(Ink, MalformedNotesAreRejected) {
  const struct {
    const char* name;
    std::size_t offset;  // where the change goes; SIZE_MAX appends a byte
    std::uint32_t value;
    bool wholeWord;  // a 32-bit field, else one byte
  } cases[] = {
      {"other magic", 0, 'q', false},
      {"version 0", 4, 0, false},
      {"version 2", 4, 2, false},
      {"header flags", 7, 0x80, false},
      {"text past the end", 8, 0xFFFFFFFF, true},
      {"text one unit longer", 8, 3, true},
      {"text one unit shorter", 8, 1, true},
      {"NUL in the text", 18, 0, false},
      {"huge stroke count", 12, 0xFFFFFFFF, true},
      {"one stroke more", 12, 2, true},
      {"no stroke counted", 12, 0, true},
      {"colour high byte", 23, 0x01, false},
      {"stroke flags", 26, 0x01, false},
      {"one point more", 28, 3, true},
      {"huge point count", 28, 0xFFFFFFFF, true},
      {"a byte left over", SIZE_MAX, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes blob = kGolden;
    if (c.offset == SIZE_MAX) {
      blob.push_back(static_cast<std::uint8_t>(c.value));
    } else if (c.wholeWord) {
      PutU32(blob, c.offset, c.value);
    } else {
      blob[c.offset] = static_cast<std::uint8_t>(c.value);
    }
    ExpectRejected(Exact(blob));
  }
  // A stroke without points ahead of the golden one, the count of strokes raised to 2.
  Bytes noPoints(kGolden.begin(), kGolden.begin() + 32);
  PutU32(noPoints, 12, 2);
  PutU32(noPoints, 28, 0);
  noPoints.insert(noPoints.end(), kGolden.begin() + 20, kGolden.end());
  ExpectRejected(Exact(noPoints));
}

TEST(Ink, EveryTruncationIsRejectedWithoutReadingPastTheEnd) {
  const InkNote note = TwoStrokeNote();
  const Bytes whole = MakeInkNote(note.text, note.strokes);
  ASSERT_FALSE(whole.empty());
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const std::span<const std::uint8_t> prefix(whole.data(), length);
    // The rest of a valid note lies just past the span: a reader that looked beyond it
    // would accept.
    ExpectRejected(prefix);
    ExpectRejected(Exact(prefix));
  }
}

// Every single-byte change of a valid note either is rejected or reads as a note whose
// canonical form is exactly the changed bytes.
TEST(Ink, EveryOneByteChangeIsRejectedOrReadsBackExactly) {
  int accepted = 0;
  int rejected = 0;
  for (std::size_t offset = 0; offset < kGolden.size(); ++offset) {
    for (int value = 0; value < 256; ++value) {
      if (value == kGolden[offset]) continue;
      Bytes blob = kGolden;
      blob[offset] = static_cast<std::uint8_t>(value);
      SCOPED_TRACE(::testing::Message() << "offset " << offset << " value " << value);
      (ExpectConsistent(Exact(blob)) ? accepted : rejected)++;
    }
  }
  // Both outcomes occur: the text, the width and the points take any value.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
}

TEST(Ink, RandomBytesAreRejectedOrReadBackExactly) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> length(0, 96);
  for (int i = 0; i < 2000; ++i) {
    Bytes blob(length(random));
    for (auto& b : blob)
      b = static_cast<std::uint8_t>(byte(random));
    ExpectRejected(Exact(blob));
  }
  // Random bytes behind a valid start reach the counts and the strokes.
  const Bytes start(kGolden.begin(), kGolden.begin() + 8);
  for (int i = 0; i < 20000; ++i) {
    Bytes blob = start;
    blob.resize(start.size() + length(random));
    for (std::size_t k = start.size(); k < blob.size(); ++k)
      blob[k] = static_cast<std::uint8_t>(byte(random) % 4 == 0 ? 0 : byte(random));
    ExpectConsistent(Exact(blob));
  }
}

}  // namespace
}  // namespace qv::platform
