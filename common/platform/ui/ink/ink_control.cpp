/*
 * Draws the model's note and turns pointer and key events into changes of it. A press starts a
 * stroke in drawing_, moves extend it, and the release hands it to the model, which alone decides
 * whether it is kept. Points are converted to note units as they arrive and back to pixels on each
 * paint, so a zoom change in between does not distort them. The resolution is fixed at
 * construction, while the zoom is read from the model every time. Whatever changes the picture
 * must call update(), because the model does not notify the widget.
 */
#include "common/platform/ui/ink/ink_control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/platform/ui/gdi/screen.h"
#include "common/platform/ui/qt_text.h"

namespace qv::platform {

namespace {

// 0.01 mm per inch.
constexpr double kUnitsPerInch = 2540.0;
// The text's distance from the edges, at 96 dpi.
constexpr int kTextMargin = 2;

// Red sits in the lowest byte, so 0x0000FF is pure red; the top byte is ignored.
QColor ColourOf(std::uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// Clamped before the cast, because converting a double outside the range of int32 is undefined
// behaviour.
std::int32_t ToUnits(double value) {
  const double rounded = std::round(value);
  return static_cast<std::int32_t>(
      std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

InkControl::InkControl(QWidget* parent)
    : QWidget(parent), dpiX_(ScreenDpiX()), dpiY_(ScreenDpiY()) {
  // Qt does not clear the background with this attribute, so paintEvent has to fill the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
}

std::int64_t InkControl::HandleMessage(std::uint32_t message, std::uint64_t wParam,
                                       std::int64_t lParam, std::span<const std::uint8_t> bytes,
                                       std::vector<std::uint8_t>* out, std::int64_t self) {
  // Answered before the model is asked, since the model knows no identifier and would answer 0.
  if (message == kInkGetRichInk) return self;
  if (message == kInkLoad) drawing_.reset();
  const std::int64_t answer = model_.Handle(message, wParam, lParam, bytes, out);
  // Of the messages passed on, only these two can change what is drawn. A refused zoom repaints as
  // well, which changes nothing.
  if (message == kInkLoad || message == kInkSetZoom) update();
  return answer;
}

void InkControl::SetFramed(bool framed) {
  framed_ = framed;
  update();
}

// At 96 dpi and 100 % this is 96 * 100 / 254000, about 0.0378, so 1000 units land on pixel 38. The
// zoom never drops below kInkMinZoom, which keeps the divisor in FromPixels above zero.
double InkControl::PixelsPerUnitX() const {
  return dpiX_ * model_.zoom() / (kUnitsPerInch * 100.0);
}

double InkControl::PixelsPerUnitY() const {
  return dpiY_ * model_.zoom() / (kUnitsPerInch * 100.0);
}

QPointF InkControl::ToPixels(const InkPoint& point) const {
  return QPointF(std::round(point.x * PixelsPerUnitX()), std::round(point.y * PixelsPerUnitY()));
}

// The inverse of ToPixels up to rounding: pixel 20 at 96 dpi and 200 % is 20 / 0.0756, stored as
// 265 units.
InkPoint InkControl::FromPixels(const QPointF& pixels) const {
  return {ToUnits(pixels.x() / PixelsPerUnitX()), ToUnits(pixels.y() / PixelsPerUnitY())};
}

// The stroke must hold at least one point. The pen's width follows the horizontal scale only:
// width 50 at 96 dpi and 100 % is about 1.9 pixels.
void InkControl::DrawStroke(QPainter& painter, const InkStroke& stroke) const {
  QPen pen(ColourOf(stroke.colour));
  // Rule 3.
  pen.setWidthF(stroke.width == 0 ? 0.0 : std::max(1.0, stroke.width * PixelsPerUnitX()));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A path with a start and no line paints nothing, so a dot is drawn as a point, which the round
  // cap makes visible.
  if (stroke.points.size() == 1) {
    painter.drawPoint(ToPixels(stroke.points.front()));
    return;
  }
  QPainterPath path(ToPixels(stroke.points.front()));
  for (std::size_t i = 1; i < stroke.points.size(); ++i)
    path.lineTo(ToPixels(stroke.points[i]));
  painter.drawPath(path);
}

void InkControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const InkNote& note = model_.Note();
  if (note.strokes.empty() && !note.text.empty()) {
    QFont font = this->font();
    // A font has either a pixel size or a point size; pixelSize() is -1 when it was set in points,
    // so the size in use is the one scaled.
    if (font.pixelSize() > 0) {
      font.setPixelSize(std::max(1, font.pixelSize() * model_.zoom() / 100));
    } else {
      font.setPointSizeF(font.pointSizeF() * model_.zoom() / 100.0);
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The margins follow the resolution but not the zoom.
    const int marginX = ScaleToDpi(kTextMargin, dpiX_);
    const int marginY = ScaleToDpi(kTextMargin, dpiY_);
    painter.drawText(rect().adjusted(marginX, marginY, -marginX, -marginY),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ToQString(note.text));
  }
  painter.setRenderHint(QPainter::Antialiasing);
  for (const InkStroke& stroke : note.strokes)
    DrawStroke(painter, stroke);
  // The unfinished stroke is not in the model yet, so it is drawn separately, on top of the
  // finished ones.
  if (drawing_) DrawStroke(painter, *drawing_);
  if (framed_) {
    // Smoothing is switched off again so that the frame stays a sharp single pixel.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // An outline reaches one pixel beyond the rectangle's width and height, so without the -1 the
    // right and bottom sides would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void InkControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !model_.TakesStrokes()) {
    QWidget::mousePressEvent(event);
    return;
  }
  InkStroke stroke;
  stroke.colour = kInkPenColour;
  stroke.width = kInkPenWidth;
  stroke.points.push_back(FromPixels(event->position()));
  drawing_ = std::move(stroke);
  update();
}

void InkControl::mouseMoveEvent(QMouseEvent* event) {
  if (!drawing_ || (event->buttons() & Qt::LeftButton) == 0) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const InkPoint point = FromPixels(event->position());
  // A pointer that stays on one spot adds nothing.
  if (!(drawing_->points.back() == point)) drawing_->points.push_back(point);
  update();
}

void InkControl::mouseReleaseEvent(QMouseEvent* event) {
  if (!drawing_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const InkPoint point = FromPixels(event->position());
  // A release where the last move ended adds no second point, so a press and release on one spot
  // stay a single-point dot.
  if (!(drawing_->points.back() == point)) drawing_->points.push_back(point);
  // The model checks the mode again, so a stroke begun before a switch to typing is refused here;
  // drawing_ is cleared either way.
  model_.AddStroke(*drawing_);
  drawing_.reset();
  update();
}

void InkControl::keyPressEvent(QKeyEvent* event) {
  bool changed = false;
  if (model_.TakesTyping()) {
    if (event->key() == Qt::Key_Backspace) {
      changed = model_.EraseCharacter();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      changed = model_.TypeText(u"\r\n");
    } else if (!event->text().isEmpty() && event->text().front().isPrint()) {
      changed = model_.TypeText(FromQString(event->text()));
    }
  }
  if (changed) {
    update();
  } else {
    // Keys that changed nothing go to the base class, which ignores them so that a parent can
    // handle them.
    QWidget::keyPressEvent(event);
  }
}

}  // namespace qv::platform
