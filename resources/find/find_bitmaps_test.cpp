/*
 * Decodes each embedded BMP with the platform's own reader and checks the result against the
 * drawing rules. The first test covers size, resolution and background for each number, the second
 * the numbers without a file, and the last compares the small strip's cells with each other and
 * with the large strip.
 */
#include "resources/find/find_bitmaps.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <optional>

#include "common/platform/ui/gdi/bitmap.h"

namespace qv::find {
namespace {

constexpr QRgb kGreen = qRgb(0, 255, 0);

// Rounds to the nearest whole dpi: 3937 is a hundred times the inches in a metre, and 1968 is half
// of that. The floor of 3780 makes an unstated 0 read as 96 (379968 / 3937), while 7559 gives 192.
int DpiOf(int pelsPerMeter) {
  return (std::max(pelsPerMeter, 3780) * 100 + 1968) / 3937;
}

// An image without pixels counts as all green, so callers first make sure there is one.
bool AllGreen(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The mask drops alpha, so only the colour channels decide.
      if ((image.pixel(x, y) & 0xFFFFFFu) != (kGreen & 0xFFFFFFu)) return false;
    }
  }
  return true;
}

struct Expected {
  std::uint32_t id;
  int width;
  int height;
  int dpi;
};

TEST(FindBitmapsTest, EveryNumberIsAWellFormedBmpOfItsSizeOnGreen) {
  const Expected cases[] = {
      {kFindGlyphBitmap, 23, 26, 96},       {kKindImagesBitmap, 80, 32, 96},
      {kArrowBitmap, 16, 16, 96},           {kArrowBitmapHiRes, 32, 32, 192},
      {kFindGlyphBitmapHiRes, 46, 52, 192}, {kKindImagesBitmapHiRes, 160, 64, 192},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<platform::BmpHeader> header = platform::ReadBmpHeader(FindBitmapFile(c.id));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(DpiOf(header->xPelsPerMeter), c.dpi);
    EXPECT_EQ(DpiOf(header->yPelsPerMeter), c.dpi);
    const platform::Bitmap bitmap = platform::ParseBmp(FindBitmapFile(c.id));
    ASSERT_TRUE(bitmap.Valid());
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_EQ(bitmap.image.pixel(0, 0) & 0xFFFFFFu, kGreen & 0xFFFFFFu);
    EXPECT_FALSE(AllGreen(bitmap.image)) << "nothing is drawn";
  }
}

TEST(FindBitmapsTest, OtherNumbersHaveNoFile) {
  // 101, 104, 109 and 114 border the runs 102-103 and 110-113.
  for (const std::uint32_t id : {0u, 101u, 104u, 109u, 114u, 900u}) {
    EXPECT_TRUE(FindBitmapFile(id).empty()) << id;
  }
}

// The kind strips: five different pictures in the upper halves of their cells, and the
// large strip the small one with every pixel doubled.
TEST(FindBitmapsTest, TheKindStripsHoldFiveDifferentPicturesInStep) {
  const QImage small = platform::ParseBmp(FindBitmapFile(kKindImagesBitmap)).image;
  const QImage large = platform::ParseBmp(FindBitmapFile(kKindImagesBitmapHiRes)).image;
  ASSERT_FALSE(small.isNull());
  ASSERT_FALSE(large.isNull());
  for (int cell = 0; cell < 5; ++cell) {
    SCOPED_TRACE(cell);
    const QImage picture = small.copy(cell * 16, 0, 16, 16);
    EXPECT_FALSE(AllGreen(picture)) << "the picture is missing";
    EXPECT_TRUE(AllGreen(small.copy(cell * 16, 16, 16, 16))) << "the lower half is background";
    // Looking back only at earlier cells compares each pair once, ten in all.
    for (int other = 0; other < cell; ++other) {
      EXPECT_NE(picture, small.copy(other * 16, 0, 16, 16)) << "same as cell " << other;
    }
  }
  for (int y = 0; y < large.height(); ++y) {
    for (int x = 0; x < large.width(); ++x) {
      // Integer halving maps each 2 x 2 block to one small pixel: (32, 4) and (33, 5) both to (16,
      // 2). The assertion stops at the first mismatch, which keeps a shifted strip from reporting
      // thousands.
      ASSERT_EQ(large.pixel(x, y), small.pixel(x / 2, y / 2)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace qv::find
