// Fonts: the face names the suite and its settings ask for, mapped onto the DejaVu
// faces of Debian's fonts-dejavu-core, and sized in pixels.
//
// Rules kept on purpose:
//  1. One substitution table, the same on every machine: a layout measured here is the
//     layout measured anywhere. Faces compare without regard to case; an unknown or
//     empty face becomes "DejaVu Sans".
//  2. FontForFace sets a pixel size, never a point size, so Qt's own idea of the dpi
//     never enters: the suite scales its point sizes with PointsToPixels at the dpi of
//     its DPI table.
//  3. Hinting is off, kerning is off and antialiasing is asked for, whatever the desktop
//     prefers, so text widths depend on the font file only. Without kerning the width
//     of a text is the sum of its characters' advances, as the text fitting expects.
//
// Threading: fonts are made and used on the GUI thread, with a QGuiApplication.
#pragma once

#include <QFont>
#include <string_view>

namespace qv::platform {

inline constexpr char16_t kSansFace[] = u"DejaVu Sans";
inline constexpr char16_t kMonoFace[] = u"DejaVu Sans Mono";
inline constexpr char16_t kSerifFace[] = u"DejaVu Serif";

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

// Rule 1: the installed face that stands in for `face`.
std::u16string_view SubstituteFace(std::u16string_view face);

// Rules 2 and 3. `pixelHeight` is the character height in pixels (its magnitude is
// taken, as a negative font height means the same); at least 1. `weight` is 1 to 1000,
// 0 meaning normal.
QFont FontForFace(std::u16string_view face, int pixelHeight, int weight = FW_NORMAL,
                  bool italic = false);

// (points * dpi + 36) / 72, the pixel height of a point size.
constexpr int PointsToPixels(int points, int dpi) {
  return (points * dpi + 36) / 72;
}

}  // namespace qv::platform
