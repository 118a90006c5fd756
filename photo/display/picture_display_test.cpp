/*
 * Checks the tiles and buttons pixel by pixel, using pictures written to a real folder. The
 * fixture pins the display at 96 dpi, creates the picture folder and prepares the process-wide
 * holder, then releases it after each test so that no cached picture or decode count carries over.
 * Tests write files through the host path, search through the device path, and look at the result
 * of Tile() or Button(). Solid red and blue pictures show which file was chosen and where it
 * landed, and a gradient is used to compare scaling.
 */
#include "photo/display/picture_display.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <filesystem>
#include <string>

#include "common/display/dpi_test_support.h"
#include "common/platform/files.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/gdi/gui_test_environment.h"
#include "resources/photo/photo_resources.h"

namespace qv::photo {
namespace {

using platform::ColorRef;
using platform::CustomDraw;
using platform::Dc;
using platform::ImageList;
using platform::Rect;

// kFolder is the folder as the holder sees it and kHostFolder the same folder as the test writes
// to it. The two have to change together, as do kName and kFile.
constexpr char16_t kFolder[] = u"\\My Documents\\Photos";
constexpr char kHostFolder[] = "My Documents/Photos/";
constexpr char16_t kName[] = u"Smith, John";
constexpr char kFile[] = "Smith, John";
constexpr char16_t kPrompt[] = u"Select Image";

enum class Hue { Red, Blue, Other };

// The limits are loose because JPEG does not bring back pure colours exactly. White, the button
// faces and the frame's ground all come out as Other.
Hue HueOf(QRgb pixel) {
  if (qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60) return Hue::Red;
  if (qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60) return Hue::Blue;
  return Hue::Other;
}

QImage Solid(int width, int height, Qt::GlobalColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// A smooth picture, on which a scaled decode and a stretch can be compared.
QImage Gradient(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Blue stays at 128 throughout, so no pixel of the source has the mask colour (204, 255, 0),
      // which would be cut out of the tile.
      image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    }
  }
  return image;
}

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format, 95));
  return bytes;
}

// A 1 x 1 GIF whose one pixel is red (Qt reads GIF but cannot write it).
QByteArray RedGif() {
  static const unsigned char bytes[] = {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01,
                                        0x00, 0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                        0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  // The last byte, 0x3B, is the one LooksWhole asks for at the end of a GIF; a copy cut short
  // loses it.
  return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The bounding box of the red pixels of an image.
Rect RedBounds(const QImage& image) {
  // Starts inside out, so the first red pixel sets all four sides, and an image without red keeps
  // left and top at its full size and right and bottom at 0. Right and bottom lie one past the
  // last red pixel, as in the expected rectangles.
  Rect bounds{image.width(), image.height(), 0, 0};
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (HueOf(image.pixel(x, y)) != Hue::Red) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.top = std::min(bounds.top, y);
      bounds.right = std::max(bounds.right, x + 1);
      bounds.bottom = std::max(bounds.bottom, y + 1);
    }
  }
  return bounds;
}

class PictureDisplayTest : public display::testing::DpiTest {
 protected:
  void SetUp() override {
    DpiTest::SetUp();
    PinDpi(96);
    // The folder has to exist before a test writes to it, since Write only creates the file.
    ASSERT_TRUE(platform::CreateDirectory(kFolder));
    PreparePictureHolder([] { return std::u16string(kFolder); }, kFrameBitmap,
                         kDefaultPictureBackground);
  }
  void TearDown() override {
    ReleasePictureHolder();
    DpiTest::TearDown();
  }

  // An empty file name gives the folder itself, which some tests use to remove everything in it.
  std::filesystem::path PicturePath(const std::string& file) const {
    return HostPath(kHostFolder + file);
  }
  // An ASSERT that fails here leaves only this helper; the test that called it goes on.
  void Write(const std::string& file, const QByteArray& bytes) {
    QFile out(QString::fromStdString(PicturePath(file).string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
  }
  void Save(const std::string& file, const QImage& image, const char* format) {
    Write(file, Encoded(image, format));
  }

  // The one tile shown for `name`; a null image when there is none.
  static QImage Tile(std::u16string_view name = kName) {
    const ImageList* list = FindPicture(name, true);
    if (list == nullptr) return {};
    EXPECT_EQ(list->Count(), 1);
    return list->Image(0);
  }

  // A button of `width` x `height` drawn on a light grey ground.
  static QImage Button(std::u16string_view name, std::uint32_t state, int width = 72,
                       int height = 60) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::lightGray);
    Dc dc(image);
    CustomDraw draw;
    draw.id = kContactImageButton;
    draw.itemState = state;
    // The bounds cover the whole image, so pixel coordinates in the tests are also button
    // coordinates.
    draw.bounds = {0, 0, width, height};
    draw.dc = &dc;
    DrawImageButton(draw, name, kPrompt);
    return image;
  }
};

