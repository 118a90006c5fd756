// Drawing primitives that respect pen widths and the display scale, and colour tests.
//
// Rules kept on purpose:
//  1. The inset rectangles move every edge inwards by half the pen width (w / 2), so a
//     wide outline stays inside the given bounds.
//  2. AlignedPolyline with flags below 16 is a plain polyline. Otherwise each segment is
//     drawn alone and moved by half the pen width: across (+w / 2 for 0x10, -((w - 1) / 2)
//     for 0x20) when it is at least as high as wide, else down (+w / 2 for 0x40,
//     -((w - 1) / 2) for 0x80). 0x10 wins over 0x20 and 0x40 over 0x80.
//  3. The row fills grow the rectangle by Sx(1) to the right and Sy(1) at the bottom, so
//     rows drawn edge to edge leave no gap at any resolution.
//  4. Selections are put back: each primitive that selects a pen or brush restores the
//     one it found.
//
// Threading: the user-interface thread.
#pragma once

#include <cstdint>
#include <span>

#include "common/platform/ui/gdi/color_ref.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/geometry.h"

namespace qv::display {

inline constexpr std::uint32_t kAlignRight = 0x10;
inline constexpr std::uint32_t kAlignLeft = 0x20;
inline constexpr std::uint32_t kAlignBelow = 0x40;
inline constexpr std::uint32_t kAlignAbove = 0x80;

// The system's border width; one pixel at every resolution.
inline constexpr int kSystemBorderWidth = 1;

// Rule 1, with the width given, the system border width or the selected pen's width.
void InsetRectangle(platform::Dc& dc, const platform::Rect& rect, int penWidth);
void InsetRectangleBorder(platform::Dc& dc, const platform::Rect& rect);
void InsetRectangleCurrentPen(platform::Dc& dc, const platform::Rect& rect);

// Rule 2, with the width given, the system border width or the selected pen's width.
void AlignedPolyline(platform::Dc& dc, std::span<const platform::Point> points, std::uint32_t flags,
                     int penWidth);
void AlignedPolylineBorder(platform::Dc& dc, std::span<const platform::Point> points,
                           std::uint32_t flags);
void AlignedPolylineCurrentPen(platform::Dc& dc, std::span<const platform::Point> points,
                               std::uint32_t flags);

// A line with a pen made for it.
void DrawLine(platform::Dc& dc, int penStyle, int width, platform::ColorRef colour,
              platform::Point from, platform::Point to);
// One segment with `pen`, aligned with flag 0x10.
void DrawAlignedLine(platform::Dc& dc, const platform::Pen& pen, platform::Point from,
                     platform::Point to);

// Rule 3.
void FillRowRect(platform::Dc& dc, const platform::Rect& rect, platform::ColorRef colour);
void FillRowRectBrush(platform::Dc& dc, const platform::Rect& rect, const platform::Brush& brush);
// Rule 3, drawn as a rounded rectangle in one colour with a pen Sx(1) wide.
void FillRoundRect(platform::Dc& dc, const platform::Rect& rect, platform::ColorRef colour,
                   int cornerWidth, int cornerHeight);

// 50 % grey: an 8 x 8 pattern whose rows alternate 0x55 and 0xAA.
platform::Brush HalftoneBrush();

// Dark when red <= 128, green <= 192 and (green <= 160 or blue <= 160); light otherwise.
bool IsLightColor(platform::ColorRef colour);
// Red, green and blue equal; the top byte is not compared.
bool SameColor(platform::ColorRef a, platform::ColorRef b);

}  // namespace qv::display
