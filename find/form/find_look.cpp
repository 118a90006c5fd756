/*
 * Turns a screen resolution into the fonts and image lists that Find draws with. The resolution
 * across decides between the small and the high-resolution look, while the point height of the
 * fonts follows the resolution down. Images go from the bitmap source through parsing and cutting
 * into cells, and a failure at either step yields an empty list, which is what triggers the
 * fallback to the normal bitmap.
 */
#include "find/form/find_look.h"

#include <utility>

#include "common/display/dpi_scale.h"
#include "common/platform/ui/gdi/fonts.h"
#include "common/platform/ui/gdi/screen.h"

namespace qv::find {
namespace {

// A strip of Find's bitmaps cut into cells as high as the bitmap, masked with green; none
// when the bitmap is missing, malformed or narrower than one cell.
platform::ImageList LoadStrip(FindBitmapSource source, std::uint32_t id, int cellWidth) {
  const platform::Bitmap bitmap = platform::ParseBmp(source(id));
  if (!bitmap.Valid()) return {};
  platform::ImageList list =
      platform::ImageList::Create(cellWidth, bitmap.Height(), platform::ILC_MASK, 0, 0);
  // Add fails when not even one cell fits. At 200 dpi the glyph's cell is (23 * 200 + 48) / 96 =
  // 48 wide but its large bitmap is 46, so the caller moves on to the normal one.
  if (list.Add(bitmap, kFindMaskColour) < 0) return {};
  return list;
}

// -(points * dpi) / 72, truncated toward zero as integer division is.
int PointHeight(int dpiY) {
  // At 192 dpi this is -1536 / 72 = -21, at 144 dpi exactly -16.
  return -(kFontPoints * dpiY) / 72;
}

}  // namespace

int FindScale::Px(int n) const {
  return platform::ScaleToDpi(n, dpiX);
}

int FindScale::Py(int n) const {
  return platform::ScaleToDpi(n, dpiY);
}

int BoldFontHeight(const FindScale& scale) {
  // The switch looks at dpiX and the height at dpiY: 192 by 144 gives -16, while 96 by 192 keeps
  // 13.
  return scale.HighResolution() ? PointHeight(scale.dpiY) : kBoldFontHeight;
}

int FormFontHeight(const FindScale& scale) {
  return scale.HighResolution() ? PointHeight(scale.dpiY) : kFormFontHeight;
}

QFont BoldFont(const FindScale& scale) {
  return platform::FontForFace(kFindFontFace, BoldFontHeight(scale), platform::FW_BOLD);
}

QFont FormFont(const FindScale& scale) {
  return platform::FontForFace(kFindFontFace, FormFontHeight(scale), platform::FW_NORMAL);
}

platform::ImageList LoadFindImageList(const FindScale& scale, std::uint32_t normalId,
                                      std::uint32_t highResolutionId, int cellWidth,
                                      FindBitmapSource source) {
  if (scale.HighResolution()) {
    platform::ImageList list = LoadStrip(source, highResolutionId, scale.Px(cellWidth));
    if (list) return list;
  }
  // The cell width is left unscaled here, because the normal bitmap's pictures have their 96-dpi
  // size at whatever resolution it is used.
  return LoadStrip(source, normalId, cellWidth);
}

FindLook LoadFindLook(const FindScale& scale, FindBitmapSource source) {
  FindLook look;
  look.scale = scale;
  look.boldHeight = BoldFontHeight(scale);
  look.bold = BoldFont(scale);
  look.formHeight = FormFontHeight(scale);
  look.form = FormFont(scale);
  look.kindImages =
      LoadFindImageList(scale, kKindImagesBitmap, kKindImagesBitmapHiRes, kKindImageWidth, source);
  look.findGlyph =
      LoadFindImageList(scale, kFindGlyphBitmap, kFindGlyphBitmapHiRes, kFindGlyphWidth, source);
  return look;
}

FindLook LoadFindLookForScreen() {
  // Must come before DpiX and DpiY are read for the scale.
  display::InitDpiScale();
  return LoadFindLook(FindScale{display::DpiX(), display::DpiY()});
}

platform::ImageList LoadArrowGlyph(const FindScale& scale, FindBitmapSource source) {
  return LoadFindImageList(scale, kArrowBitmap, kArrowBitmapHiRes, kArrowWidth, source);
}

}  // namespace qv::find
