/*
 * Draws outlines, lines and fills on a device context and classifies colours. The variants for the
 * system border and the current pen choose a width and pass it to the general function, which does
 * the geometry. The fills take their growth from the display scale, so InitDpiScale must have run
 * for them to match the screen.
 */
#include "common/display/drawing.h"

#include <cstdlib>

#include "common/display/dpi_scale.h"

namespace qv::display {

using platform::Brush;
using platform::ColorRef;
using platform::Dc;
using platform::Pen;
using platform::Point;
using platform::Rect;

void InsetRectangle(Dc& dc, const Rect& rect, int penWidth) {
  // Width 1 gives 0 and leaves the rectangle as it is; width 5 gives 2.
  const int half = penWidth / 2;
  dc.Rectangle(Rect{rect.left + half, rect.top + half, rect.right - half, rect.bottom - half});
}

void InsetRectangleBorder(Dc& dc, const Rect& rect) {
  InsetRectangle(dc, rect, kSystemBorderWidth);
}

void InsetRectangleCurrentPen(Dc& dc, const Rect& rect) {
  InsetRectangle(dc, rect, dc.pen().width);
}

void AlignedPolyline(Dc& dc, std::span<const Point> points, std::uint32_t flags, int penWidth) {
  // The four alignment flags start at 0x10, so a smaller value holds none of them.
  if (flags < 16) {
    dc.Polyline(points);
    return;
  }
  const int w = penWidth;
  // The two sides differ for even widths: 4 gives +2 to the right but -1 to the left, while 5
  // gives +2 and -2.
  const int across = (flags & kAlignRight) != 0  ? w / 2
                     : (flags & kAlignLeft) != 0 ? -((w - 1) / 2)
                                                 : 0;
  const int down = (flags & kAlignBelow) != 0   ? w / 2
                   : (flags & kAlignAbove) != 0 ? -((w - 1) / 2)
                                                : 0;
  // Starting at 1 means that an empty span or a single point draws nothing.
  for (std::size_t i = 1; i < points.size(); ++i) {
    Point from = points[i - 1];
    Point to = points[i];
    // An exact diagonal counts as upright and moves across. The points are copies, so the shift
    // does not carry over to the next segment.
    if (std::abs(to.y - from.y) >= std::abs(to.x - from.x)) {
      from.x += across;
      to.x += across;
    } else {
      from.y += down;
      to.y += down;
    }
    dc.MoveTo(from.x, from.y);
    dc.LineTo(to.x, to.y);
  }
}

void AlignedPolylineBorder(Dc& dc, std::span<const Point> points, std::uint32_t flags) {
  AlignedPolyline(dc, points, flags, kSystemBorderWidth);
}

void AlignedPolylineCurrentPen(Dc& dc, std::span<const Point> points, std::uint32_t flags) {
  AlignedPolyline(dc, points, flags, dc.pen().width);
}

void DrawLine(Dc& dc, int penStyle, int width, ColorRef colour, Point from, Point to) {
  const Pen old = dc.SelectPen(Pen{penStyle, width, colour});
  dc.MoveTo(from.x, from.y);
  dc.LineTo(to.x, to.y);
  dc.SelectPen(old);
}

void DrawAlignedLine(Dc& dc, const Pen& pen, Point from, Point to) {
  const Pen old = dc.SelectPen(pen);
  const Point segment[] = {from, to};
  // An upright line moves right by half the pen; a level one stays, as no vertical flag is given.
  AlignedPolyline(dc, segment, kAlignRight, pen.width);
  dc.SelectPen(old);
}

void FillRowRect(Dc& dc, const Rect& rect, ColorRef colour) {
  FillRowRectBrush(dc, rect, Brush::Solid(colour));
}

void FillRowRectBrush(Dc& dc, const Rect& rect, const Brush& brush) {
  dc.FillRect(Rect{rect.left, rect.top, rect.right + Sx(1), rect.bottom + Sy(1)}, brush);
}

void FillRoundRect(Dc& dc, const Rect& rect, ColorRef colour, int cornerWidth, int cornerHeight) {
  // The outline has the fill's colour, so it merges with the inside.
  const Pen oldPen = dc.SelectPen(Pen{platform::PS_SOLID, Sx(1), colour});
  const Brush oldBrush = dc.SelectBrush(Brush::Solid(colour));
  dc.RoundRect(Rect{rect.left, rect.top, rect.right + Sx(1), rect.bottom + Sy(1)}, cornerWidth,
               cornerHeight);
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

Brush HalftoneBrush() {
  return Brush::Pattern({0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA});
}

bool IsLightColor(ColorRef colour) {
  const int red = platform::RedOf(colour);
  const int green = platform::GreenOf(colour);
  const int blue = platform::BlueOf(colour);
  // Strong red or green alone makes a colour light, while blue counts only when green is 161 to
  // 192.
  const bool dark = red <= 128 && green <= 192 && (green <= 160 || blue <= 160);
  return !dark;
}

bool SameColor(ColorRef a, ColorRef b) {
  return (a & 0x00FFFFFFu) == (b & 0x00FFFFFFu);
}

}  // namespace qv::display
