/*
 * Draws both kinds of button into an in-memory image and checks the pixels. Each case first floods
 * the image with a colour the buttons do not use, so paint that is missing or outside the bounds
 * shows up. The Find button is held against glyph places worked out by hand and a scan for caption
 * ink, the arrow button against a picture rebuilt from a second load of its glyph.
 */
#include "find/form/button_drawing.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>

#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/gdi/gui_test_environment.h"

namespace qv::find {
namespace {

using platform::Rect;

const QColor kUntouched(255, 0, 255);
const QColor kMark(255, 0, 0);
const QColor kFace(192, 192, 192);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

class ButtonDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { image_.fill(kUntouched); }

  QColor At(int x, int y) const { return image_.pixelColor(x, y); }

  QImage image_{160, 160, QImage::Format_RGB32};
};

// A glyph whose only opaque pixel is its top-left corner, so that its place shows exactly.
platform::ImageList MarkerGlyph() {
  platform::Bitmap bitmap = platform::CreateCompatibleBitmap(23, 26);
  bitmap.image.fill(QColor(0, 255, 0));
  bitmap.image.setPixelColor(0, 0, kMark);
  platform::ImageList list = platform::ImageList::Create(23, 26, platform::ILC_MASK, 1, 0);
  // The green fill equals the mask colour, so it turns transparent here and the red corner
  // remains.
  list.Add(bitmap, kFindMaskColour);
  return list;
}

// The glyph places are written out so that they check the formula independently. At 131 dpi Px(23)
// is (23 * 131 + 48) / 96 = 31 and Py(2) is 3, so bounds {10, 4, 70, 60} give x = 10 + (70 - 31 -
// 10) / 2 = 24 and y = 4 + 3 = 7.
struct FindCase {
  FindScale scale;
  Rect bounds;
  int glyphX;  // left + (right - px(23) - left) / 2
  int glyphY;  // top + py(2)
};

TEST_F(ButtonDrawingTest, TheFindButtonIsFilledLinedCaptionedAndGlyphed) {
  const FindCase cases[] = {
      {{96, 96}, {10, 4, 60, 54}, 23, 6},
      {{131, 131}, {10, 4, 70, 60}, 24, 7},
      {{192, 192}, {10, 4, 110, 104}, 37, 8},
      // Across and down scale apart.
      {{192, 96}, {10, 4, 110, 64}, 37, 6},
  };
  const platform::ImageList glyph = MarkerGlyph();
  for (const FindCase& c : cases) {
    for (const bool pressed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.scale.dpiX << " x " << c.scale.dpiY
                                        << (pressed ? " pressed" : " released"));
      image_.fill(kUntouched);
      const QFont bold = BoldFont(c.scale);
      const Rect b = c.bounds;
      {
        platform::Dc dc(image_);
        const QFont before = dc.font();
        DrawFindButton(dc, b, pressed, u"Stop", bold, glyph, c.scale);
        EXPECT_EQ(dc.font(), before);
        // A new context starts with these values, so finding them again shows that the call
        // restored them.
        EXPECT_EQ(dc.textColor(), platform::RgbColor(0, 0, 0));
        EXPECT_EQ(dc.bkMode(), platform::OPAQUE);
      }
      const QColor fill = pressed ? kBlack : kFace;
      const QColor text = pressed ? kWhite : kBlack;

      // The rectangle and nothing outside it.
      EXPECT_EQ(At(b.right - 1, b.top), fill);
      EXPECT_EQ(At(b.right - 1, b.bottom - 1), fill);
      EXPECT_EQ(At(b.left - 1, b.top), kUntouched);
      EXPECT_EQ(At(b.right, b.top), kUntouched);
      EXPECT_EQ(At(b.right - 1, b.bottom), kUntouched);
      // The line along the left edge, top to bottom.
      for (const int y : {b.top, (b.top + b.bottom) / 2, b.bottom - 1}) {
        // While pressed the line and the fill are both black, so it is the released pass that
        // tells them apart.
        EXPECT_EQ(At(b.left, y), kBlack) << y;
        EXPECT_EQ(At(b.left + 1, y), fill) << y;
      }
      // The glyph.
      EXPECT_EQ(At(c.glyphX, c.glyphY), kMark);
      EXPECT_NE(At(c.glyphX - 1, c.glyphY), kMark);
      EXPECT_NE(At(c.glyphX, c.glyphY - 1), kMark);

      // The caption: the ink inside, off the left line and the glyph's mark.
      int top = b.bottom;
      int bottom = b.top;
      int left = b.right;
      int right = b.left;
      int nearestToText = 0x7FFFFFFF;
      bool lighterThanFace = false;
      for (int y = b.top; y < b.bottom; ++y) {
        // Starts one pixel in, because the black left line would otherwise count as caption ink.
        for (int x = b.left + 1; x < b.right; ++x) {
          const QColor pixel = At(x, y);
          if (pixel == fill || pixel == kMark) continue;
          top = std::min(top, y);
          bottom = std::max(bottom, y + 1);
          left = std::min(left, x);
          right = std::max(right, x + 1);
          // Summed over the channels, black text and the grey face differ by 3 * 192 = 576, so the
          // limit of 96 below leaves room for smoothed edges but not for a wrong colour.
          const int distance = std::abs(pixel.red() - text.red()) +
                               std::abs(pixel.green() - text.green()) +
                               std::abs(pixel.blue() - text.blue());
          nearestToText = std::min(nearestToText, distance);
          // A white box behind the caption would be lighter than the face. White text is lighter
          // too, so the pressed pass skips this.
          if (!pressed && pixel.lightness() > kFace.lightness()) lighterThanFace = true;
        }
      }
      // Without ink the four edges keep their inverted starting values and the checks below would
      // mean nothing, so the test stops here.
      ASSERT_LT(top, bottom) << "no caption drawn";
      EXPECT_LT(nearestToText, 96) << "the caption is not in its colour";
      EXPECT_FALSE(lighterThanFace) << "the caption has a background of its own";
      // In the band of one line whose bottom is py(2) above the button's bottom.
      const int bandBottom = b.bottom - c.scale.Py(2);
      EXPECT_LE(bottom, bandBottom);
      EXPECT_GE(top, bandBottom - QFontMetrics(bold).height());
      // Centred across the button.
      EXPECT_LE(std::abs((left + right) - (b.left + b.right)), 4) << left << ".." << right;
    }
  }
}

