// Fitting a text into a width, marked with the ellipsis ".." where it was cut.
//
// Rules kept on purpose:
//  1. Widths are those of GetTextExtentExPoint with the chosen font selected; the font
//     that was selected before is selected again afterwards.
//  2. A text that fits is drawn whole, with no ellipsis (width 0). Otherwise characters
//     are dropped from the end until the rest, plus the ellipsis when asked for, fits;
//     a surrogate pair is never split. When not even the ellipsis fits, nothing of the
//     text is left and the ellipsis alone is reported.
//  3. CutTextToWidth appends ".." only to a text it had to cut.
//
// Threading: the user-interface thread.
#pragma once

#include <QFont>
#include <string>
#include <string_view>

#include "common/platform/ui/gdi/dc.h"

namespace qv::display {

inline constexpr char16_t kEllipsis[] = u"..";
inline constexpr int kEllipsisLength = 2;

// Rule 2. The outputs (each may be null): the characters of the text to draw, that
// count plus the ellipsis's two when there is one, and the ellipsis's width (0 when the
// text fits or none was asked for). Returns the width of what is drawn, ellipsis
// included.
int FitTextWithEllipsis(std::u16string_view text, platform::Dc& dc, const QFont& font, int width,
                        bool withEllipsis, int* charsToDraw, int* charsWithEllipsis,
                        int* ellipsisWidth);

// The text cut the same way, with ".." appended when asked for and cut (rule 3), in
// `result`; returns its width.
int CutTextToWidth(std::u16string_view text, platform::Dc& dc, const QFont& font, int width,
                   bool withEllipsis, std::u16string& result);

// Cuts `text` in place to what fits in `width` with the selected font, without ellipsis;
// returns the width of what is left.
int TrimTextToWidth(std::u16string& text, platform::Dc& dc, int width);

}  // namespace qv::display
