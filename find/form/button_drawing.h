// How the search form's owner-drawn buttons look: the Find button, a face with the Find
// glyph above its caption, and the arrow buttons beside the search and kind labels.
//
// Rules kept on purpose:
//  1. The Find button is filled with the button face colour, black while pressed, with a
//     line of the current pen along its left edge, top to bottom.
//  2. Its caption, at most 63 characters, is drawn in the bold font over the face (no
//     background of its own), white while pressed and black otherwise, centred across a
//     band as high as the caption whose bottom lies Py(2) above the button's bottom.
//  3. The glyph sits Py(2) below the top, at left + (right - Px(23) - left) / 2: centred
//     for a glyph of the scaled width.
//  4. An arrow button is white with image 0 of the arrow glyph at its top-left corner;
//     the glyph is loaded for the drawing and released after it.
//  5. The context's font, text colour and background mode are as before afterwards.
//
// Threading: the UI thread, inside the owner's painting.
#pragma once

#include <QFont>
#include <cstddef>
#include <string_view>

#include "common/platform/ui/gdi/color_ref.h"
#include "common/platform/ui/geometry.h"
#include "find/form/find_look.h"

namespace qv::platform {
class Dc;
}  // namespace qv::platform

namespace qv::find {

// The face of the suite's buttons: the classic light grey, the same on every desktop so
// that screenshots compare.
inline constexpr platform::ColorRef kButtonFaceColour = platform::RgbColor(192, 192, 192);
inline constexpr std::size_t kMaxButtonCaption = 63;

// Rules 1 to 3 and 5. `findGlyph` may be none.
void DrawFindButton(platform::Dc& dc, platform::Rect bounds, bool pressed,
                    std::u16string_view caption, const QFont& bold,
                    const platform::ImageList& findGlyph, const FindScale& scale);

// Rule 4, with the arrow from `source`.
void DrawArrowButton(platform::Dc& dc, platform::Rect bounds, const FindScale& scale,
                     FindBitmapSource source = FindBitmapFile);

}  // namespace qv::find
