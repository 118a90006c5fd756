/*
 * Checks the fitting of texts and the look of a row by drawing into a small in-memory image.
 * Fitting is tested through measured widths, not fixed strings, so it does not depend on the exact
 * metrics of the font. Rows are tested by reading single pixels and by searching an area for dark
 * ink. Fixture and code under test measure with the same context and font.
 */
#include "find/form/row_drawing.h"

#include <gtest/gtest.h>

#include "common/platform/text.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/gdi/fonts.h"
#include "common/platform/ui/gdi/gui_test_environment.h"

namespace qv::find {
namespace {

using platform::Dc;
using platform::Rect;

class RowDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override { dc_.SelectFont(platform::FontForFace(u"Tahoma", 13, platform::FW_BOLD)); }
  int Width(std::u16string_view text) const { return dc_.GetTextExtentPoint(text).cx; }

  // Declared before the context, which is built on it and so has to be destroyed first.
  QImage image_{240, 64, QImage::Format_RGB32};
  Dc dc_{image_};
};

TEST_F(RowDrawingTest, ATextIsCutWithThreeDotsToTheLongestPrefixThatFits) {
  const std::u16string title = u"Bergström-Hallvardsen, Annemarie";
  // Exactly the text's own width is the tightest case that must still leave it whole.
  EXPECT_EQ(FitToWidth(dc_, title, Width(title)), title) << "a text that fits stays whole";
  for (const int width : {40, 80, 120}) {
    const std::u16string fitted = FitToWidth(dc_, title, width);
    ASSERT_TRUE(fitted.ends_with(u"...")) << width;
    const std::u16string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_TRUE(title.starts_with(kept));
    EXPECT_LE(Width(fitted), width) << platform::ToUtf8(fitted);
    // One character more would not have fitted.
    EXPECT_GT(Width(title.substr(0, kept.size() + 1) + u"..."), width);
  }
  // One character always stays, even when it does not fit.
  EXPECT_EQ(FitToWidth(dc_, u"W", 1), u"W...");
  EXPECT_EQ(FitToWidth(dc_, u"Wide", 1), u"W...");
}

TEST_F(RowDrawingTest, RowsAreGreyWhenSelectedAndWhiteOtherwiseWithALineAtTheBottom) {
  FindHit hit;
  hit.kind = kHitContact;
  hit.title = u"Anna Smith";
  hit.left = u"Contact";
  hit.right = u"555-0100";
  for (const bool selected : {false, true}) {
    // Starting from black, a grey or white pixel must come from the row. The fill covers y = 31
    // too, so black there is the separator drawn over it.
    image_.fill(Qt::black);
    DrawResultRow(dc_, hit, {0, 0, 240, 32}, selected, nullptr);
    const QColor background = selected ? QColor(192, 192, 192) : QColor(255, 255, 255);
    EXPECT_EQ(image_.pixelColor(2, 2), background) << selected;
    EXPECT_EQ(image_.pixelColor(120, 31), QColor(0, 0, 0)) << "the separator line";
    EXPECT_EQ(image_.pixelColor(120, 30), background);
  }
}

TEST_F(RowDrawingTest, TheRightTextStartsAtHalfTheRowWhateverTheLeftOne) {
  FindHit hit;
  hit.kind = kHitContact;
  hit.title = u"x";
  // An empty left text draws nothing, and no images are passed, so dark pixels on the second line
  // belong to the right text.
  hit.left = u"";
  hit.right = u"IIIIIIII";
  image_.fill(Qt::white);
  DrawResultRow(dc_, hit, {0, 0, 240, 32}, false, nullptr);
  // No ink on the second line left of the middle, some right of it.
  auto inkBetween = [this](int from, int to) {
    // Rows 17 to 29 lie below the title, whose rectangle ends at 16, and above the separator at
    // 31.
    for (int y = 17; y < 30; ++y) {
      for (int x = from; x < to; ++x) {
        if (image_.pixelColor(x, y).lightness() < 128) return true;
      }
    }
    return false;
  };
  // The right text's rectangle starts at (240 - 1) / 2 = 119, so the columns up to 118 must stay
  // free of ink.
  EXPECT_FALSE(inkBetween(0, 119));
  EXPECT_TRUE(inkBetween(120, 200));
}

}  // namespace
}  // namespace qv::find
