// The ink control on the desktop: a widget that shows an ink note (docs/ink.md) and lets
// the pointer write on it. It holds an InkModel and answers its messages; the Qt dialog
// host makes one for every INK line of a template.
//
// Rules kept on purpose:
//  1. A note's coordinates (0.01 mm) become pixels at the screen's resolution and the
//     zoom: x * dpiX * zoom / (2540 * 100), rounded; the pointer's pixels go back the same
//     way, so a stroke drawn at any zoom is stored in the note's own units.
//  2. The background is white. A note with strokes shows its strokes (its text is their
//     recognition); a note without strokes shows its text, wrapped, at the zoom.
//  3. A pen of width 0 is the thinnest line the screen draws; any other width is scaled
//     like the coordinates, and never thinner than one pixel.
//  4. Press, move and release of the left button make one stroke (a press alone is a
//     dot), kept only in a mode that takes strokes (ink_model.h, rule 3). Keys type in
//     the typing mode. Loading a note drops a stroke that is being drawn.
//
// Threading: the GUI thread.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/platform/ui/ink/ink_model.h"

namespace qv::platform {

class InkControl : public QWidget {
 public:
  // The resolution is the screen's (ScreenDpiX / ScreenDpiY) when the control is made.
  explicit InkControl(QWidget* parent = nullptr);

  // A message of ink_model.h; kInkGetRichInk answers `self`, the control's identifier.
  std::int64_t HandleMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                             std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* out,
                             std::int64_t self = 0);

  const InkModel& model() const { return model_; }
  // A frame of one pixel around the note (the template's border style).
  void SetFramed(bool framed);
  int dpiX() const { return dpiX_; }
  int dpiY() const { return dpiY_; }

  // Rule 1: a note's point in the control's pixels, and back.
  QPointF ToPixels(const InkPoint& point) const;
  InkPoint FromPixels(const QPointF& pixels) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double PixelsPerUnitX() const;
  double PixelsPerUnitY() const;
  void DrawStroke(QPainter& painter, const InkStroke& stroke) const;

  InkModel model_;
  std::optional<InkStroke> drawing_;  // the stroke under the pointer
  int dpiX_;
  int dpiY_;
  bool framed_ = false;
};

}  // namespace qv::platform
