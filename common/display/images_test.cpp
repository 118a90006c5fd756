/*
 * Checks dpi reading, strip scaling, image list loading and icon making against bitmaps of the
 * resource library. The expected sizes are worked out from the rounding formulas, while pixel
 * colours show that cells keep their place and that the mask takes effect. Tests that depend on
 * the screen pin its dpi before loading, so their results do not hang on the real display. Most
 * tests walk a table of cases, each traced by its label or id.
 */
#include "common/display/images.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>

#include "common/display/dpi_scale.h"
#include "common/display/dpi_test_support.h"
#include "common/platform/resources.h"
#include "common/platform/ui/gdi/gui_test_environment.h"

namespace qv::display {
namespace {

using platform::Bitmap;
using platform::ColorRef;
using platform::ImageList;

// Bitmaps of the stand-in resource library (docs/display.md): four 16 x 16 cells at
// 96 dpi, their 32 x 32 twin at 192 dpi, one 16 x 16 contact picture at 200 dpi.
constexpr std::uint32_t kStrip = 900;
constexpr std::uint32_t kStripHiRes = 901;
constexpr std::uint32_t kContact200Dpi = 902;
// An id without a bitmap, for the paths where loading fails.
constexpr std::uint32_t kMissing = 4711;

// Colours that mark single cells of the strip: red is looked for in cell 1, blue in cell 2.
constexpr ColorRef kCalendarRed = platform::RgbColor(192, 0, 0);
constexpr ColorRef kContactBlue = platform::RgbColor(0, 64, 192);

// Loads the library afresh for each test, after the base class has done its own set-up. The fatal
// assertion keeps a test body from running without a module.
class ImagesTest : public testing::DpiTest {
 protected:
  void SetUp() override {
    DpiTest::SetUp();
    module_ = platform::LoadResourceLibrary(platform::kSuiteResourceLibrary);
    ASSERT_TRUE(module_.valid()) << "libquorvaneres.so is expected in $QV_BIN_DIR";
  }

  // How many pixels of one cell of a strip have `colour`.
  static int CountInCell(const QImage& image, int cell, int cellWidth, ColorRef colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      // Cell 1 of a strip with 24-pixel cells covers the columns 24 to 47; the full height is
      // searched.
      for (int x = cell * cellWidth; x < (cell + 1) * cellWidth; ++x) {
        count += platform::FromQRgb(image.pixel(x, y)) == colour ? 1 : 0;
      }
    }
    return count;
  }