TEST_F(ButtonDrawingTest, AnArrowButtonIsWhiteWithTheArrowAtItsTopLeft) {
  struct ArrowCase {
    FindScale scale;
    Rect bounds;
    int arrowSide;
  };
  const ArrowCase cases[] = {
      {{96, 96}, {7, 9, 31, 29}, 16},
      {{192, 192}, {7, 9, 55, 49}, 32},
  };
  for (const ArrowCase& c : cases) {
    SCOPED_TRACE(c.scale.dpiX);
    image_.fill(kUntouched);
    {
      platform::Dc dc(image_);
      DrawArrowButton(dc, c.bounds, c.scale);
    }
    const QImage arrow = LoadArrowGlyph(c.scale).Image(0);
    ASSERT_EQ(arrow.width(), c.arrowSide);
    const Rect b = c.bounds;
    int black = 0;
    // Goes one pixel beyond the bounds on each side to catch paint that spills over.
    for (int y = b.top - 1; y <= b.bottom; ++y) {
      for (int x = b.left - 1; x <= b.right; ++x) {
        const bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
        const int ax = x - b.left;
        const int ay = y - b.top;
        QColor expected = inside ? kWhite : kUntouched;
        if (inside && ax < arrow.width() && ay < arrow.height() &&
            qAlpha(arrow.pixel(ax, ay)) != 0) {
          expected = arrow.pixelColor(ax, ay);
          // The RGB32 image reads back opaque, and QColor compares alpha as well.
          expected.setAlpha(255);
        }
        ASSERT_EQ(At(x, y), expected) << x << "," << y;
        if (expected == kBlack) ++black;
      }
    }
    // A blank glyph would match the expected picture too, so the black pixels are counted.
    EXPECT_GT(black, c.arrowSide) << "the arrow was drawn";
  }
}

}  // namespace
}  // namespace qv::find
