/*
 * Measures a text once and cuts it from the end until it fits. FitSelected does the work with
 * whatever font is selected. FitTextWithEllipsis and CutTextToWidth select the caller's font
 * around it and restore the old one; the first reports counts, the second builds the cut string.
 * TrimTextToWidth selects no font, so its caller must have done so.
 */
#include "common/display/text_fit.h"

#include <QChar>
#include <vector>

namespace qv::display {
namespace {

struct Fit {
  int chars = 0;
  int ellipsisWidth = 0;
  int width = 0;
  bool cut = false;
};

// Rule 2 with the font already selected.
Fit FitSelected(std::u16string_view text, platform::Dc& dc, int width, bool withEllipsis) {
  std::vector<int> prefixes(text.size());
  platform::Size whole;
  dc.GetTextExtentExPoint(text, width, nullptr, prefixes, &whole);
  if (whole.cx <= width) return Fit{static_cast<int>(text.size()), 0, whole.cx, false};

  Fit fit;
  fit.cut = true;
  fit.ellipsisWidth = withEllipsis ? dc.GetTextExtentPoint(kEllipsis).cx : 0;
  std::size_t chars = text.size();
  // prefixes[i] is the width of the first i + 1 characters. With prefixes 10, 20, 30, 40, a width
  // of 35 and an ellipsis of 6, 46 and 36 are too wide and 26 fits: two characters stay.
  while (chars > 0 && prefixes[chars - 1] + fit.ellipsisWidth > width)
    --chars;
  // A high surrogate at the end of the rest has just lost its low half, so it goes too.
  if (chars > 0 && QChar::isHighSurrogate(text[chars - 1])) --chars;
  fit.chars = static_cast<int>(chars);
  fit.width = (chars > 0 ? prefixes[chars - 1] : 0) + fit.ellipsisWidth;
  return fit;
}

}  // namespace

int FitTextWithEllipsis(std::u16string_view text, platform::Dc& dc, const QFont& font, int width,
                        bool withEllipsis, int* charsToDraw, int* charsWithEllipsis,
                        int* ellipsisWidth) {
  const QFont old = dc.SelectFont(font);
  const Fit fit = FitSelected(text, dc, width, withEllipsis);
  dc.SelectFont(old);
  if (charsToDraw != nullptr) *charsToDraw = fit.chars;
  if (charsWithEllipsis != nullptr) {
    *charsWithEllipsis = fit.chars + (fit.cut && withEllipsis ? kEllipsisLength : 0);
  }
  if (ellipsisWidth != nullptr) *ellipsisWidth = fit.ellipsisWidth;
  return fit.width;
}

int CutTextToWidth(std::u16string_view text, platform::Dc& dc, const QFont& font, int width,
                   bool withEllipsis, std::u16string& result) {
  const QFont old = dc.SelectFont(font);
  const Fit fit = FitSelected(text, dc, width, withEllipsis);
  dc.SelectFont(old);
  result.assign(text.substr(0, static_cast<std::size_t>(fit.chars)));
  if (fit.cut && withEllipsis) result += kEllipsis;
  return fit.width;
}

int TrimTextToWidth(std::u16string& text, platform::Dc& dc, int width) {
  const Fit fit = FitSelected(text, dc, width, false);
  text.resize(static_cast<std::size_t>(fit.chars));
  return fit.width;
}

}  // namespace qv::display
