// Find's own bitmaps: the pictures of the kinds of hit, the Find glyph and the arrow of
// the drop-down buttons, each with a high-resolution twin, as whole BMP files.
//
// Rules kept on purpose:
//  1. Pure green (0, 255, 0) is the background of every bitmap: the image lists are made
//     with it as their transparent colour.
//  2. The normal bitmaps state no pixels per metre (96 dpi); the high-resolution twins
//     state 192 dpi, so a loader that scales by a bitmap's own dpi scales them right.
//  3. The kind strip holds five cells 16 wide and 32 high, in the order of the hit kinds:
//     alarm note, appointment, contact, task, all-day appointment; each picture sits in
//     the upper half of its cell, beside the title line of a row.
//
// Threading: the files are made once, on first use, and only read afterwards; any thread
// may ask.
#pragma once

#include <cstdint>
#include <span>

namespace qv::find {

inline constexpr std::uint32_t kFindGlyphBitmap = 102;        // 23 x 26
inline constexpr std::uint32_t kKindImagesBitmap = 103;       // 80 x 32, five cells
inline constexpr std::uint32_t kArrowBitmap = 110;            // 16 x 16
inline constexpr std::uint32_t kArrowBitmapHiRes = 111;       // 32 x 32
inline constexpr std::uint32_t kFindGlyphBitmapHiRes = 112;   // 46 x 52
inline constexpr std::uint32_t kKindImagesBitmapHiRes = 113;  // 160 x 64, five cells

// The BMP file of one of the numbers above; empty for any other number. The bytes live
// as long as the program.
std::span<const std::uint8_t> FindBitmapFile(std::uint32_t id);

}  // namespace qv::find
