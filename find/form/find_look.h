// What Find loads at start for the screen it runs on: the screen's resolution and the
// measures scaled to it, the bold font of the rows and captions, the font of the search
// form, the pictures of the kinds of hit and the Find glyph; and the arrow glyph, which
// the arrow buttons load afresh each time they are drawn.
//
// Rules kept on purpose:
//  1. Px(n) and Py(n) are n pixels of the 96-dpi design at the screen's dpi across and
//     down, (n * dpi + 48) / 96, the one rule the whole suite scales by.
//  2. Below 192 dpi across the fonts keep their small fixed heights (bold 13, form 14
//     logical units); from 192 on both are 8 point, -(8 * dpiY) / 72 truncated toward
//     zero. The height in logical units is kept beside each font; the font itself is
//     sized in pixels by its magnitude, as every font of the suite is.
//  3. From 192 dpi across the high-resolution bitmap is loaded with its cell width scaled
//     to dpiX; only when that load fails (a missing bitmap, or cells wider than the
//     bitmap) is the normal bitmap loaded at its own cell width. The strips are cut at
//     the scaled width as they are, not stretched: above 192 dpi a high-resolution strip
//     is cut into cells wider than its pictures.
//  4. Every image list is masked with pure green, the background of Find's bitmaps.
//
// Threading: the UI thread, with a QGuiApplication (fonts).
#pragma once

#include <QFont>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/gdi/color_ref.h"
#include "resources/find/find_bitmaps.h"

namespace qv::find {

inline constexpr std::u16string_view kFindFontFace = u"Tahoma";
inline constexpr int kBoldFontHeight = 13;
inline constexpr int kFormFontHeight = 14;
inline constexpr int kFontPoints = 8;

inline constexpr int kKindImageWidth = 16;
inline constexpr int kFindGlyphWidth = 23;
inline constexpr int kArrowWidth = 16;

inline constexpr int kFindHighResolutionDpi = 192;
inline constexpr platform::ColorRef kFindMaskColour = platform::RgbColor(0, 255, 0);

// The screen's resolution and the scaled measures of rule 1.
struct FindScale {
  int dpiX = 96;
  int dpiY = 96;

  int Px(int n) const;
  int Py(int n) const;
  bool HighResolution() const { return dpiX >= kFindHighResolutionDpi; }
};

// Where the bitmaps come from: FindBitmapFile, or a stand-in in tests.
using FindBitmapSource = std::span<const std::uint8_t> (*)(std::uint32_t id);

struct FindLook {
  FindScale scale;
  int boldHeight = kBoldFontHeight;  // logical units (rule 2)
  QFont bold;
  int formHeight = kFormFontHeight;
  QFont form;
  platform::ImageList kindImages;  // image i is the picture of hit kind i
  platform::ImageList findGlyph;   // one image
};

// Rule 2.
int BoldFontHeight(const FindScale& scale);
int FormFontHeight(const FindScale& scale);
QFont BoldFont(const FindScale& scale);
QFont FormFont(const FindScale& scale);

// Rules 3 and 4: bitmap `normalId` cut into cells `cellWidth` wide, or from 192 dpi on
// bitmap `highResolutionId` at the scaled width. None when neither loads.
platform::ImageList LoadFindImageList(const FindScale& scale, std::uint32_t normalId,
                                      std::uint32_t highResolutionId, int cellWidth,
                                      FindBitmapSource source = FindBitmapFile);

// The fonts and images for a screen of `scale`; an image list that cannot be loaded is
// none, and drawing with it draws nothing.
FindLook LoadFindLook(const FindScale& scale, FindBitmapSource source = FindBitmapFile);
// The same for the screen the program runs on, as the suite's DPI table reads it.
FindLook LoadFindLookForScreen();

// The arrow of the drop-down buttons as a one-image list, loaded anew for each drawing.
platform::ImageList LoadArrowGlyph(const FindScale& scale,
                                   FindBitmapSource source = FindBitmapFile);

}  // namespace qv::find