  platform::ResourceModule module_;
};

TEST_F(ImagesTest, BitmapDpiComesFromPelsPerMeterRaisedTo96) {
  struct Case {
    std::uint32_t id;
    BitmapDpi expected;
  };
  // 0 ppm is raised to 3780, giving 379968 / 3937 = 96; 7874 ppm gives 789368 / 3937 = 200. The
  // missing bitmap takes the defaults of BitmapDpi instead.
  const Case cases[] = {
      {kStrip, {96, 96}},            // 0 ppm
      {kStripHiRes, {192, 192}},     // 7559 ppm
      {kContact200Dpi, {200, 200}},  // 7874 ppm
      {kMissing, {96, 96}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BitmapResourceDpi(module_, c.id), c.expected) << c.id;
}

TEST_F(ImagesTest, ScaleBitmapStripResizesEveryCellInItsPlace) {
  struct Case {
    const char* what;
    int cellWidth;
    int cellHeight;
    int across;
    int down;
    bool result;
    int width;  // of the whole bitmap afterwards
    int height;
  };
  // The strip is 64 x 16. Cut into 32 x 2 it has cells of 2 x 8, which shrink to 1 x 4 and make 32
  // x 8 in all. The refused cases expect 64 x 16 again, which shows that the bitmap was left
  // alone.
  const Case cases[] = {
      {"width 24, height from the shape", 24, 0, 4, 1, true, 96, 24},
      {"height 32, width from the shape", 0, 32, 4, 1, true, 128, 32},
      {"stretched", 20, 10, 4, 1, true, 80, 10},
      {"already that size", 16, 16, 4, 1, true, 64, 16},
      {"two rows of 2 x 8 cells to 1 x 4", 0, 4, 32, 2, true, 32, 8},
      {"no cells across", 24, 0, 0, 1, false, 64, 16},
      {"no cells down", 24, 0, 4, 0, false, 64, 16},
      {"both sizes 0", 0, 0, 4, 1, false, 64, 16},
      {"a negative size", -24, 0, 4, 1, false, 64, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded anew for each case, because a successful scaling replaces the bitmap.
    Bitmap bitmap = platform::LoadBitmapResource(module_, kStrip);
    ASSERT_TRUE(bitmap.Valid());
    EXPECT_EQ(ScaleBitmapStrip(bitmap, c.cellWidth, c.cellHeight, c.across, c.down), c.result);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
  }
  // The red calendar band stays in cell 1 only.
  Bitmap bitmap = platform::LoadBitmapResource(module_, kStrip);
  ASSERT_TRUE(ScaleBitmapStrip(bitmap, 24, 0, 4, 1));
  for (int cell = 0; cell < 4; ++cell) {
    // Compares two truths, so the test fails both when red is lost from cell 1 and when it spills
    // into another cell.
    EXPECT_EQ(CountInCell(bitmap.image, cell, 24, kCalendarRed) > 0, cell == 1) << cell;
  }
  Bitmap missing;
  EXPECT_FALSE(ScaleBitmapStrip(missing, 24, 0, 4, 1));
}

TEST_F(ImagesTest, ScaledImageListsFollowTheScreenDpi) {
  struct Case {
    const char* what;
    std::uint32_t dpi;
    std::uint32_t id;
    int cellWidth;
    int expectedCell;  // 0: no list
  };
  // Scaling to 131 dpi gives 2144 / 96 = 22 from the normal strip and 4288 / 192 = 22 from the
  // twin. Only 96 to 192 is a whole multiple and stretches the strip in one piece; halving goes
  // cell by cell.
  const Case cases[] = {
      {"same dpi: as it is", 96, kStrip, 16, 16},
      {"96 to 192: doubled", 192, kStrip, 16, 32},
      {"96 to 131: cell by cell", 131, kStrip, 16, 22},
      {"192 to 131", 131, kStripHiRes, 32, 22},
      {"192 to 96: halved", 96, kStripHiRes, 32, 16},
      {"cell width 0: the loader as it is", 192, kStrip, 0, 16},
      {"a missing bitmap", 131, kMissing, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before the load, which reads the screen's dpi while it runs.
    PinDpi(c.dpi);
    ImageList list = LoadScaledImageList(module_, c.id, c.cellWidth, 2, kMaskGreen);
    if (c.expectedCell == 0) {
      EXPECT_FALSE(list.Valid());
      continue;
    }
    ASSERT_TRUE(list.Valid());
    EXPECT_EQ(list.CellWidth(), c.expectedCell);
    EXPECT_EQ(list.CellHeight(), c.expectedCell);
    // The cell count comes from the unscaled bitmap, 64 / 16 or 128 / 32, so scaling does not
    // change it.
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE((list.Flags() & platform::ILC_MASK) != 0);
    // Scaled or not, the corner is the mask colour and the contact stays blue.
    EXPECT_EQ(qAlpha(list.Image(2).pixel(0, 0)), 0);
    // Image(2) is a picture of one cell, hence cell index 0.
    EXPECT_GT(CountInCell(list.Image(2), 0, c.expectedCell, kContactBlue), 0);
  }
  // 192 dpi sends the 96 dpi strip through scaling, so this covers the list created here and not
  // the platform loader's. Without a mask the corner pixel stays opaque.
  PinDpi(192);
  ImageList unmasked = LoadScaledImageList(module_, kStrip, 16, 2, platform::CLR_NONE);
  ASSERT_TRUE(unmasked.Valid());
  EXPECT_EQ(unmasked.Flags() & platform::ILC_MASK, 0u);
  EXPECT_EQ(qAlpha(unmasked.Image(0).pixel(0, 0)), 255);
}

TEST_F(ImagesTest, HighResolutionScreensTakeTheHighResolutionBitmap) {
  struct Case {
    const char* what;
    std::uint32_t dpi;
    std::uint32_t normal;
    std::uint32_t highResolution;
    int expectedCell;  // 0: no list
  };
  // The twin stands in for nothing below the high-resolution limit: with only the twin present, a
  // 96 dpi screen gets no list. In the other direction the normal strip does fill in, with 16
  // scaled to 32.
  const Case cases[] = {
      {"96: the normal one", 96, kStrip, kStripHiRes, 16},
      {"131: the normal one, scaled", 131, kStrip, kStripHiRes, 22},
      {"192: the twin", 192, kStrip, kStripHiRes, 32},
      {"192 without the twin: the normal one, scaled", 192, kStrip, kMissing, 32},
      {"192 with only the twin", 192, kMissing, kStripHiRes, 32},
      {"96 with only the twin", 96, kMissing, kStripHiRes, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PinDpi(c.dpi);
    ImageList list = LoadImageListForDpi(module_, c.normal, c.highResolution, 16, kMaskGreen);
    EXPECT_EQ(list.Valid() ? list.CellWidth() : 0, c.expectedCell);
  }
}

TEST_F(ImagesTest, MaskedIconsAreTransparentWhereTheBitmapIsGreen) {
  Bitmap bitmap = platform::LoadBitmapResource(module_, kContact200Dpi);
  platform::Icon icon;
  // The icon keeps the 16 pixels asked for although the bitmap is a 200 dpi one, as no dpi enters
  // here.
  ASSERT_TRUE(BitmapToMaskedIcon(bitmap, 16, 16, icon));
  EXPECT_FALSE(bitmap.Valid());
  ASSERT_TRUE(icon.Valid());
  EXPECT_EQ(icon.image.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(icon.image.pixel(0, 0)), 0);
  EXPECT_EQ(platform::FromQRgb(icon.image.pixel(6, 1)), kContactBlue);
  EXPECT_EQ(qAlpha(icon.image.pixel(6, 1)), 255);

  Bitmap narrow = platform::LoadBitmapResource(module_, kContact200Dpi);
  platform::Icon untouched;
  // One pixel wider than the bitmap, so there is no complete cell to add.
  EXPECT_FALSE(BitmapToMaskedIcon(narrow, 17, 16, untouched));
  EXPECT_TRUE(narrow.Valid());
  EXPECT_FALSE(untouched.Valid());
  Bitmap none;
  EXPECT_FALSE(BitmapToMaskedIcon(none, 16, 16, untouched));
}

}  // namespace
}  // namespace qv::display
