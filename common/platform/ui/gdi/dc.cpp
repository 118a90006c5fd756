/*
 * Offers the calls of a classic device context on top of a QPainter that it either owns or
 * borrows. Each constructor ends in Begin, which sets the painter to known defaults, and painting
 * calls do nothing unless Valid. Pen and font reach the painter as soon as they are selected,
 * whereas the brush, the text colours and the alignment are only stored and read when something is
 * drawn. Text and image calls change the painter between a save and a restore, so the selected pen
 * survives them.
 */
#include "common/platform/ui/gdi/dc.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/gdi/fonts.h"
#include "common/platform/ui/gdi/screen.h"

namespace qv::platform {
namespace {

// toString copies the characters, so the result does not depend on how long the view's text lives.
QString ToQString(std::u16string_view text) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

// Right and bottom are exclusive edges, so their differences are the size: left 2 and right 10
// give a width of 8, whose last column is 9.
QRect ToQRect(const Rect& rect) {
  return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// The dialog font of a 96-dpi screen: 8 points of the system face. Programs select their
// own fonts scaled to the screen before they draw text.
QFont DefaultFont() {
  return FontForFace(u"Tahoma", PointsToPixels(8, kDesignDpi));
}

// Rule 4 of DrawText: "&x" shows "x", "&&" shows "&".
QString StripMnemonics(std::u16string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Steps over the ampersand and appends the next character unexamined, which turns "A && B"
    // into "A & B". An ampersand at the very end has no successor and is kept.
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out.append(QChar(text[i]));
  }
  return out;
}

}  // namespace

Brush Brush::Solid(ColorRef colour) {
  Brush brush;
  brush.kind_ = Kind::Solid;
  // Only the three colour bytes are kept: 0xFF0000FF is stored as 0x000000FF, red.
  brush.colour_ = colour & 0x00FFFFFFu;
  return brush;
}

// One byte per row, top to bottom. The brush holds no colours; ApplyBrush takes them from the Dc
// at the time of each fill.
Brush Brush::Pattern(const std::array<std::uint8_t, 8>& rows) {
  Brush brush;
  brush.kind_ = Kind::Pattern;
  brush.rows_ = rows;
  return brush;
}

// A null image leaves the painter inactive, so Valid() is false and painting calls return early.
// The image is kept by pointer for GetPixel and must outlive the Dc.
Dc::Dc(QImage& image) : ownPainter_(std::make_unique<QPainter>()), image_(&image) {
  if (!image.isNull()) ownPainter_->begin(&image);
  Begin();
}

// Delegates to the image constructor, so GetPixel works on a bitmap too.
Dc::Dc(Bitmap& bitmap) : Dc(bitmap.image) {}

// Sets no image_, without which GetPixel has nothing to read and answers CLR_INVALID.
Dc::Dc(QPaintDevice& device) : ownPainter_(std::make_unique<QPainter>()) {
  ownPainter_->begin(&device);
  Begin();
}

// The save pairs with the restore in the destructor, which gives the caller back its own pen,
// font, hints and clip. The painter must outlive the Dc, and any save made on it meanwhile must be
// restored before the Dc goes.
Dc::Dc(QPainter& painter) : borrowed_(true) {
  painter_ = &painter;
  painter_->save();
  Begin();
}

Dc::~Dc() {
  if (borrowed_) {
    painter_->restore();
  } else if (ownPainter_->isActive()) {
    ownPainter_->end();
  }
}

void Dc::Begin() {
  if (!borrowed_) painter_ = ownPainter_.get();
  // Set before the validity check because text metrics are taken from font_, even for a Dc that
  // cannot paint.
  font_ = DefaultFont();
  if (!Valid()) return;
  // Without smoothing, shapes cover whole pixels in their exact colours and stretched bitmaps are
  // not blended; only text keeps soft edges.
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setRenderHint(QPainter::TextAntialiasing, true);
  // Pattern tiles are laid out from this fixed point, not from each rectangle, so patterned areas
  // that touch continue each other.
  painter_->setBrushOrigin(0, 0);
  painter_->setFont(font_);
  // Replaces whatever pen a borrowed painter came with.
  ApplyPen();
}

bool Dc::Valid() const {
  return painter_ != nullptr && painter_->isActive();
}

// Returns the pen it replaces, so a caller can select that one again when done. The painter is
// updated at once, since the line calls do not set the pen themselves.
Pen Dc::SelectPen(const Pen& pen) {
  const Pen old = pen_;
  pen_ = pen;
  pen_.colour &= 0x00FFFFFFu;
  ApplyPen();
  return old;
}

Brush Dc::SelectBrush(const Brush& brush) {
  const Brush old = brush_;
  // Only stored: a pattern takes its colours from the text and background colours in force at the
  // fill, so the painter's brush is set then.
  brush_ = brush;
  return old;
}

QFont Dc::SelectFont(const QFont& font) {
  const QFont old = font_;
  // Kept even when the Dc cannot paint, as measuring reads font_ and not the painter.
  font_ = font;
  if (Valid()) painter_->setFont(font_);
  return old;
}

ColorRef Dc::SetTextColor(ColorRef colour) {
  const ColorRef old = textColor_;
  textColor_ = colour & 0x00FFFFFFu;
  return old;
}

ColorRef Dc::SetBkColor(ColorRef colour) {
  const ColorRef old = bkColor_;
  bkColor_ = colour & 0x00FFFFFFu;
  return old;
}

// An unknown mode changes nothing, yet the current mode is still returned.
int Dc::SetBkMode(int mode) {
  const int old = bkMode_;
  if (mode == TRANSPARENT || mode == OPAQUE) bkMode_ = mode;
  return old;
}

std::uint32_t Dc::SetTextAlign(std::uint32_t align) {
  const std::uint32_t old = textAlign_;
  textAlign_ = align;
  return old;
}

void Dc::ApplyPen() {
  if (!Valid()) return;
  if (pen_.style == PS_NULL) {
    painter_->setPen(Qt::NoPen);
    return;
  }
  // Widths of 0 and below draw as 1; a QPen of width 0 would be cosmetic and ignore the painter's
  // scaling.
  const int width = std::max(1, pen_.width);
  QPen pen(ToQColor(pen_.colour));
  pen.setWidth(width);
  // Any style other than PS_NULL and PS_DASH draws solid.
  pen.setStyle(pen_.style == PS_DASH ? Qt::DashLine : Qt::SolidLine);
  // Flat ends add nothing beyond a one-pixel line's end points, which the left-out last pixel
  // relies on. Thicker lines get round ends that reach half a width further.
  pen.setCapStyle(width > 1 ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter_->setPen(pen);
}

void Dc::ApplyBrush(const Brush& brush) {
  switch (brush.kind()) {
    case Brush::Kind::Null:
      painter_->setBrush(Qt::NoBrush);
      break;
    case Brush::Kind::Solid:
      painter_->setBrush(ToQColor(brush.colour()));
      break;
    case Brush::Kind::Pattern: {
      // The tile is built anew at each use, so a change of text or background colour shows in the
      // next fill.
      QImage tile(8, 8, QImage::Format_RGB32);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          // The highest bit is the leftmost pixel. Set bits take the background colour and clear
          // bits the text colour: a row of 0xAA has background at x = 0, 2, 4 and 6, and text
          // colour between.
          const bool set = (brush.rows()[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
          tile.setPixel(x, y, ToQRgb(set ? bkColor_ : textColor_));
        }
      }
      painter_->setBrush(QBrush(tile));
      break;
    }
  }
}

Point Dc::MoveTo(int x, int y) {
  const Point old = position_;
  position_ = Point{x, y};
  return old;
}

// With the last pixel excluded, a line from a point to itself covers nothing, so coinciding ends
// are turned away before Qt sees them.
void Dc::StrokeLine(Point from, Point to) {
  // Qt's aliased one-pixel lines already leave out their last pixel (rule 2).
  if (pen_.style == PS_NULL || from == to) return;
  painter_->drawLine(from.x, from.y, to.x, to.y);
}

void Dc::LineTo(int x, int y) {
  const Point to{x, y};
  if (Valid()) StrokeLine(position_, to);
  // The position moves even when nothing was painted, so the next LineTo starts where the caller
  // expects.
  position_ = to;
}

// Starts at the second point, so none or one draws nothing. With a one-pixel pen, each segment's
// missing last pixel is painted as the first of the next. The current position is neither used nor
// moved.
void Dc::Polyline(std::span<const Point> points) {
  if (!Valid()) return;
  for (std::size_t i = 1; i < points.size(); ++i)
    StrokeLine(points[i - 1], points[i]);
}

void Dc::Rectangle(const Rect& rect) {
  if (!Valid() || rect.right - rect.left < 2 || rect.bottom - rect.top < 2) return;
  // An aliased one-pixel outline covers one pixel more than its QRect each way, hence the smaller
  // one: for 0 to 10 the QRect is 9 wide and the outline lands on columns 0 to 9. Rectangles under
  // 2 pixels were refused above because this would be empty.
  const QRect inner(rect.left, rect.top, rect.width() - 1, rect.height() - 1);
  if (brush_.kind() != Brush::Kind::Null) {
    ApplyBrush(brush_);
    painter_->fillRect(inner, painter_->brush());
  }
  if (pen_.style != PS_NULL) {
    // The inside is already filled, so drawRect must add only the outline.
    painter_->setBrush(Qt::NoBrush);
    painter_->drawRect(inner);
  }
}

// Paints the full rectangle without an outline, with the brush given and not the selected one.
// This overwrites the painter's brush but not brush_, which the shape calls apply again
// themselves.
void Dc::FillRect(const Rect& rect, const Brush& brush) {
  if (!Valid() || rect.empty() || brush.kind() == Brush::Kind::Null) return;
  ApplyBrush(brush);
  painter_->fillRect(ToQRect(rect), painter_->brush());
}

void Dc::FillRect(const Rect& rect, ColorRef colour) {
  FillRect(rect, Brush::Solid(colour));
}

void Dc::RoundRect(const Rect& rect, int cornerWidth, int cornerHeight) {
  if (!Valid() || rect.right - rect.left < 2 || rect.bottom - rect.top < 2) return;
  ApplyBrush(brush_);
  // The corner sizes are whole ellipse diameters while Qt takes radii: a corner width of 16
  // becomes a radius of 8. Fill and outline are painted in one call with the pen already set.
  painter_->drawRoundedRect(QRect(rect.left, rect.top, rect.width() - 1, rect.height() - 1),
                            std::abs(cornerWidth) / 2.0, std::abs(cornerHeight) / 2.0,
                            Qt::AbsoluteSize);
}

// Rounds once for the whole text, so the fractions of single characters do not add up.
int Dc::TextWidth(const QString& text) const {
  return static_cast<int>(std::lround(QFontMetricsF(font_).horizontalAdvance(text)));
}

int Dc::DrawText(std::u16string_view text, Rect& rect, std::uint32_t format) {
  if (!Valid()) return 0;
  const QString shown = (format & DT_NOPREFIX) != 0 ? ToQString(text) : StripMnemonics(text);
  // When both are given, DT_RIGHT wins over DT_CENTER and, below, DT_BOTTOM over DT_VCENTER.
  // Vertical alignment counts only for a single line; other text starts at the top.
  int flags = (format & DT_RIGHT) != 0    ? Qt::AlignRight
              : (format & DT_CENTER) != 0 ? Qt::AlignHCenter
                                          : Qt::AlignLeft;
  if ((format & DT_SINGLELINE) != 0) {
    flags |= Qt::TextSingleLine;
    flags |= (format & DT_BOTTOM) != 0    ? Qt::AlignBottom
             : (format & DT_VCENTER) != 0 ? Qt::AlignVCenter
                                          : Qt::AlignTop;
  } else {
    flags |= Qt::AlignTop;
  }
  if ((format & DT_WORDBREAK) != 0) flags |= Qt::TextWordWrap;
  if ((format & DT_EXPANDTABS) != 0) flags |= Qt::TextExpandTabs;

  const QFontMetrics metrics(font_);
  const QRect box = ToQRect(rect);
  const QRect bounds = metrics.boundingRect(box, flags, shown);
  // Measures without painting: left and top stay, and right and bottom are moved to fit the text.
  // With left 10 and a text 35 wide, right becomes 45.
  if ((format & DT_CALCRECT) != 0) {
    rect.right = rect.left + bounds.width();
    rect.bottom = rect.top + bounds.height();
    return bounds.height();
  }
  painter_->save();
  // Intersecting narrows a clip the painter already has, so a borrowed painter never draws outside
  // its owner's area.
  if ((format & DT_NOCLIP) == 0) painter_->setClipRect(box, Qt::IntersectClip);
  if (bkMode_ == OPAQUE) painter_->fillRect(bounds, ToQColor(bkColor_));
  // Text is painted in the painter's pen colour; the restore below brings the selected pen back.
  painter_->setPen(ToQColor(textColor_));
  painter_->drawText(box, flags, shown);
  painter_->restore();
  return bounds.height();
}

bool Dc::ExtTextOut(int x, int y, std::uint32_t options, const Rect* rect,
                    std::u16string_view text) {
  if (!Valid()) return false;
  // Both options work on the rectangle, which is dereferenced below, so it must be there.
  if ((options & (ETO_OPAQUE | ETO_CLIPPED)) != 0 && rect == nullptr) return false;
  // In this mode the text starts at the current position, and the x and y passed in are ignored.
  if ((textAlign_ & TA_UPDATECP) != 0) {
    x = position_.x;
    y = position_.y;
  }
  const QString shown = ToQString(text);
  const QFontMetrics metrics(font_);
  const int width = TextWidth(shown);
  int left = x;
  // The classic value of TA_CENTER contains the bit of TA_RIGHT, so it is compared whole and
  // tested first; otherwise centred text would be taken for right-aligned. TA_BASELINE and
  // TA_BOTTOM below relate in the same way.
  if ((textAlign_ & TA_CENTER) == TA_CENTER) {
    left = x - width / 2;
  } else if ((textAlign_ & TA_RIGHT) != 0) {
    left = x - width;
  }
  int top = y;
  if ((textAlign_ & TA_BASELINE) == TA_BASELINE) {
    top = y - metrics.ascent();
  } else if ((textAlign_ & TA_BOTTOM) != 0) {
    top = y - metrics.height();
  }

  painter_->save();
  // The order matters: the rectangle's fill first, then the text's own background, then the text,
  // each over the one before.
  if ((options & ETO_OPAQUE) != 0) painter_->fillRect(ToQRect(*rect), ToQColor(bkColor_));
  if ((options & ETO_CLIPPED) != 0) painter_->setClipRect(ToQRect(*rect), Qt::IntersectClip);
  if (bkMode_ == OPAQUE) {
    painter_->fillRect(QRect(left, top, width, metrics.height()), ToQColor(bkColor_));
  }
  painter_->setPen(ToQColor(textColor_));
  // Qt wants the baseline here, not the top. For TA_BASELINE this undoes the subtraction above: y
  // = 50 with an ascent of 12 gives top 38 and baseline 50 again.
  painter_->drawText(QPoint(left, top + metrics.ascent()), shown);
  painter_->restore();

  // Moves the position so that the next call continues the line. From 100 with a width of 30,
  // left-aligned text moves it to 130 and right-aligned text to 70; y does not change.
  if ((textAlign_ & TA_UPDATECP) != 0) {
    if ((textAlign_ & TA_CENTER) == TA_CENTER) {
      // The classic call leaves the position where it was for centred text.
    } else if ((textAlign_ & TA_RIGHT) != 0) {
      position_.x = left;
    } else {
      position_.x = left + width;
    }
  }
  return true;
}

bool Dc::GetTextExtentExPoint(std::u16string_view text, int maxExtent, int* fit,
                              std::span<int> partialWidths, Size* size) const {
  if (!Valid()) return false;
  const QString all = ToQString(text);
  const QFontMetricsF metrics(font_);
  // Measures the whole prefix from the start each time instead of adding up characters, so kerning
  // counts and rounding errors do not pile up.
  const auto prefixWidth = [&](std::size_t units) {
    return static_cast<int>(std::lround(metrics.horizontalAdvance(all, static_cast<int>(units))));
  };
  const auto isPairStart = [&](std::size_t i) {
    return QChar::isHighSurrogate(text[i]) && i + 1 < text.size() &&
           QChar::isLowSurrogate(text[i + 1]);
  };
  // Prefixes are measured only as far as someone asked about them.
  const std::size_t widths = std::min(partialWidths.size(), text.size());
  // Without fit, nobody needs the count and the loop runs only for the widths asked for.
  bool stillFits = fit != nullptr;
  std::size_t fitted = 0;
  int previous = 0;
  for (std::size_t i = 0; i < text.size() && (i < widths || stillFits); ++i) {
    // Half a surrogate pair cannot be measured, so its first unit repeats the width before it.
    // That half therefore fits whenever the text before it did, which is why the count may have to
    // step back after the loop.
    const int width = isPairStart(i) ? previous : prefixWidth(i + 1);
    if (i < widths) partialWidths[i] = width;
    if (stillFits) {
      // The count ends at the first prefix that is too wide: widths 7, 14 and 21 with a limit of
      // 15 give 2.
      if (width <= maxExtent) {
        fitted = i + 1;
      } else {
        stillFits = false;
      }
    }
    previous = width;
  }
  // Never half a surrogate pair.
  if (fitted > 0 && isPairStart(fitted - 1)) --fitted;
  if (fit != nullptr) *fit = static_cast<int>(fitted);
  // Covers the whole text, however much of it fits; the height is the font's, even for empty text.
  if (size != nullptr) *size = Size{prefixWidth(text.size()), QFontMetrics(font_).height()};
  return true;
}

Size Dc::GetTextExtentPoint(std::u16string_view text) const {
  Size size;
  // A null fit and no widths skip the loop, leaving one measurement. On a Dc that is not valid,
  // the size stays as it was made.
  GetTextExtentExPoint(text, 0, nullptr, {}, &size);
  return size;
}

// Needs only font_, so it also answers on a Dc that cannot paint.
TextMetrics Dc::GetTextMetrics() const {
  const QFontMetrics metrics(font_);
  return TextMetrics{metrics.height(), metrics.ascent(), metrics.descent(),
                     metrics.averageCharWidth(), metrics.leading()};
}

bool Dc::BitBlt(int x, int y, int width, int height, const Bitmap& source, int sourceX,
                int sourceY) {
  // Equal source and target sizes mean that nothing is scaled.
  return StretchBlt(x, y, width, height, source, sourceX, sourceY, width, height);
}

bool Dc::StretchBlt(int x, int y, int width, int height, const Bitmap& source, int sourceX,
                    int sourceY, int sourceWidth, int sourceHeight) {
  // Negative sizes are refused, not taken as a request to mirror.
  if (!Valid() || !source.Valid() || width <= 0 || height <= 0 || sourceWidth <= 0 ||
      sourceHeight <= 0) {
    return false;
  }
  painter_->save();
  // Source mode replaces the pixels underneath instead of blending with them, whatever mode a
  // borrowed painter was in.
  painter_->setCompositionMode(QPainter::CompositionMode_Source);
  painter_->drawImage(QRect(x, y, width, height), source.image,
                      QRect(sourceX, sourceY, sourceWidth, sourceHeight));
  painter_->restore();
  return true;
}

bool Dc::DrawIcon(int x, int y, const Icon& icon) {
  if (!Valid() || !icon.Valid()) return false;
  DrawImage(x, y, icon.image);
  return true;
}

void Dc::DrawImage(int x, int y, const QImage& image) {
  if (!Valid() || image.isNull()) return;
  painter_->save();
  // Blends by alpha, so transparent pixels of icons and masked images leave what is under them.
  painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_->drawImage(QPoint(x, y), image);
  painter_->restore();
}

ColorRef Dc::GetPixel(int x, int y) const {
  // The bounds are checked before QImage is asked, since its pixel() gives no dependable answer
  // outside the image.
  if (image_ == nullptr || !image_->valid(x, y)) return CLR_INVALID;
  return FromQRgb(image_->pixel(x, y));
}

}  // namespace qv::platform
