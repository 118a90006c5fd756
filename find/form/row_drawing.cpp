/*
 * Draws one row of the result list and shortens texts that are too wide for their place. The
 * painter selects the bold font and works out the row's state, then hands over to the row drawing,
 * which fills the background first and lays picture, texts and separator over it. Texts are
 * measured with whatever font the context holds, so the font has to be selected before a row is
 * drawn or a text fitted. Distances are scaled by the shared display scale, not by one passed in.
 */
#include "find/form/row_drawing.h"

#include "common/display/dpi_scale.h"
#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/gdi/dc.h"

namespace qv::find {

using display::Sx;
using display::Sy;
using platform::Rect;

namespace {

constexpr platform::ColorRef kSelectedRow = platform::RgbColor(192, 192, 192);
constexpr platform::ColorRef kRow = platform::RgbColor(255, 255, 255);

int WidthOf(const platform::Dc& dc, std::u16string_view text) {
  return dc.GetTextExtentPoint(text).cx;
}

void DrawFitted(platform::Dc& dc, std::u16string_view text, Rect rect) {
  // Besides saving the work, this keeps an empty text from turning into bare dots when the
  // rectangle has a negative width.
  if (text.empty()) return;
  const std::u16string fitted = FitToWidth(dc, text, rect.width());
  // DT_NOPREFIX keeps an ampersand in a name as a character instead of an underline mark.
  dc.DrawText(fitted, rect, platform::DT_NOPREFIX | platform::DT_VCENTER | platform::DT_SINGLELINE);
}

}  // namespace

std::u16string FitToWidth(const platform::Dc& dc, std::u16string_view text, int width) {
  if (WidthOf(dc, text) <= width) return std::u16string(text);
  const int ellipsis = WidthOf(dc, kRowEllipsis);
  // The widths of every prefix at once: dropping characters one at a time from the end
  // is then a walk back through them.
  std::vector<int> prefixes(text.size());
  // Entry i receives the width of the first i + 1 characters. Without a fit count to return, the
  // maximum width of 0 is ignored and the whole array is filled.
  dc.GetTextExtentExPoint(text, 0, nullptr, prefixes, nullptr);
  std::size_t kept = text.size();
  // With characters 10 wide, dots 9 and a width of 40, six characters shrink to three: 40 + 9 is
  // too wide, 30 + 9 fits.
  while (kept > 1 && prefixes[kept - 1] + ellipsis > width)
    --kept;
  // A low surrogate without its high half is never left at the end.
  if (kept > 1 && kept < text.size() && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) {
    // The last kept unit is a high surrogate whose low half was cut off. Dropping it shortens the
    // text further, so the fit found above still holds.
    --kept;
  }
  return std::u16string(text.substr(0, kept)) + std::u16string(kRowEllipsis);
}

void DrawResultRow(platform::Dc& dc, const FindHit& hit, Rect bounds, bool selected,
                   const platform::ImageList* kindImages) {
  // The separator starts at the row's original left edge, which the shift below would lose.
  const Rect outer = bounds;
  dc.FillRect({bounds.left, bounds.top, bounds.right + Sx(1), bounds.bottom + Sy(1)},
              selected ? kSelectedRow : kRow);
  bounds.left += Sx(1);
  bounds.top += Sy(1);
  dc.SetBkMode(platform::TRANSPARENT);
  // A negative kind marks a message row. It returns before the picture, which uses the kind as its
  // image index, and before the second line and the separator.
  if (hit.kind < 0) {
    Rect text{bounds.left + Sx(5), bounds.top, bounds.right, bounds.bottom - Sy(16)};
    dc.DrawText(hit.title, text,
                platform::DT_NOCLIP | platform::DT_VCENTER | platform::DT_SINGLELINE);
    return;
  }
  if (kindImages != nullptr && kindImages->Valid()) {
    kindImages->Draw(dc, hit.kind, bounds.left, bounds.top, platform::ILD_TRANSPARENT);
  }
  DrawFitted(dc, hit.title,
             {bounds.left + Sx(20), bounds.top, bounds.right, bounds.bottom - Sy(16)});
  DrawFitted(dc, hit.left,
             {bounds.left + Sx(20), bounds.top + Sy(16), bounds.right, bounds.bottom});
  // For a row from 0 to 240 at 96 dpi, left is 1 by now and the text starts at 239 / 2 = 119.
  DrawFitted(dc, hit.right,
             {(bounds.right - bounds.left) / 2, bounds.top + Sy(16), bounds.right, bounds.bottom});
  dc.MoveTo(outer.left, bounds.bottom - Sy(1));
  dc.LineTo(bounds.right, bounds.bottom - Sy(1));
}

void ResultRowPainter::Paint(platform::CustomDraw& draw, const FindHit& hit) {
  if (draw.dc == nullptr) return;
  const QFont before = draw.dc->SelectFont(font_);
  // Either flag is enough, so a row with the focus alone is drawn grey as well.
  const bool selected = (draw.itemState & (platform::CDIS_SELECTED | platform::CDIS_FOCUS)) != 0;
  DrawResultRow(*draw.dc, hit, draw.bounds, selected, kindImages_);
  draw.dc->SelectFont(before);
}

}  // namespace qv::find