// Needs no fixture, as it reads the bitmap resource directly. The tile tests build on these facts:
// the corners have the mask colour and the middle is the green through which the picture shows.
TEST(PhotoBitmapTest, FrameIsAPalettedCurvedSquareOnItsGround) {
  const platform::Bitmap frame = platform::ParseBmp(PhotoBitmapFile(kFrameBitmap));
  ASSERT_TRUE(frame.Valid());
  EXPECT_EQ(frame.Width(), kFrameSize);
  EXPECT_EQ(frame.Height(), kFrameSize);
  EXPECT_EQ(frame.bitsPerPixel, 8);
  const QRgb ground = platform::ToQRgb(kTileMaskColour);
  EXPECT_EQ(frame.image.pixel(0, 0), ground);  // a curved corner
  EXPECT_EQ(frame.image.pixel(54, 54), ground);
  EXPECT_EQ(frame.image.pixel(27, 27), qRgb(0, 255, 0));
  EXPECT_EQ(frame.image.pixel(0, 27), qRgb(0, 255, 0));  // straight edge reaches the box
  EXPECT_TRUE(PhotoBitmapFile(kFrameBitmap + 1).empty());
}

struct TileCase {
  int dpi;
  int width;
  int height;
  Rect shown;  // where the picture lies in the tile
};

// At 192 dpi the box is 100 and the tile 110, but the box still starts at (1, 1). For 400 x 100
// the height is 100 * 100 / 400 = 25 and the top (100 - 25) / 2 + 1 = 38, so the picture ends at
// row 63. The 100 x 50 picture keeps its size there because its longer side equals the box.
TEST_F(PictureDisplayTest, PictureIsFittedIntoTheBoxOfTheTile) {
  const TileCase cases[] = {
      {96, 40, 40, {6, 6, 46, 46}},    {96, 80, 80, {1, 1, 51, 51}},
      {96, 100, 50, {1, 13, 51, 38}},  {96, 30, 20, {11, 16, 41, 36}},
      {96, 50, 100, {13, 1, 38, 51}},  {192, 40, 40, {31, 31, 71, 71}},
      {192, 80, 80, {11, 11, 91, 91}}, {192, 100, 50, {1, 26, 101, 76}},
      {192, 30, 20, {36, 41, 66, 61}}, {192, 400, 100, {1, 38, 101, 63}},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, " << c.width << " x " << c.height);
    PinDpi(static_cast<std::uint32_t>(c.dpi));
    Save(std::string(kFile) + ".bmp", Solid(c.width, c.height, Qt::red), "BMP");
    const QImage tile = Tile();
    ASSERT_FALSE(tile.isNull());
    const int tileSize = 55 * c.dpi / 96;
    EXPECT_EQ(tile.width(), tileSize);
    EXPECT_EQ(tile.height(), tileSize);
    // The frame cuts only the corners of a picture that fills the box. Its straight edges still
    // reach the sides, so the bounding box is the full placement.
    EXPECT_EQ(RedBounds(tile), c.shown);
    // Outside the curved square the tile is transparent; inside, around the picture,
    // it has the background colour.
    EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(tile.pixel(tileSize - 1, tileSize / 2)), 0);
    // Pictures that start at column 1 are left out, since only a picture set further in has
    // background between itself and the frame's edge.
    if (c.shown.left > 3) {
      EXPECT_EQ(tile.pixel(c.shown.left - 1, tileSize / 2), qRgb(255, 255, 255));
    }
  }
}

TEST_F(PictureDisplayTest, BackgroundColourFillsAroundThePicture) {
  PreparePictureHolder([] { return std::u16string(kFolder); }, kFrameBitmap,
                       platform::RgbColor(10, 20, 30));
  Save(std::string(kFile) + ".bmp", Solid(30, 20, Qt::red), "BMP");
  const QImage tile = Tile();
  ASSERT_FALSE(tile.isNull());
  // The 30 x 20 picture covers (11, 16) to (41, 36), so these two points lie to the left of it and
  // above it.
  EXPECT_EQ(tile.pixel(5, 27), qRgb(10, 20, 30));
  EXPECT_EQ(tile.pixel(27, 5), qRgb(10, 20, 30));
}

