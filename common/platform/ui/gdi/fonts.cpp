/*
 * Turns a requested face name into one of three DejaVu faces and builds a QFont with fixed
 * rendering settings. FontForFace gets the family from SubstituteFace, which searches a constant
 * table, and picks the style hint from the same result. No state is kept between calls.
 */
#include "common/platform/ui/gdi/fonts.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "common/platform/text.h"

namespace qv::platform {
namespace {

// Both views point at string literals, so a view returned from the table stays valid for the whole
// run. The installed faces also map to themselves; without those rows the mono and serif names
// would fall back to sans.
struct Substitute {
  std::u16string_view face;
  std::u16string_view installed;
};

// The faces the programs, their dialog templates and the suite's settings name.
constexpr Substitute kSubstitutes[] = {
    {u"Tahoma", kSansFace},
    {u"MS Sans Serif", kSansFace},
    {u"MS Shell Dlg", kSansFace},
    {u"Segoe UI", kSansFace},
    {u"Arial", kSansFace},
    {u"Verdana", kSansFace},
    {u"Frutiger Linotype", kSansFace},
    {u"System", kSansFace},
    {u"Courier New", kMonoFace},
    {u"Courier", kMonoFace},
    {u"Lucida Console", kMonoFace},
    {u"Times New Roman", kSerifFace},
    {u"Times", kSerifFace},
    {u"Georgia", kSerifFace},
    {kSansFace, kSansFace},
    {kMonoFace, kMonoFace},
    {kSerifFace, kSerifFace},
};

}  // namespace

std::u16string_view SubstituteFace(std::u16string_view face) {
  const auto* it = std::find_if(std::begin(kSubstitutes), std::end(kSubstitutes),
                                [face](const Substitute& s) { return EqualsNoCase(s.face, face); });
  return it != std::end(kSubstitutes) ? it->installed : std::u16string_view(kSansFace);
}

QFont FontForFace(std::u16string_view face, int pixelHeight, int weight, bool italic) {
  const std::u16string_view installed = SubstituteFace(face);
  QFont font(QStringView(installed.data(), static_cast<qsizetype>(installed.size())).toString());
  // Compares characters, not pointers. Qt uses the hint to choose a similar family when the named
  // one is not found.
  font.setStyleHint(installed == kMonoFace    ? QFont::TypeWriter
                    : installed == kSerifFace ? QFont::Serif
                                              : QFont::SansSerif);
  // A height of -22 gives 22, and 0 gives 1, since Qt does not accept a pixel size of zero.
  font.setPixelSize(std::max(1, std::abs(pixelHeight)));
  // Qt's weights run from 1 to 1000, so larger values are capped.
  font.setWeight(static_cast<QFont::Weight>(weight <= 0 ? FW_NORMAL : std::min(weight, 1000)));
  font.setItalic(italic);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace qv::platform
