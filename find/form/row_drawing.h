// How a row of Find's result list is drawn: the kind's picture, a bold title and a second
// line with the kind on the left and a date or a telephone number from the middle on; a
// message row is its title alone. Also the fitting of a text into a width with "...".
//
// Rules kept on purpose:
//  1. A text that fits is drawn whole; otherwise characters are dropped from its end until
//     the rest and "..." fit, but one character always stays.
//  2. The right-hand text of the second line starts at half the row's width, whatever
//     the length of the left-hand one; the left one is cut only at the row's right edge,
//     so the two may overlap.
//  3. A selected or focused row is light grey (192, 192, 192), any other white, each with a
//     one-pixel line along its bottom.
//
// Threading: the UI thread, inside the list's painting.
#pragma once

#include <string>
#include <string_view>

#include <QFont>

#include "common/platform/ui/geometry.h"
#include "find/form/search_form.h"
#include "find/matching/find_hit.h"

namespace qv::platform {
class Dc;
class ImageList;
}  // namespace qv::platform

namespace qv::find {

inline constexpr std::u16string_view kRowEllipsis = u"...";

// Rule 1, with the font selected in `dc`.
std::u16string FitToWidth(const platform::Dc& dc, std::u16string_view text, int width);

// Draws `hit` in `bounds` (rules 2 and 3). `kindImages` may be empty.
void DrawResultRow(platform::Dc& dc, const FindHit& hit, platform::Rect bounds, bool selected,
                   const platform::ImageList* kindImages);

// The painter of the real list: the bold font and the kind images of the program.
class ResultRowPainter final : public RowPainter {
 public:
  // Both must outlive the painter; `kindImages` may be null.
  ResultRowPainter(const QFont& boldFont, const platform::ImageList* kindImages)
      : font_(boldFont), kindImages_(kindImages) {}
  void Paint(platform::CustomDraw& draw, const FindHit& hit) override;

 private:
  const QFont& font_;
  const platform::ImageList* kindImages_;
};

}  // namespace qv::find
