/*
 * Tests the display scale, the drawing primitives, the colour tests and the shell helpers. Scale
 * tests pin a resolution in the device registry and read the table back; drawing tests paint on a
 * small white image and look at which pixels are no longer white. The shell tests check results,
 * the last error and values that must stay untouched. Fixtures reset the scale after a test
 * because it is shared by the whole program.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

#include "common/display/dpi_scale.h"
#include "common/display/dpi_test_support.h"
#include "common/display/drawing.h"
#include "common/display/shell.h"
#include "common/platform/errors.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/gdi/gui_test_environment.h"
#include "common/platform/windows/window_table.h"

namespace qv::display {
namespace {

using platform::ColorRef;
using platform::Dc;
using platform::Pen;
using platform::Point;
using platform::Rect;

// White is also the canvas colour, so the pixel helpers take anything else as ink.
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kBlack = 0x000000;

class DpiScaleTest : public testing::DpiTest {};

// 131 is the telling case, as it is no multiple of 96: Sx(2) = (262 + 48) / 96 = 3 and Sx(12) =
// (1572 + 48) / 96 = 16.
TEST_F(DpiScaleTest, TableFollowsThePinnedResolution) {
  struct Case {
    std::uint32_t dpi;
    std::array<int, kDpiTableSize> expected;  // Sx(1) .. Sx(12)
    bool highResolution;
  };
  const Case cases[] = {
      {96, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
      {131, {1, 3, 4, 5, 7, 8, 10, 11, 12, 14, 15, 16}, false},
      {192, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    PinDpi(c.dpi);
    EXPECT_EQ(DpiX(), static_cast<int>(c.dpi));
    EXPECT_EQ(DpiY(), static_cast<int>(c.dpi));
    for (int n = 1; n <= kDpiTableSize; ++n) {
      EXPECT_EQ(Sx(n), c.expected[static_cast<std::size_t>(n - 1)]) << n;
      EXPECT_EQ(Sy(n), c.expected[static_cast<std::size_t>(n - 1)]) << n;
    }
    // The mirrored value must hold at each resolution, including 131, where Sx(1) is still 1.
    EXPECT_EQ(Sx(-1), -c.expected[0]);
    EXPECT_EQ(Sy(-1), -c.expected[0]);
    EXPECT_EQ(IsHighResolution(), c.highResolution);
  }
}

TEST_F(DpiScaleTest, ASecondInitKeepsTheFirstReading) {
  PinDpi(131);
  {
    platform::HKey key;
    ASSERT_EQ(
        platform::RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, platform::kPlatformDeviceKey, &key),
        platform::ERROR_SUCCESS);
    // Written straight to the registry because PinDpi would also reset the scale, and the early
    // return under test would not be reached.
    ASSERT_EQ(platform::RegWriteDword(key, platform::kScreenDpiValue, 192),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
  }
  // The scale is already known, so 192 is not picked up; Sx(12) would otherwise be 24 and the
  // screen high-resolution.
  InitDpiScale();
  EXPECT_EQ(DpiX(), 131);
  EXPECT_EQ(Sx(12), 16);
  EXPECT_FALSE(IsHighResolution());
}

// A white canvas, a Dc over it and a helper that finds the inked columns of a row.
class DrawingTest : public testing::DpiTest {
 protected:
  DrawingTest() : image_(48, 48, QImage::Format_RGB32) { image_.fill(Qt::white); }

  // The x positions of all non-white pixels in row y, in rising order, so two results can be
  // compared directly.
  std::vector<int> InkedColumns(const Dc& dc, int y) const {
    std::vector<int> columns;
    for (int x = 0; x < image_.width(); ++x) {
      if (dc.GetPixel(x, y) != kWhite) columns.push_back(x);
    }
    return columns;
  }
  // The same down column x.
  std::vector<int> InkedRows(const Dc& dc, int x) const {
    std::vector<int> rows;
    for (int y = 0; y < image_.height(); ++y) {
      if (dc.GetPixel(x, y) != kWhite) rows.push_back(y);
    }
    return rows;
  }

  QImage image_;
};

// Takes the values by copy, so the baseline stays as it was.
std::vector<int> Shifted(std::vector<int> values, int by) {
  for (int& v : values)
    v += by;
  return values;
}

// Compares each aligned drawing with an unaligned one of the same pen width, so the test depends
// on the offset and not on which pixels a wide pen covers.
TEST_F(DrawingTest, AlignedPolylineMovesSegmentsByHalfThePenWidth) {
  // A vertical segment, then a horizontal one: each moves on its own axis only.
  const Point points[] = {{20, 4}, {20, 30}, {44, 30}};
  const auto draw = [&](std::uint32_t flags, int width) {
    image_.fill(Qt::white);
    Dc dc(image_);
    dc.SelectPen(Pen{platform::PS_SOLID, width, kBlack});
    AlignedPolyline(dc, points, flags, width);
    // Row 16 crosses only the upright segment and column 34 only the level one; both lie well
    // clear of the corner at (20, 30), where the two strokes meet.
    return std::pair{InkedColumns(dc, 16), InkedRows(dc, 34)};
  };
  // The expected shift of the upright segment (across) and of the level one (down), in pixels.
  struct Case {
    int width;
    std::uint32_t flags;
    int across;
    int down;
  };
  const Case cases[] = {
      {3, kAlignRight, +1, 0},
      {3, kAlignLeft, -1, 0},
      {3, kAlignBelow, 0, +1},
      {3, kAlignAbove, 0, -1},
      {3, kAlignRight | kAlignBelow, +1, +1},
      {3, kAlignRight | kAlignLeft, +1, 0},   // 0x10 wins
      {2, kAlignRight, +1, 0},                // +w/2
      {2, kAlignLeft, 0, 0},                  // -((w-1)/2)
      {2, kAlignBelow | kAlignAbove, 0, +1},  // 0x40 wins
      {4, kAlignLeft | kAlignAbove, -1, -1},
      {5, kAlignRight | kAlignAbove, +2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << " flags " << c.flags);
    // Flags 0 take the plain polyline path. An empty baseline would make the comparisons below
    // meaningless, so it ends the test.
    const auto [plainColumns, plainRows] = draw(0, c.width);
    ASSERT_FALSE(plainColumns.empty());
    ASSERT_FALSE(plainRows.empty());
    const auto [columns, rows] = draw(c.flags, c.width);
    EXPECT_EQ(columns, Shifted(plainColumns, c.across));
    EXPECT_EQ(rows, Shifted(plainRows, c.down));
  }
}

TEST_F(DrawingTest, AlignedLineWithAThinPenStaysPut) {
  // w = 1: +w/2 and -((w-1)/2) are both 0.
  Dc dc(image_);
  DrawAlignedLine(dc, Pen{platform::PS_SOLID, 1, kBlack}, Point{10, 2}, Point{10, 40});
  EXPECT_EQ(InkedColumns(dc, 20), (std::vector<int>{10}));
  EXPECT_EQ(dc.pen(), Pen{});  // the default pen is selected again
}

// Tries odd and even widths, since half of an odd width is rounded down: width 5 moves the edges
// in by 2, from 8 and 40 to 10 and 38.
TEST_F(DrawingTest, InsetRectanglesStayInsideTheirBounds) {
  const Rect bounds{8, 8, 40, 40};
  for (int width = 1; width <= 6; ++width) {
    SCOPED_TRACE(width);
    image_.fill(Qt::white);
    Dc dc(image_);
    // The function takes its inset from the selected pen, so the pen has to be in place before the
    // call.
    dc.SelectPen(Pen{platform::PS_SOLID, width, kBlack});
    dc.SelectBrush(platform::Brush{});
    InsetRectangleCurrentPen(dc, bounds);
    int inked = 0;
    for (int y = 0; y < image_.height(); ++y) {
      for (int x = 0; x < image_.width(); ++x) {
        if (dc.GetPixel(x, y) == kWhite) continue;
        ++inked;
        EXPECT_TRUE(x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom)
            << x << "," << y;
      }
    }
    // Without this, a call that drew nothing would pass the bounds check.
    EXPECT_GT(inked, 0);
    // The pen's outer edge reaches the bounds' left side, give or take the pixel grid.
    EXPECT_LE(InkedColumns(dc, 24).front(), bounds.left + 1);
  }
}

// Right and bottom edges are exclusive. At 192 dpi the fill of 4 to 10 grows to 12, so pixel 11 is
// black and pixel 12 stays white; at 96 and 131 dpi it ends at pixel 10.
TEST_F(DrawingTest, RowFillsGrowByOneScaledPixel) {
  struct Case {
    std::uint32_t dpi;
    int grow;
  };
  const Case cases[] = {{96, 1}, {131, 1}, {192, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    PinDpi(c.dpi);
    image_.fill(Qt::white);
    Dc dc(image_);
    FillRowRect(dc, Rect{4, 4, 10, 10}, kBlack);
    EXPECT_EQ(dc.GetPixel(10 + c.grow - 1, 10 + c.grow - 1), kBlack);
    EXPECT_EQ(dc.GetPixel(10 + c.grow, 9), kWhite);
    EXPECT_EQ(dc.GetPixel(9, 10 + c.grow), kWhite);
    // Probed at x = 30, halfway along the bottom edge, away from the rounded corners.
    FillRoundRect(dc, Rect{20, 20, 40, 40}, kBlack, 12, 12);
    EXPECT_EQ(dc.GetPixel(30, 40 + c.grow - 1), kBlack);
    EXPECT_EQ(dc.GetPixel(30, 40 + c.grow), kWhite);
    EXPECT_EQ(dc.GetPixel(20, 20), kWhite);  // the corner is rounded off
    EXPECT_EQ(dc.pen(), Pen{});
  }
}

// The brush is given no colours of its own, so the text and background colours are set first. The
// 16 by 16 area covers two repeats of the 8 by 8 pattern each way and would show a break where
// they join.
TEST_F(DrawingTest, HalftoneIsACheckerboard) {
  Dc dc(image_);
  dc.SetTextColor(kBlack);
  dc.SetBkColor(kWhite);
  dc.FillRect(Rect{0, 0, 16, 16}, HalftoneBrush());
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(dc.GetPixel(x, y), (x + y) % 2 == 0 ? kBlack : kWhite) << x << "," << y;
    }
  }
}

// Red is the lowest byte. 0x00FFC080 has red 128 and green 192, both at their limits, but blue 255
// makes it light; with blue 160, as in 0x00A0C080, it is dark. Red 129 alone is enough for light.
TEST(ColourTest, LightAndSameColours) {
  struct Case {
    ColorRef colour;
    bool light;
  };
  const Case cases[] = {
      {0x808080, false},   {0xC0C0C0, true},   {0x0000FF, true},
      {0x000000, false},   {0xFFFFFF, true},   {0x00FFC080, true},
      {0x00A0C080, false}, {0x00FFA180, true}, {0x0000C081, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsLightColor(c.colour), c.light) << std::hex << c.colour;

  // These two differ in the top byte only.
  EXPECT_TRUE(SameColor(0x80FFFFFF, 0x00FFFFFF));
  EXPECT_TRUE(SameColor(0x123456, 0x123456));
  EXPECT_FALSE(SameColor(0x010203, 0x010204));
  EXPECT_FALSE(SameColor(0x010203, 0x020203));
}

class ShellTest : public qv::testing::DeviceTest {};

TEST_F(ShellTest, NoInputPanelButtonChangesNothing) {
  Rect button{100, 0, 120, 24};
  const Rect before = button;
  // An error value set beforehand shows whether the call overwrites it, which a cleared one might
  // not.
  platform::SetLastError(platform::ERROR_BUSY);
  EXPECT_FALSE(FitButtonBesideSip(button, Rect{120, 0, 140, 24}, Rect{150, 0, 170, 24}, 4));
  EXPECT_EQ(button, before);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_BUSY);
}

// The width is the gap from the button to its first neighbour plus the space between the second
// neighbour's end and the panel button, less the margin: 20 + 30 - 4 = 46. With the panel button
// at 140 the space is -30 and the result -10, so negative widths are not clamped.
TEST(ShellArithmeticTest, ButtonGrowsIntoTheSpaceBeforeTheInputPanelButton) {
  struct Case {
    int sipLeft;
    int margin;
    int expected;
  };
  // Button at 100, first neighbour at 120, second neighbour ends at 170.
  const Case cases[] = {{200, 4, 20 + 30 - 4}, {170, 0, 20}, {140, 0, -10}};
  for (const Case& c : cases) {
    EXPECT_EQ(ButtonWidthBesideSip(c.sipLeft, Rect{100, 0, 120, 24}, Rect{120, 0, 140, 24},
                                   Rect{150, 0, 170, 24}, c.margin),
              c.expected);
  }
}

TEST(WaitCursorTest, OnAndOffRestoreThePreviousCursorOnce) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The caller's own cursor lies beneath the wait cursor on Qt's stack, so one restore too many
  // would remove it and be seen.
  QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
  WaitCursor saved;
  WaitCursorOn(saved);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  WaitCursorOff(saved);
  WaitCursorOff(saved);  // the second does not take away the caller's own cursor
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
  // The override stack belongs to the whole application, so it is emptied again for the tests that
  // follow.
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ShellTest, StartingAMissingProgramFails) {
  EXPECT_FALSE(StartProgram(u"\\Windows\\no-such-program.exe", u""));
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
}

// The odd starting values would reveal a write to either output although the call fails.
TEST(UiMetricsTest, TheShellHasNone) {
  std::uint32_t required = 0xBDBDBDBD;
  int buffer = 0x5A5A;
  EXPECT_EQ(GetUIMetrics(1, &buffer, sizeof buffer, &required), E_FAIL);
  EXPECT_EQ(buffer, 0x5A5A);
  EXPECT_EQ(required, 0xBDBDBDBDu);
}

}  // namespace
}  // namespace qv::display
