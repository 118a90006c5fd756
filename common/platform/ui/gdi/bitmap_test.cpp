/*
 * Checks BMP parsing, the library's bitmaps and the image lists through their public functions
 * alone. The BMP tests build one small file in memory and overwrite header fields by byte offset,
 * so they need no library. The fixture's tests load the resource library afresh for each test and
 * ask for bitmaps by number. Pixels are compared as ColorRef values after FromQRgb has dropped
 * their alpha, and drawing is judged by painting on an in-memory QImage through a Dc and reading
 * the pixels back.
 */
#include "common/platform/ui/gdi/bitmap.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/platform/resources.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/gdi/gui_test_environment.h"

namespace qv::platform {
namespace {

// Bitmaps of the stand-in resource library (docs/display.md).
constexpr std::uint32_t kStrip = 900;
constexpr std::uint32_t kStripHiRes = 901;
constexpr std::uint32_t kContact200Dpi = 902;
constexpr std::uint32_t kMissing = 4711;

// The ground colour of the strip's cells. The tests also pass it as the mask colour, so the same
// pixels are either drawn green or left out.
constexpr ColorRef kGreen = RgbColor(0, 255, 0);
constexpr ColorRef kRed = RgbColor(255, 0, 0);
constexpr ColorRef kContactBlue = RgbColor(0, 64, 192);
constexpr ColorRef kCalendarRed = RgbColor(192, 0, 0);

// Low byte first; the casts drop every bit above the sixteenth. Nothing checks the offset, so at +
// 1 must lie inside the file.
void Put16(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
  file[at] = static_cast<std::uint8_t>(value);
  file[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
// Two little-endian halves, low half first: 3780 is 0x0EC4 and is stored as C4 0E 00 00.
void Put32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
  Put16(file, at, value & 0xFFFF);
  Put16(file, at + 2, value >> 16);
}

// A 3 x 2 BMP file of 24 bits, bottom-up: top row red, green, blue; bottom row black,
// white, grey. Tests damage it field by field.
std::vector<std::uint8_t> SmallBmp(std::int32_t xPpm = 3780, std::int32_t yPpm = 3780) {
  // 3 pixels take 9 bytes, rounded up to 12, so the whole file has 54 + 24 = 78 bytes.
  const std::uint32_t stride = 12;  // 3 pixels * 3 bytes, padded to 4
  // The zero fill also sets the fields not written below, such as the compression at 30 and the
  // colour count at 46, and the three padding bytes of each row.
  std::vector<std::uint8_t> file(54 + stride * 2, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, static_cast<std::uint32_t>(file.size()));
  Put32(file, 10, 54);
  Put32(file, 14, 40);
  Put32(file, 18, 3);
  Put32(file, 22, 2);
  Put16(file, 26, 1);
  Put16(file, 28, 24);
  Put32(file, 38, static_cast<std::uint32_t>(xPpm));
  Put32(file, 42, static_cast<std::uint32_t>(yPpm));
  // The bottom row is stored first because the height is positive. With blue leading, 0, 0, 255 is
  // red.
  const std::uint8_t bottom[9] = {0, 0, 0, 255, 255, 255, 128, 128, 128};  // BGR
  const std::uint8_t top[9] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
  std::copy(std::begin(bottom), std::end(bottom), file.begin() + 54);
  std::copy(std::begin(top), std::end(top), file.begin() + 54 + stride);
  return file;
}

TEST(BmpTest, ParsesPixelsAndKeepsPelsPerMeterAsWritten) {
  // The two densities differ, and one is 0, so swapping them or replacing an unstated one with a
  // default would fail the checks below.
  const std::vector<std::uint8_t> file = SmallBmp(0, 7874);
  const Bitmap bitmap = ParseBmp(file);
  ASSERT_TRUE(bitmap.Valid());
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.xPelsPerMeter, 0);
  EXPECT_EQ(bitmap.yPelsPerMeter, 7874);
  EXPECT_EQ(bitmap.bitsPerPixel, 24);
  // Row 0 of the image comes from the second stored row, which shows that the rows were turned
  // over.
  EXPECT_EQ(FromQRgb(bitmap.image.pixel(0, 0)), kRed);
  EXPECT_EQ(FromQRgb(bitmap.image.pixel(2, 0)), RgbColor(0, 0, 255));
  EXPECT_EQ(FromQRgb(bitmap.image.pixel(1, 1)), RgbColor(255, 255, 255));
}

TEST(BmpTest, ShortOrMalformedFilesGiveAnInvalidBitmap) {
  const std::vector<std::uint8_t> good = SmallBmp();
  // The undamaged file has to pass first; otherwise the refusals below would prove nothing.
  ASSERT_TRUE(ParseBmp(good).Valid());
  // Every cut-off file, down to nothing.
  for (std::size_t size = 0; size < good.size(); ++size) {
    // The longest cut keeps 77 of the 78 bytes and loses only a padding byte, so even the last row
    // must be complete with its padding.
    const std::vector<std::uint8_t> cut(good.begin(),
                                        good.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ReadBmpHeader(cut).has_value()) << size;
    EXPECT_FALSE(ParseBmp(cut).Valid()) << size;
  }
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  // Each case breaks one rule of an otherwise good file. Three rows need 36 bytes where 24 exist,
  // and a width of 5 needs rows of 16 bytes, 32 in all. The start 0xFFFFFFF0 plus 24 bytes would
  // wrap to 8 in 32 bits and seem to fit, so that sum needs a wider type.
  const Case cases[] = {
      {"not BM", [](auto& f) { f[1] = 'A'; }},
      {"info header size 0", [](auto& f) { Put32(f, 14, 0); }},
      {"info header size 41", [](auto& f) { Put32(f, 14, 41); }},
      {"info header larger than the file", [](auto& f) { Put32(f, 14, 124); }},
      {"width 0", [](auto& f) { Put32(f, 18, 0); }},
      {"negative width", [](auto& f) { Put32(f, 18, static_cast<std::uint32_t>(-3)); }},
      {"height 0", [](auto& f) { Put32(f, 22, 0); }},
      {"most negative height", [](auto& f) { Put32(f, 22, 0x80000000u); }},
      {"huge width", [](auto& f) { Put32(f, 18, 100000); }},
      {"two planes", [](auto& f) { Put16(f, 26, 2); }},
      {"3 bits per pixel", [](auto& f) { Put16(f, 28, 3); }},
      {"unknown compression", [](auto& f) { Put32(f, 30, 7); }},
      {"RLE8 on 24 bits", [](auto& f) { Put32(f, 30, 1); }},
      {"pixels start inside the header", [](auto& f) { Put32(f, 10, 20); }},
      {"pixels start past the end", [](auto& f) { Put32(f, 10, 0xFFFFFFF0u); }},
      {"more rows than data", [](auto& f) { Put32(f, 22, 3); }},
      {"wider than the data", [](auto& f) { Put32(f, 18, 5); }},
      {"8 bits with 257 colours",
       [](auto& f) {
         // 8-bit pixels can index 256 colours, so 257 is one too many. In the next case the count
         // stays 0, which in a BMP means the full 256 entries: 1024 bytes from byte 54, where the
         // pixels already begin.
         Put16(f, 28, 8);
         Put32(f, 46, 257);
       }},
      {"8 bits whose palette overlaps the pixels", [](auto& f) { Put16(f, 28, 8); }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that damage does not add up.
    std::vector<std::uint8_t> file = good;
    c.damage(file);
    EXPECT_FALSE(ReadBmpHeader(file).has_value()) << c.what;
    EXPECT_FALSE(ParseBmp(file).Valid()) << c.what;
  }
}

TEST(BmpTest, TopDownFilesAreReadTheRightWayUp) {
  std::vector<std::uint8_t> file = SmallBmp();
  // -2 is stored as 0xFFFFFFFE and must be read back as signed. Only the order of the rows
  // changes; Height() still gives 2.
  Put32(file, 22, static_cast<std::uint32_t>(-2));
  const Bitmap bitmap = ParseBmp(file);
  ASSERT_TRUE(bitmap.Valid());
  EXPECT_EQ(bitmap.Height(), 2);
  // The first stored row is now the top one.
  EXPECT_EQ(FromQRgb(bitmap.image.pixel(0, 0)), RgbColor(0, 0, 0));
  EXPECT_EQ(FromQRgb(bitmap.image.pixel(0, 1)), kRed);
}

class ResourceBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadResourceLibrary(kSuiteResourceLibrary);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use the module
    // without checking it again.
    ASSERT_TRUE(module_.valid()) << "libquorvaneres.so is expected in $QV_BIN_DIR";
  }
  // Held for the whole test because the bytes of a bitmap resource live only as long as its
  // library is loaded.
  ResourceModule module_;
};

TEST_F(ResourceBitmapTest, LoadsTheLibrarysBitmapsWithTheirHeaders) {
  struct Case {
    std::uint32_t id;
    int width;
    int height;
    int bits;
    int ppm;
  };
  // The densities are dpi / 0.0254 rounded: 192 dpi gives 7559 and 200 dpi gives 7874. The plain
  // strip states none and must come back as 0.
  const Case cases[] = {
      {kStrip, 64, 16, 24, 0},
      {kStripHiRes, 128, 32, 24, 7559},
      {kContact200Dpi, 16, 16, 8, 7874},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Bitmap bitmap = LoadBitmapResource(module_, c.id);
    ASSERT_TRUE(bitmap.Valid());
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_EQ(bitmap.bitsPerPixel, c.bits);
    EXPECT_EQ(bitmap.xPelsPerMeter, c.ppm);
    EXPECT_EQ(bitmap.yPelsPerMeter, c.ppm);
  }
  // The paletted one is stored top-down: the head is at the top, the ground at the bottom.
  const Bitmap contact = LoadBitmapResource(module_, kContact200Dpi);
  EXPECT_EQ(FromQRgb(contact.image.pixel(6, 1)), kContactBlue);
  EXPECT_EQ(FromQRgb(contact.image.pixel(6, 14)), kGreen);
  // The high-resolution twin draws every pixel of the strip as 2 x 2.
  const Bitmap strip = LoadBitmapResource(module_, kStrip);
  const Bitmap twin = LoadBitmapResource(module_, kStripHiRes);
  for (int y = 0; y < strip.Height(); ++y) {
    for (int x = 0; x < strip.Width(); ++x) {
      // Reads the lower right pixel of each 2 x 2 block; for the strip's last pixel (63, 15) that
      // is (127, 31), the twin's last. The fatal check stops at the first difference instead of
      // reporting up to 1024.
      ASSERT_EQ(twin.image.pixel(2 * x + 1, 2 * y + 1), strip.image.pixel(x, y)) << x << "," << y;
    }
  }
}

TEST_F(ResourceBitmapTest, MissingBitmapsOrLibrariesGiveNothing) {
  EXPECT_FALSE(LoadBitmapResource(module_, kMissing).Valid());
  EXPECT_TRUE(BitmapResourceFile(module_, kMissing).empty());
  // A default-made module stands for a library that was never loaded.
  const ResourceModule none;
  EXPECT_FALSE(LoadBitmapResource(none, kStrip).Valid());
}

TEST_F(ResourceBitmapTest, ImageListsCutStripsIntoCells) {
  ImageList list = ImageList::Create(16, 16, ILC_MASK | ILC_COLOR24, 4, 4);
  const Bitmap strip = LoadBitmapResource(module_, kStrip);
  // 64 / 16 gives four cells per Add, so the second call starts at index 4. It also takes the list
  // past its initial size of 4.
  EXPECT_EQ(list.Add(strip, kGreen), 0);
  EXPECT_EQ(list.Add(strip, kGreen), 4);
  EXPECT_EQ(list.Count(), 8);
  // Only image 1 (the appointment) has the calendar's red band.
  for (int i = 0; i < 4; ++i) {
    // Comparing with i == 1 demands the band in image 1 and its absence in the other three.
    EXPECT_EQ(FromQRgb(list.Image(i).pixel(8, 2)) == kCalendarRed, i == 1) << i;
  }
  // One pixel wider than the strip: not even one whole cell fits, and the list must stay empty.
  ImageList narrow = ImageList::Create(65, 16, ILC_MASK, 1, 1);
  EXPECT_EQ(narrow.Add(strip, kGreen), -1);
  EXPECT_EQ(narrow.Count(), 0);
  ImageList none;
  EXPECT_EQ(none.Add(strip, kGreen), -1);
  EXPECT_FALSE(ImageList::Create(0, 16, 0, 1, 1).Valid());
}

TEST_F(ResourceBitmapTest, TheMaskColourIsNotDrawn) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    ColorRef mask;
    ColorRef expectedBackground;
  };
  // The ground shows the canvas's red only when the list has ILC_MASK and Add gets a mask colour;
  // with either missing, the green is drawn.
  const Case cases[] = {
      {"masked", ILC_MASK, kGreen, kRed},
      {"no mask colour", ILC_MASK, CLR_NONE, kGreen},
      {"a list without ILC_MASK", ILC_COLOR24, kGreen, kGreen},
  };
  const Bitmap strip = LoadBitmapResource(module_, kStrip);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageList list = ImageList::Create(16, 16, c.flags, 4, 0);
    ASSERT_EQ(list.Add(strip, c.mask), 0);
    QImage canvas(32, 32, QImage::Format_RGB32);
    canvas.fill(ToQColor(kRed));
    Dc dc(canvas);
    // Image 2 covers pixels 8 to 23 both ways, so (7, 7) lies just outside it.
    ASSERT_TRUE(list.Draw(dc, 2, 8, 8));
    EXPECT_EQ(dc.GetPixel(8, 8), c.expectedBackground);  // the cell's corner
    EXPECT_EQ(dc.GetPixel(8 + 6, 8 + 1), kContactBlue);  // the contact's head
    EXPECT_EQ(dc.GetPixel(7, 7), kRed);                  // outside the cell
    // Four images have indices 0 to 3; 4 is the first bad one.
    EXPECT_FALSE(list.Draw(dc, 4, 0, 0));
  }
}

TEST_F(ResourceBitmapTest, ImageListLoadImageTakesTheStripAsItIs) {
  // No ILC flags are passed: the mask colour alone must make the list a masked one, which the
  // alpha of 0 below shows. The twin of 128 x 32, cut into squares of 32, also gives four cells.
  ImageList list = ImageListLoadImage(module_, kStrip, 16, 0, kGreen);
  ASSERT_TRUE(list.Valid());
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.CellHeight(), 16);
  EXPECT_EQ(qAlpha(list.Image(0).pixel(0, 0)), 0);
  // A cell width of 0 makes square cells.
  EXPECT_EQ(ImageListLoadImage(module_, kStripHiRes, 0, 0, kGreen).Count(), 4);
  EXPECT_FALSE(ImageListLoadImage(module_, kStrip, 16, 0, kGreen, IMAGE_ICON).Valid());
  EXPECT_FALSE(ImageListLoadImage(module_, kMissing, 16, 0, kGreen).Valid());
}

}  // namespace
}  // namespace qv::platform
