/*
 * Checks the drawing calls pixel by pixel on a small white image, and text measuring by relations
 * between widths. The tests paint through a Dc and read the same image back through its GetPixel,
 * so no file or screen is compared. Tests that loop over cases refill the image and make a new Dc
 * each time, which resets both the pixels and the selections. Text tests select a font from
 * FontForFace and look for ink on either side of a column, or compare one width with another, so
 * no glyph shape or exact width is written down.
 */
#include "common/platform/ui/gdi/dc.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/gdi/fonts.h"
#include "common/platform/ui/gdi/gui_test_environment.h"

namespace qv::platform {
namespace {

// Red is the low byte of a ColorRef and blue the high one, the reverse of Qt's QRgb.
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kBlack = 0x000000;
constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kBlue = 0xFF0000;

// A white canvas and a Dc over it.
class DcTest : public ::testing::Test {
 protected:
  // The tests count on this size: column 32 is the middle and column 64 the first one outside.
  DcTest() : image_(64, 48, QImage::Format_RGB32) { image_.fill(Qt::white); }

  // A member, so that it outlives the Dc objects made inside the test bodies, which paint on it
  // directly.
  QImage image_;
};

// Columns of row y in [from, to) that are not white.
std::vector<int> InkedColumns(const Dc& dc, int y, int from, int to) {
  // Any colour but white counts, so the grey edges of antialiased text are ink too. GetPixel gives
  // CLR_INVALID outside the image, which would also count, so callers keep y and the range inside
  // it.
  std::vector<int> columns;
  for (int x = from; x < to; ++x) {
    if (dc.GetPixel(x, y) != kWhite) columns.push_back(x);
  }
  return columns;
}

TEST_F(DcTest, RectangleKeepsTheClassicEdges) {
  struct Case {
    const char* what;
    int penStyle;
    ColorRef atRightEdge;   // pixel (right - 1, middle)
    ColorRef insideRight;   // pixel (right - 2, middle)
    ColorRef atBottomEdge;  // pixel (middle, bottom - 1)
  };
  const Case cases[] = {
      {"pen outlines the last column and row", PS_SOLID, kBlack, kRed, kBlack},
      {"a null pen fills one pixel short", PS_NULL, kWhite, kRed, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image_.fill(Qt::white);
    Dc dc(image_);
    dc.SelectPen(Pen{c.penStyle, 1, kBlack});
    dc.SelectBrush(Brush::Solid(kRed));
    // The rectangle spans pixels 10 to 19. With the pen, column and row 19 are black and the red
    // fill ends at 18; with a null pen the fill still ends at 18, so 19 stays white.
    dc.Rectangle(Rect{10, 10, 20, 20});
    EXPECT_EQ(dc.GetPixel(19, 15), c.atRightEdge);
    EXPECT_EQ(dc.GetPixel(18, 15), c.insideRight);
    EXPECT_EQ(dc.GetPixel(15, 19), c.atBottomEdge);
    EXPECT_EQ(dc.GetPixel(20, 15), kWhite);
    EXPECT_EQ(dc.GetPixel(15, 20), kWhite);
    // Only the right and bottom sides fall short under a null pen; the fill still starts at the
    // top left pixel.
    EXPECT_EQ(dc.GetPixel(10, 10), c.penStyle == PS_NULL ? kRed : kBlack);
  }
}

TEST_F(DcTest, FillRectCoversExactlyTheRectangle) {
  Dc dc(image_);
  // Covers columns 2 to 5 and rows 3 to 6. The pen plays no part here, so nothing falls one pixel
  // short as in Rectangle with a null pen.
  dc.FillRect(Rect{2, 3, 6, 7}, kBlue);
  EXPECT_EQ(dc.GetPixel(2, 3), kBlue);
  EXPECT_EQ(dc.GetPixel(5, 6), kBlue);
  EXPECT_EQ(dc.GetPixel(6, 6), kWhite);
  EXPECT_EQ(dc.GetPixel(5, 7), kWhite);
  EXPECT_EQ(dc.GetPixel(1, 3), kWhite);
}

TEST_F(DcTest, OnePixelLinesLeaveOutTheirLastPixel) {
  Dc dc(image_);
  dc.MoveTo(2, 5);
  dc.LineTo(10, 5);
  EXPECT_EQ(InkedColumns(dc, 5, 0, 20), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  // The position moves to the end point although that pixel was not drawn, so a following LineTo
  // would start by lighting it.
  EXPECT_EQ(dc.CurrentPosition(), (Point{10, 5}));
  // A polyline joined end to end lights its corner once and stops short of its end.
  const Point corner[] = {{30, 10}, {40, 10}, {40, 20}};
  dc.Polyline(corner);
  // The first segment ends at column 39; this pixel comes from the second, which starts here.
  EXPECT_EQ(dc.GetPixel(40, 10), kBlack);
  EXPECT_EQ(dc.GetPixel(40, 19), kBlack);
  EXPECT_EQ(dc.GetPixel(40, 20), kWhite);
  // So does a diagonal one.
  dc.MoveTo(2, 20);
  dc.LineTo(7, 25);
  EXPECT_EQ(dc.GetPixel(2, 20), kBlack);
  EXPECT_EQ(dc.GetPixel(6, 24), kBlack);
  EXPECT_EQ(dc.GetPixel(7, 25), kWhite);
}

TEST_F(DcTest, PatternBrushDrawsZeroBitsInTextColourAndOnesInBackground) {
  Dc dc(image_);
  dc.SetTextColor(kBlack);
  dc.SetBkColor(kRed);
  dc.FillRect(Rect{0, 0, 16, 16}, Brush::Pattern({0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}));
  // Row 0 is 0x55 (0 1 0 1 ...), row 1 is 0xAA; the pattern repeats from the origin.
  EXPECT_EQ(dc.GetPixel(0, 0), kBlack);
  EXPECT_EQ(dc.GetPixel(1, 0), kRed);
  EXPECT_EQ(dc.GetPixel(0, 1), kRed);
  // Pixel (9, 9) falls on row 1, column 1 of the repeated pattern, as 9 mod 8 is 1. Row 1 is 0xAA,
  // bits 1 0 1 0 from the left, so column 1 is a 0 bit and takes the text colour.
  EXPECT_EQ(dc.GetPixel(9, 9), kBlack);
}

TEST_F(DcTest, ExtTextOutPlacesTextByItsAlignmentAndClips) {
  struct Case {
    const char* what;
    std::uint32_t align;
    bool inkLeftOf32;
    bool inkRightOf32;
  };
  const Case cases[] = {
      {"left", TA_LEFT, false, true},
      {"right", TA_RIGHT, true, false},
      {"centre", TA_CENTER, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    image_.fill(Qt::white);
    Dc dc(image_);
    dc.SelectFont(FontForFace(u"Tahoma", 14));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(c.align);
    // Column 32 is the reference point: the text starts there, ends there or straddles it. With no
    // options set, the rectangle may be null.
    ASSERT_TRUE(dc.ExtTextOut(32, 10, 0, nullptr, u"MMMM"));
    bool left = false;
    bool right = false;
    // All rows are scanned because the rows that hold glyphs depend on the font's metrics.
    for (int y = 0; y < image_.height(); ++y) {
      left = left || !InkedColumns(dc, y, 0, 32).empty();
      right = right || !InkedColumns(dc, y, 32, image_.width()).empty();
    }
    EXPECT_EQ(left, c.inkLeftOf32);
    EXPECT_EQ(right, c.inkRightOf32);
  }

  image_.fill(Qt::white);
  Dc dc(image_);
  dc.SelectFont(FontForFace(u"Tahoma", 14));
  // The text starts at column 4 and is long enough to pass column 20, so without the clip there
  // would be ink on both sides.
  const Rect clip{10, 0, 20, 48};
  ASSERT_TRUE(dc.ExtTextOut(4, 10, ETO_CLIPPED, &clip, u"MMMMMMMM"));
  for (int y = 0; y < image_.height(); ++y) {
    EXPECT_TRUE(InkedColumns(dc, y, 0, 10).empty()) << y;
    EXPECT_TRUE(InkedColumns(dc, y, 20, image_.width()).empty()) << y;
  }
  EXPECT_FALSE(dc.ExtTextOut(4, 10, ETO_CLIPPED, nullptr, u"M"));
}

TEST_F(DcTest, PrefixWidthsGrowAndFitCountsWhatFits) {
  Dc dc(image_);
  dc.SelectFont(FontForFace(u"Tahoma", 13));
  const std::u16string text = u"Window width";
  // Filled with -1 so that entries left unwritten would fail the growth check below.
  std::vector<int> widths(text.size(), -1);
  Size size;
  int fit = -1;
  ASSERT_TRUE(dc.GetTextExtentExPoint(text, 1000, &fit, widths, &size));
  EXPECT_EQ(fit, static_cast<int>(text.size()));
  EXPECT_EQ(widths.back(), size.cx);
  EXPECT_GT(size.cy, 0);
  // Prefix widths are promised only not to shrink. They can be held to strict growth here because
  // each character of this text, the space included, has a width of its own.
  for (std::size_t i = 1; i < widths.size(); ++i)
    EXPECT_GT(widths[i], widths[i - 1]) << i;

  // Exactly the width of five characters fits five; one pixel less fits four.
  ASSERT_TRUE(dc.GetTextExtentExPoint(text, widths[4], &fit, {}, nullptr));
  // widths[4] is the width of text[0..4], five units, and the limit is inclusive.
  EXPECT_EQ(fit, 5);
  ASSERT_TRUE(dc.GetTextExtentExPoint(text, widths[4] - 1, &fit, {}, nullptr));
  EXPECT_EQ(fit, 4);
  // A short buffer gets only what it holds.
  std::vector<int> two(3, -7);
  // The span covers two of the three entries, leaving the last as a guard that must keep its -7. A
  // maxExtent of 0 limits only the fit count, so the widths are still measured in full.
  ASSERT_TRUE(dc.GetTextExtentExPoint(text, 0, nullptr, std::span<int>(two.data(), 2), nullptr));
  EXPECT_EQ(two[0], widths[0]);
  EXPECT_EQ(two[1], widths[1]);
  EXPECT_EQ(two[2], -7);
  // Wide letters are wider than narrow ones: the font really measures.
  EXPECT_GT(dc.GetTextExtentPoint(u"WWWW").cx, dc.GetTextExtentPoint(u"iiii").cx);
}

TEST_F(DcTest, FitNeverSplitsASurrogatePair) {
  Dc dc(image_);
  dc.SelectFont(FontForFace(u"Tahoma", 13));
  const std::u16string text = u"a\U0001F600b";  // a, a pair, b
  std::vector<int> widths(text.size());
  ASSERT_TRUE(dc.GetTextExtentExPoint(text, 1000, nullptr, widths, nullptr));
  EXPECT_EQ(widths[1], widths[0]);  // the high half adds nothing by itself
  int fit = -1;
  // The limit is one pixel short of the whole pair. It still admits widths[1], which equals
  // widths[0], so counting prefixes by width alone would give 2 and cut the pair in half; the
  // answer must be 1.
  ASSERT_TRUE(dc.GetTextExtentExPoint(text, widths[2] - 1, &fit, {}, nullptr));
  EXPECT_EQ(fit, 1);
}

TEST_F(DcTest, DrawTextStripsMnemonicsUnlessAskedNotTo) {
  Dc dc(image_);
  dc.SelectFont(FontForFace(u"Tahoma", 13));
  const auto measure = [&](std::u16string_view text, std::uint32_t format) {
    // Made anew for each call because DT_CALCRECT writes the result into it. Its left edge is 0,
    // so the right edge is the text's width.
    Rect rect{0, 0, 200, 40};
    dc.DrawText(text, rect, format | DT_CALCRECT | DT_SINGLELINE);
    return rect.right;
  };
  EXPECT_EQ(measure(u"&File", 0), measure(u"File", DT_NOPREFIX));
  EXPECT_EQ(measure(u"A&&B", 0), measure(u"A&B", DT_NOPREFIX));
  EXPECT_GT(measure(u"&File", DT_NOPREFIX), measure(u"File", DT_NOPREFIX));
}

TEST_F(DcTest, DrawTextAlignsInsideItsRectangle) {
  struct Case {
    std::uint32_t format;
    bool inkInLeftHalf;
    bool inkInRightHalf;
  };
  const Case cases[] = {{DT_LEFT, true, false}, {DT_RIGHT, false, true}, {DT_CENTER, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    image_.fill(Qt::white);
    Dc dc(image_);
    dc.SelectFont(FontForFace(u"Tahoma", 12));
    // As wide as the image, so column 32 splits it into the halves checked below.
    Rect rect{0, 0, 64, 20};
    dc.DrawText(u"ii", rect, c.format | DT_SINGLELINE | DT_VCENTER);
    bool left = false;
    bool right = false;
    for (int y = 0; y < 20; ++y) {
      left = left || !InkedColumns(dc, y, 0, 32).empty();
      right = right || !InkedColumns(dc, y, 32, 64).empty();
    }
    EXPECT_EQ(left, c.inkInLeftHalf);
    EXPECT_EQ(right, c.inkInRightHalf);
    EXPECT_TRUE(InkedColumns(dc, 30, 0, 64).empty());  // below the rectangle
  }
}

TEST_F(DcTest, StretchBltScalesWithoutSmoothing) {
  Bitmap source = CreateCompatibleBitmap(2, 2);
  ASSERT_TRUE(source.Valid());
  source.image.setPixel(0, 0, ToQRgb(kRed));
  source.image.setPixel(1, 0, ToQRgb(kBlue));
  source.image.setPixel(0, 1, ToQRgb(kWhite));
  source.image.setPixel(1, 1, ToQRgb(kBlack));
  Dc dc(image_);
  // Each source pixel becomes a 2 x 2 block. Smoothing would blend colours where blocks meet, so
  // exact matches on all 16 pixels rule it out.
  ASSERT_TRUE(dc.StretchBlt(10, 10, 4, 4, source, 0, 0, 2, 2));
  const ColorRef expected[4][4] = {{kRed, kRed, kBlue, kBlue},
                                   {kRed, kRed, kBlue, kBlue},
                                   {kWhite, kWhite, kBlack, kBlack},
                                   {kWhite, kWhite, kBlack, kBlack}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(dc.GetPixel(10 + x, 10 + y), expected[y][x]) << x << "," << y;
  }
  // Source offset (1, 0) picks the blue pixel, and the white neighbour shows that only one column
  // was copied.
  ASSERT_TRUE(dc.BitBlt(30, 30, 1, 1, source, 1, 0));
  EXPECT_EQ(dc.GetPixel(30, 30), kBlue);
  EXPECT_EQ(dc.GetPixel(31, 30), kWhite);
  EXPECT_FALSE(dc.StretchBlt(0, 0, 0, 4, source, 0, 0, 2, 2));
  // A default-made Bitmap holds no usable image and counts as an invalid source.
  EXPECT_FALSE(dc.BitBlt(0, 0, 2, 2, Bitmap{}, 0, 0));
}

TEST_F(DcTest, PixelReadsOutsideOrOnOtherDevicesAreInvalid) {
  Dc dc(image_);
  EXPECT_EQ(dc.GetPixel(-1, 0), CLR_INVALID);
  EXPECT_EQ(dc.GetPixel(64, 0), CLR_INVALID);
  QImage none;
  // A painter cannot start on a null image, so the Dc is invalid and even measuring, which draws
  // nothing, reports false.
  Dc invalid(none);
  EXPECT_FALSE(invalid.Valid());
  EXPECT_FALSE(invalid.GetTextExtentExPoint(u"x", 0, nullptr, {}, nullptr));
}

}  // namespace
}  // namespace qv::platform
