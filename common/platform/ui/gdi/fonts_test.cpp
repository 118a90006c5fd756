/*
 * Checks the face substitution, the settings of the fonts built from it and the rounding of point
 * sizes. The first test also asks Qt which family it resolved, so it passes only where the DejaVu
 * faces are installed.
 */
#include "common/platform/ui/gdi/fonts.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QString>
#include <string>

#include "common/platform/ui/gdi/gui_test_environment.h"

namespace qv::platform {
namespace {

// Takes the length from the view, so the text needs no terminating null.
QString ToQ(std::u16string_view text) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

TEST(FontsTest, EveryFaceMapsOntoAnInstalledDejaVuFace) {
  struct Case {
    std::u16string face;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {u"Tahoma", kSansFace},
      {u"tAHOMA", kSansFace},
      {u"MS Sans Serif", kSansFace},
      {u"Segoe UI", kSansFace},
      {u"Arial", kSansFace},
      {u"System", kSansFace},
      {u"", kSansFace},
      {u"No Such Face", kSansFace},
      {u"Courier New", kMonoFace},
      {u"courier new", kMonoFace},
      {u"Times New Roman", kSerifFace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToQ(c.face).toStdString());
    // Unknown and empty names are expected to give the sans face, never an empty result.
    EXPECT_EQ(SubstituteFace(c.face), c.expected);
    // The face is really there: the font database resolves to it, not to a fallback.
    const QFontInfo info(FontForFace(c.face, 13));
    // QFont::family would only echo the name asked for; QFontInfo reports the font actually
    // matched.
    EXPECT_EQ(info.family(), ToQ(c.expected));
  }
}

TEST(FontsTest, FontsArePixelSizedWithFixedRendering) {
  struct Case {
    int pixelHeight;
    int weight;
    bool italic;
    int expectedPixels;
    int expectedWeight;
  };
  const Case cases[] = {
      {11, FW_NORMAL, false, 11, QFont::Normal},
      {-22, FW_BOLD, true, 22, QFont::Bold},  // a negative height means the same size
      {0, 0, false, 1, QFont::Normal},        // weight 0: normal; never an empty size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixelHeight);
    const QFont font = FontForFace(u"Tahoma", c.pixelHeight, c.weight, c.italic);
    EXPECT_EQ(font.pixelSize(), c.expectedPixels);
    // Qt reports a point size of -1 for a font sized in pixels, which shows that no point size was
    // set.
    EXPECT_EQ(font.pointSize(), -1);
    EXPECT_EQ(font.weight(), c.expectedWeight);
    EXPECT_EQ(font.italic(), c.italic);
    EXPECT_EQ(font.hintingPreference(), QFont::PreferNoHinting);
    EXPECT_FALSE(font.kerning());
  }
}

TEST(FontsTest, PointsToPixelsRoundsToNearest) {
  struct Case {
    int points;
    int dpi;
    int expected;
  };
  // Adding 36, half of 72, rounds the division: 8 points at 96 dpi is (768 + 36) / 72 = 11, from
  // 10.67, while 8 at 192 is (1536 + 36) / 72 = 21, from 21.33. 9 at 96 is exactly 12.
  const Case cases[] = {{8, 96, 11}, {9, 96, 12}, {8, 131, 15}, {8, 192, 21}, {10, 192, 27}};
  for (const Case& c : cases) {
    EXPECT_EQ(PointsToPixels(c.points, c.dpi), c.expected) << c.points << " pt at " << c.dpi;
  }
}

}  // namespace
}  // namespace qv::platform
