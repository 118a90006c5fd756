// Colour values of drawing: 32 bits, red in the low byte, then green, then blue
// (0x00BBGGRR), the layout the suite's colour tables store.
//
// Rules kept on purpose:
//  1. The top byte is not a colour: drawing ignores it, so a stored word with its
//     "follows its parent" bit still draws its colour. CLR_NONE / CLR_INVALID
//     (0xFFFFFFFF) are the only words with a meaning of their own.
//  2. Conversion to Qt gives an opaque colour; conversion from Qt drops alpha.
//
// Threading: no state.
#pragma once

#include <QColor>
#include <cstdint>

namespace qv::platform {

using ColorRef = std::uint32_t;

// "No colour" (a mask colour of -1) and the result of a failed pixel read.
inline constexpr ColorRef CLR_NONE = 0xFFFFFFFFu;
inline constexpr ColorRef CLR_INVALID = 0xFFFFFFFFu;

constexpr ColorRef RgbColor(int red, int green, int blue) {
  return static_cast<ColorRef>(red & 0xFF) | (static_cast<ColorRef>(green & 0xFF) << 8) |
         (static_cast<ColorRef>(blue & 0xFF) << 16);
}
constexpr int RedOf(ColorRef colour) {
  return static_cast<int>(colour & 0xFF);
}
constexpr int GreenOf(ColorRef colour) {
  return static_cast<int>((colour >> 8) & 0xFF);
}
constexpr int BlueOf(ColorRef colour) {
  return static_cast<int>((colour >> 16) & 0xFF);
}

// Rule 2.
inline QColor ToQColor(ColorRef colour) {
  return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}
inline QRgb ToQRgb(ColorRef colour) {
  return qRgb(RedOf(colour), GreenOf(colour), BlueOf(colour));
}
inline ColorRef FromQRgb(QRgb rgb) {
  return RgbColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

}  // namespace qv::platform
