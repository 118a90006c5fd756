/*
 * Paints the two kinds of owner-drawn button straight into the context it is given and keeps
 * nothing between calls. The Find button borrows its font and glyph from the caller and puts back
 * the font, background mode and text colour it changes. The arrow button loads and destroys its
 * own glyph within the call.
 */
#include "find/form/button_drawing.h"

#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/gdi/dc.h"

namespace qv::find {

using platform::Rect;

namespace {

constexpr platform::ColorRef kBlack = platform::RgbColor(0, 0, 0);
constexpr platform::ColorRef kWhite = platform::RgbColor(255, 255, 255);

}  // namespace

void DrawFindButton(platform::Dc& dc, Rect bounds, bool pressed, std::u16string_view caption,
                    const QFont& bold, const platform::ImageList& findGlyph,
                    const FindScale& scale) {
  dc.FillRect(bounds, pressed ? kBlack : kButtonFaceColour);
  dc.MoveTo(bounds.left, bounds.top);
  dc.LineTo(bounds.left, bounds.bottom);

  const QFont font = dc.SelectFont(bold);
  const int mode = dc.SetBkMode(platform::TRANSPARENT);
  const platform::ColorRef colour = dc.SetTextColor(pressed ? kWhite : kBlack);
  const std::u16string_view shown = caption.substr(0, kMaxButtonCaption);
  // DT_CALCRECT draws nothing and writes the caption's size into the rectangle, so a copy is
  // passed and the button's own bounds stay whole for the band.
  Rect measured = bounds;
  dc.DrawText(shown, measured, platform::DT_CALCRECT);
  Rect band = bounds;
  band.bottom = bounds.bottom - scale.Py(2);
  band.top = band.bottom - measured.height();
  dc.DrawText(shown, band, platform::DT_CENTER);
  dc.SetTextColor(colour);
  dc.SetBkMode(mode);
  dc.SelectFont(font);

  // With left 10, right 60 and 96 dpi this gives 10 + (60 - 23 - 10) / 2 = 23.
  findGlyph.Draw(dc, 0, bounds.left + (bounds.right - scale.Px(kFindGlyphWidth) - bounds.left) / 2,
                 bounds.top + scale.Py(2), platform::ILD_TRANSPARENT);
}

void DrawArrowButton(platform::Dc& dc, Rect bounds, const FindScale& scale,
                     FindBitmapSource source) {
  dc.FillRect(bounds, kWhite);
  platform::ImageList arrow = LoadArrowGlyph(scale, source);
  arrow.Draw(dc, 0, bounds.left, bounds.top, platform::ILD_TRANSPARENT);
  arrow.Destroy();
}

}  // namespace qv::find