TEST_F(PictureDisplayTest, ExtensionsAreTriedInOrder) {
  struct Case {
    const char* what;
    const char* first;  // extension of the file tried first
    QByteArray firstBytes;
    const char* second;
    QByteArray secondBytes;
    bool shown;  // whether the second file's blue picture shows
  };
  const QByteArray redBmp = Encoded(Solid(20, 20, Qt::red), "BMP");
  const QByteArray redJpeg = Encoded(Solid(20, 20, Qt::red), "JPEG");
  const QByteArray blueJpeg = Encoded(Solid(20, 20, Qt::blue), "JPEG");
  const QByteArray bluePng = Encoded(Solid(20, 20, Qt::blue), "PNG");
  // The first four files are refused and the search goes on to the blue one: the cut JPEG has lost
  // its end marker, and the PNG is known by its content in spite of its name. The empty files end
  // the search, so the good file after them is not reached. In the last case .bmp and .jpg are
  // missing, which does not end it.
  const Case cases[] = {
      {"truncated bmp", ".bmp", redBmp.left(redBmp.size() / 2), ".jpg", blueJpeg, true},
      {"bmp of noise", ".bmp", QByteArray(500, '\x5A'), ".jpg", blueJpeg, true},
      {"truncated jpg", ".jpg", redJpeg.left(redJpeg.size() * 2 / 3), ".jpeg", blueJpeg, true},
      {"png named jpg", ".jpg", bluePng, ".jpeg", blueJpeg, true},
      {"empty bmp", ".bmp", QByteArray(), ".jpg", blueJpeg, false},
      {"empty jpeg", ".jpeg", QByteArray(), ".gif", RedGif(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case with an empty folder, as a file left from an earlier case could be found
    // first.
    std::filesystem::remove_all(PicturePath(""));
    ASSERT_TRUE(platform::CreateDirectory(kFolder));
    Write(kFile + std::string(c.first), c.firstBytes);
    Write(kFile + std::string(c.second), c.secondBytes);
    const QImage tile = Tile();
    if (c.shown) {
      ASSERT_FALSE(tile.isNull());
      EXPECT_EQ(HueOf(tile.pixel(27, 27)), Hue::Blue);
    } else {
      EXPECT_TRUE(tile.isNull());
    }
  }
}

TEST_F(PictureDisplayTest, BmpIsTakenBeforeJpegAndGifIsTakenLast) {
  // The JPEG is written first, so the BMP wins by its place in the extension list and not by the
  // order of writing.
  Save(std::string(kFile) + ".jpg", Solid(20, 20, Qt::blue), "JPEG");
  Save(std::string(kFile) + ".bmp", Solid(20, 20, Qt::red), "BMP");
  EXPECT_EQ(HueOf(Tile().pixel(27, 27)), Hue::Red);

  std::filesystem::remove(PicturePath(std::string(kFile) + ".bmp"));
  std::filesystem::remove(PicturePath(std::string(kFile) + ".jpg"));
  Write(kFile + std::string(".gif"), RedGif());
  const QImage tile = Tile();
  ASSERT_FALSE(tile.isNull());
  // One pixel is centred at (50 - 1) / 2 + 1 = 25 in both directions and is not enlarged.
  EXPECT_EQ(RedBounds(tile), (Rect{25, 25, 26, 26}));

  const QByteArray gif = RedGif();
  // Without its last three bytes the file no longer ends in 0x3B. It is the only file left, so
  // nothing is found.
  Write(kFile + std::string(".gif"), gif.left(gif.size() - 3));
  EXPECT_TRUE(Tile().isNull());
}

TEST_F(PictureDisplayTest, NothingIsFoundForAMissingFileARefusedNameOrAnUnpreparedHolder) {
  EXPECT_EQ(FindPicture(kName, true), nullptr);

  Save(std::string(kFile) + ".bmp", Solid(20, 20, Qt::red), "BMP");
  // The name is cleaned as a file name: "A/B: X" is stored as "A_B_ X".
  Save("A_B_ X.bmp", Solid(20, 20, Qt::red), "BMP");
  EXPECT_NE(FindPicture(u"A/B: X", true), nullptr);
  // A refused name gives what the holder has.
  const ImageList* held = FindPicture(kName, true);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(FindPicture(u"", true), held);
  EXPECT_EQ(FindPicture(std::u16string(251, u'x'), true), held);

  ReleasePictureHolder();
  // The file is still in the folder; null comes from the new holder, which has not been prepared.
  EXPECT_EQ(FindPicture(kName, true), nullptr);
}

TEST_F(PictureDisplayTest, TheFolderIsAskedForAtEverySearch) {
  std::u16string folder = kFolder;
  // The source refers to the local string, so changing `folder` later moves the search without
  // preparing the holder again. The holder must not search once this test has returned.
  PreparePictureHolder([&folder] { return folder; }, kFrameBitmap, kDefaultPictureBackground);
  Save(std::string(kFile) + ".bmp", Solid(20, 20, Qt::red), "BMP");
  EXPECT_NE(FindPicture(kName, true), nullptr);
  folder = u"\\My Documents";
  EXPECT_EQ(FindPicture(kName, true), nullptr);
}

TEST_F(PictureDisplayTest, PictureButtonShowsTheTileInsideItsFrame) {
  Save(std::string(kFile) + ".bmp", Solid(80, 80, Qt::red), "BMP");
  struct Case {
    std::uint32_t state;
    int border;
  };
  for (const Case& c : {Case{0, 1}, Case{ODS_SELECTED, 2}}) {
    SCOPED_TRACE(c.border);
    const QImage button = Button(kName, c.state);
    const QRgb face = platform::ToQRgb(kPictureButtonColour);
    for (int i = 0; i < c.border; ++i) {
      EXPECT_EQ(button.pixel(i, i), qRgb(0, 0, 0));
      EXPECT_EQ(button.pixel(71 - i, 59 - i), qRgb(0, 0, 0));
    }
    EXPECT_EQ(button.pixel(c.border, c.border), face);
    EXPECT_EQ(button.pixel(71 - c.border, 59 - c.border), face);
    // The tile at 1 + (72 + 1 - 55) / 2 = 10, 1 + (60 + 1 - 55) / 2 = 4; its corner
    // outside the curved square shows the face.
    EXPECT_EQ(RedBounds(button), (Rect{11, 5, 61, 55}));
    EXPECT_EQ(button.pixel(10, 4), face);
  }
}

TEST_F(PictureDisplayTest, ButtonWithoutPictureShowsThePromptCentred) {
  struct Case {
    const char* what;
    std::u16string_view name;
    std::uint32_t state;
    bool grey;
  };
  const Case cases[] = {
      {"no file", kName, 0, false},
      {"no name, disabled", u"", ODS_DISABLED, true},
      {"pressed", kName, ODS_SELECTED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The button is 100 high so that centred text is clearly told apart from text that starts at
    // the top.
    const QImage button = Button(c.name, c.state, 72, 100);
    const int border = (c.state & ODS_SELECTED) != 0 ? 2 : 1;
    EXPECT_EQ(button.pixel(border - 1, border - 1), qRgb(0, 0, 0));
    EXPECT_EQ(button.pixel(border, border), platform::ToQRgb(kPromptButtonColour));
    // The text: its darkest pixel is the text colour, and its rows are about the middle.
    int darkest = 255 * 3;
    QRgb darkestPixel = 0;
    int firstRow = -1;
    int lastRow = -1;
    // Leaves out the border and the margin of 2 that the drawing code keeps around the prompt.
    for (int y = border + 2; y < 100 - border - 2; ++y) {
      for (int x = border + 2; x < 72 - border - 2; ++x) {
        const QRgb pixel = button.pixel(x, y);
        if (pixel == platform::ToQRgb(kPromptButtonColour)) continue;
        if (firstRow < 0) firstRow = y;
        lastRow = y;
        const int sum = qRed(pixel) + qGreen(pixel) + qBlue(pixel);
        if (sum < darkest) {
          darkest = sum;
          darkestPixel = pixel;
        }
      }
    }
    ASSERT_GE(firstRow, 0) << "no text drawn";
    if (c.grey) {
      // Grey, give or take the blending of the glyphs' edges.
      EXPECT_NEAR(qRed(darkestPixel), 128, 2);
      EXPECT_NEAR(qGreen(darkestPixel), 128, 2);
      EXPECT_NEAR(qBlue(darkestPixel), 128, 2);
    } else {
      // Black text, allowing for blending: the three channels together must stay under 120.
      EXPECT_LT(darkest, 3 * 40);
    }
    EXPECT_GT(firstRow, 20);
    // The middle of the text may be 8 rows off, because the measured height includes space above
    // and below the letters.
    EXPECT_NEAR((firstRow + lastRow) / 2, 50, 8);
  }
}

TEST_F(PictureDisplayTest, EachFileVersionIsDecodedOnce) {
  Save(std::string(kFile) + ".bmp", Solid(20, 20, Qt::red), "BMP");
  Save("Acme.jpg", Solid(20, 20, Qt::blue), "JPEG");
  // A corrupt picture before a good one: remembered as undecodable, not read again.
  Write("Acme.bmp", QByteArray(300, '\x11'));
  const int before = PictureDecodeCount();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HueOf(Tile(kName).pixel(27, 27)), Hue::Red);
    EXPECT_EQ(HueOf(Tile(u"Acme").pixel(27, 27)), Hue::Blue);
  }
  // The three decodes are the red BMP, the corrupt Acme.bmp and Acme.jpg. They fit into the four
  // places of the cache, so the second and third rounds decode nothing.
  EXPECT_EQ(PictureDecodeCount() - before, 3);

  // A new size, or the same bytes written later, is a new version.
  Save(std::string(kFile) + ".bmp", Solid(30, 30, Qt::blue), "BMP");
  EXPECT_EQ(HueOf(Tile(kName).pixel(27, 27)), Hue::Blue);
  EXPECT_EQ(PictureDecodeCount() - before, 4);
  const std::filesystem::path path = PicturePath(std::string(kFile) + ".bmp");
  // Only the time changes here, while size and content stay the same. Moving it by whole seconds
  // makes it differ even where file times are coarse.
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  EXPECT_EQ(HueOf(Tile(kName).pixel(27, 27)), Hue::Blue);
  EXPECT_EQ(PictureDecodeCount() - before, 5);
  EXPECT_EQ(HueOf(Tile(kName).pixel(27, 27)), Hue::Blue);
  EXPECT_EQ(PictureDecodeCount() - before, 5);
}

// BMP must match exactly because the expected picture goes through the same StretchBlt. JPEG may
// differ by up to 8 levels, since the tile comes from the reader's scaled decode.
TEST_F(PictureDisplayTest, TileMatchesAFullDecodeStretched) {
  struct Case {
    const char* format;
    const char* extension;
    int tolerance;  // per channel
  };
  const QImage picture = Gradient(400, 300);
  for (const Case& c : {Case{"BMP", ".bmp", 0}, Case{"JPEG", ".jpg", 8}}) {
    SCOPED_TRACE(c.format);
    std::filesystem::remove_all(PicturePath(""));
    ASSERT_TRUE(platform::CreateDirectory(kFolder));
    const QByteArray bytes = Encoded(picture, c.format);
    Write(kFile + std::string(c.extension), bytes);
    const QImage tile = Tile();
    ASSERT_FALSE(tile.isNull());

    // 400 x 300 becomes 50 x 37 at (1, 7).
    platform::Bitmap full;
    full.image = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    QImage expected(50, 37, QImage::Format_RGB32);
    {
      Dc dc(expected);
      ASSERT_TRUE(dc.StretchBlt(0, 0, 50, 37, full, 0, 0, 400, 300));
    }
    int worst = 0;
    int compared = 0;
    for (int y = 0; y < 37; ++y) {
      for (int x = 0; x < 50; ++x) {
        const QRgb shown = tile.pixel(1 + x, 7 + y);
        // Leaves out pixels that the frame covers or the mask cuts away; (204, 255, 0) is
        // kTileMaskColour, whose lowest byte is red.
        if (qAlpha(shown) != 255 || shown == qRgb(204, 255, 0)) continue;
        const QRgb want = expected.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(shown) - qRed(want)),
                          std::abs(qGreen(shown) - qGreen(want)),
                          std::abs(qBlue(shown) - qBlue(want))});
        ++compared;
      }
    }
    // More than 1665 of the 1850 pixels must have been compared; otherwise a tile that was mostly
    // transparent would pass with `worst` still at 0.
    EXPECT_GT(compared, 50 * 37 * 9 / 10);
    EXPECT_LE(worst, c.tolerance);
    // The rows above and below the picture are background.
    EXPECT_EQ(tile.pixel(27, 6), qRgb(255, 255, 255));
    EXPECT_EQ(tile.pixel(27, 44), qRgb(255, 255, 255));
  }
}

}  // namespace
}  // namespace qv::photo
