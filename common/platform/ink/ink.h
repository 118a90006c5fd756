// Ink notes: the saved data of a note as the item databases' notes properties and the
// alarm-note files hold it. Our own small format (docs/ink.md): the note's recognised or
// typed text plus the pen strokes that the ink control draws.
//
// Rules kept on purpose (tests pin each one):
//  1. The reader is strict: a blob is read only when it is exactly one note of the
//     current version, with every count inside the blob and no byte left over. Anything
//     else (other data, a truncated or padded note, another version, a reserved field
//     that is not zero, a text holding NUL) is "not an ink note". No byte outside the
//     blob is ever read, and no count is trusted before it is checked against the bytes
//     that remain.
//  2. The form is canonical: a blob that reads is exactly what MakeInkNote writes for
//     the note read from it.
//  3. InkToString gives nothing for a note whose text is empty: a note without text
//     never matches a search.
//  4. On failure ParseInkNote leaves *out untouched; MakeInkNote returns no bytes.
//
// Threading: plain functions over caller-owned data; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// A point of a stroke, in 0.01 mm from the note's top-left corner (x to the right, y
// down).
struct InkPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const InkPoint&) const = default;
};

struct InkStroke {
  // The suite's colour order: red in the low byte, then green, then blue; the high byte
  // is 0.
  std::uint32_t colour = 0;
  // Pen width in 0.01 mm; 0 draws the thinnest line the display can show.
  std::uint16_t width = 0;
  // At least one point; a single point is a dot.
  std::vector<InkPoint> points;
  bool operator==(const InkStroke&) const = default;
};

struct InkNote {
  std::u16string text;  // recognised or typed text; may be empty, never holds NUL
  std::vector<InkStroke> strokes;
  bool operator==(const InkNote&) const = default;
};

// The format version this code reads and writes.
inline constexpr std::uint16_t kInkVersion = 1;

// The note's text; nothing when the blob is not an ink note or its text is empty.
std::optional<std::u16string> InkToString(std::span<const std::uint8_t> blob);

// Reads a whole note, strokes included. False when the blob is not an ink note.
bool ParseInkNote(std::span<const std::uint8_t> blob, InkNote* out);

// Writes a note. No bytes when it cannot be written: a text holding NUL, a stroke
// without points or with a colour whose high byte is set, or a count beyond 32 bits.
std::vector<std::uint8_t> MakeInkNote(std::u16string_view text,
                                      std::span<const InkStroke> strokes = {});

}  // namespace qv::platform
