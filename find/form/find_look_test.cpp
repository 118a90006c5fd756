#include "find/form/find_look.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <cstdlib>

#include "common/display/dpi_test_support.h"
#include "common/platform/ui/gdi/gui_test_environment.h"

namespace qv::find {
namespace {

// Find's bitmaps without the high-resolution ones, or with them damaged.
std::span<const std::uint8_t> WithoutHighResolution(std::uint32_t id) {
  if (id == kKindImagesBitmapHiRes || id == kFindGlyphBitmapHiRes || id == kArrowBitmapHiRes) {
    return {};
  }
  return FindBitmapFile(id);
}

std::span<const std::uint8_t> DamagedHighResolution(std::uint32_t id) {
  static const std::uint8_t kJunk[] = {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8};
  if (id == kKindImagesBitmapHiRes || id == kFindGlyphBitmapHiRes || id == kArrowBitmapHiRes) {
    return kJunk;
  }
  return FindBitmapFile(id);
}

std::span<const std::uint8_t> Nothing(std::uint32_t) {
  return {};
}

struct Cell {
  int width;
  int height;
  int count;
};

void ExpectCells(const platform::ImageList& list, const Cell& cell) {
  ASSERT_TRUE(list.Valid());
  EXPECT_EQ(list.CellWidth(), cell.width);
  EXPECT_EQ(list.CellHeight(), cell.height);
  EXPECT_EQ(list.Count(), cell.count);
}

struct LookCase {
  FindScale scale;
  int boldHeight;
  int formHeight;
  Cell kinds;
  Cell glyph;
  Cell arrow;
};

TEST(FindLookTest, FontsAndImagesFollowTheScreen) {
  const LookCase cases[] = {
      {{96, 96}, 13, 14, {16, 32, 5}, {23, 26, 1}, {16, 16, 1}},
      {{131, 131}, 13, 14, {16, 32, 5}, {23, 26, 1}, {16, 16, 1}},
      // Across decides the choice, down the point height.
      {{96, 192}, 13, 14, {16, 32, 5}, {23, 26, 1}, {16, 16, 1}},
      {{192, 144}, -16, -16, {32, 64, 5}, {46, 52, 1}, {32, 32, 1}},
      {{192, 192}, -21, -21, {32, 64, 5}, {46, 52, 1}, {32, 32, 1}},
      // -22.2 truncates to -22. The strips are cut at the scaled width: 33-wide cells hold
      // four of the five large kind pictures, and a 48-wide glyph or 33-wide arrow does not
      // fit its large bitmap at all, so those come from the normal ones.
      {{200, 200}, -22, -22, {33, 64, 4}, {23, 26, 1}, {16, 16, 1}},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale.dpiX << " x " << c.scale.dpiY << " dpi");
    const FindLook look = LoadFindLook(c.scale);
    EXPECT_EQ(look.boldHeight, c.boldHeight);
    EXPECT_EQ(look.bold.pixelSize(), std::abs(c.boldHeight));
    EXPECT_EQ(look.bold.weight(), QFont::Bold);
    EXPECT_EQ(look.formHeight, c.formHeight);
    EXPECT_EQ(look.form.pixelSize(), std::abs(c.formHeight));
    EXPECT_EQ(look.form.weight(), QFont::Normal);
    ExpectCells(look.kindImages, c.kinds);
    ExpectCells(look.findGlyph, c.glyph);
    ExpectCells(LoadArrowGlyph(c.scale), c.arrow);
  }
}

TEST(FindLookTest, AHighResolutionBitmapThatFailsFallsBackToTheNormalOne) {
  for (const FindBitmapSource source : {&WithoutHighResolution, &DamagedHighResolution}) {
    const FindLook look = LoadFindLook(FindScale{192, 192}, source);
    ExpectCells(look.kindImages, {16, 32, 5});
    ExpectCells(look.findGlyph, {23, 26, 1});
    ExpectCells(LoadArrowGlyph(FindScale{192, 192}, source), {16, 16, 1});
  }
  // Without any bitmap the lists are none and the fonts are still made.
  const FindLook bare = LoadFindLook(FindScale{192, 192}, &Nothing);
  EXPECT_FALSE(bare.kindImages.Valid());
  EXPECT_FALSE(bare.findGlyph.Valid());
  EXPECT_FALSE(LoadArrowGlyph(FindScale{96, 96}, &Nothing).Valid());
  EXPECT_EQ(bare.bold.pixelSize(), 21);
}

TEST(FindLookTest, GreenIsTransparentInEveryList) {
  for (const FindScale scale : {FindScale{96, 96}, FindScale{192, 192}}) {
    const FindLook look = LoadFindLook(scale);
    for (const platform::ImageList* list : {&look.kindImages, &look.findGlyph}) {
      const QImage image = list->Image(0);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << scale.dpiX;
      // The picture itself stays opaque.
      bool opaque = false;
      for (int y = 0; y < image.height() && !opaque; ++y) {
        for (int x = 0; x < image.width() && !opaque; ++x) {
          opaque = qAlpha(image.pixel(x, y)) == 255;
        }
      }
      EXPECT_TRUE(opaque) << scale.dpiX;
    }
  }
}

class ScreenLookTest : public display::testing::DpiTest {};

TEST_F(ScreenLookTest, TheScreensResolutionChoosesTheLook) {
  PinDpi(192);
  const FindLook look = LoadFindLookForScreen();
  EXPECT_EQ(look.scale.dpiX, 192);
  EXPECT_EQ(look.scale.dpiY, 192);
  EXPECT_EQ(look.boldHeight, -21);
  ExpectCells(look.kindImages, {32, 64, 5});
}

}  // namespace
}  // namespace qv::find
