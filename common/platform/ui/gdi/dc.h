// Drawing contexts: the selected pen, brush, font and text colours over a QPainter, with
// the drawing calls of the suite's owner-drawn and custom-drawn controls.
//
// A Dc is made over a QImage or a Bitmap (it owns a painter on it and can read pixels
// back), over any QPaintDevice such as a widget inside its paint event (it owns a
// painter), or over a painter that a host is already painting with (borrowed; the Dc
// saves the painter's state and restores it when destroyed).
//
// Rules kept on purpose:
//  1. Geometry is aliased and in whole pixels, with the classic edges: a rectangle's
//     right and bottom edges are outside it. Rectangle outlines the pixels left .. right
//     - 1 with the pen and fills inside with the brush; with a null pen the fill covers
//     left .. right - 2, one pixel short, as the classic call does.
//  2. A one-pixel line leaves out its last pixel, so polylines and outlines joined end to
//     end light each pixel once. Wider pens have round ends and joins and are centred on
//     the line.
//  3. A pattern brush is an 8 x 8 monochrome pattern aligned to the device's origin: its
//     0 bits draw in the text colour, its 1 bits in the background colour.
//  4. Text is measured and drawn with the selected font: widths are the font's advances
//     rounded to whole pixels, with no kerning (see fonts.h), so the width of a prefix
//     never shrinks as the prefix grows. DrawText strips "&" mnemonics unless
//     DT_NOPREFIX ("&&" is one "&"); it does not underline.
//  5. Colours are ColorRef values (color_ref.h); their top byte is ignored.
//
// Threading: a Dc is used on the GUI thread only, like the painter below it.
#pragma once

#include <QFont>
#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "common/platform/ui/gdi/color_ref.h"
#include "common/platform/ui/geometry.h"

class QPainter;
class QPaintDevice;

namespace qv::platform {

struct Bitmap;
struct Icon;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_NULL = 5;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Text alignment of ExtTextOut (horizontal and vertical parts are or-ed).
inline constexpr std::uint32_t TA_LEFT = 0;
inline constexpr std::uint32_t TA_TOP = 0;
inline constexpr std::uint32_t TA_UPDATECP = 1;
inline constexpr std::uint32_t TA_RIGHT = 2;
inline constexpr std::uint32_t TA_CENTER = 6;
inline constexpr std::uint32_t TA_BOTTOM = 8;
inline constexpr std::uint32_t TA_BASELINE = 24;

// ExtTextOut options.
inline constexpr std::uint32_t ETO_OPAQUE = 0x2;
inline constexpr std::uint32_t ETO_CLIPPED = 0x4;

// DrawText formats.
inline constexpr std::uint32_t DT_TOP = 0x0;
inline constexpr std::uint32_t DT_LEFT = 0x0;
inline constexpr std::uint32_t DT_CENTER = 0x1;
inline constexpr std::uint32_t DT_RIGHT = 0x2;
inline constexpr std::uint32_t DT_VCENTER = 0x4;
inline constexpr std::uint32_t DT_BOTTOM = 0x8;
inline constexpr std::uint32_t DT_WORDBREAK = 0x10;
inline constexpr std::uint32_t DT_SINGLELINE = 0x20;
inline constexpr std::uint32_t DT_EXPANDTABS = 0x40;
inline constexpr std::uint32_t DT_NOCLIP = 0x100;
inline constexpr std::uint32_t DT_CALCRECT = 0x400;
inline constexpr std::uint32_t DT_NOPREFIX = 0x800;

struct Pen {
  int style = PS_SOLID;
  int width = 1;  // 0 draws one pixel wide, as 1 does
  ColorRef colour = 0;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// A solid colour, nothing (a null brush), or a monochrome 8 x 8 pattern (rule 3; byte i is
// row i, its most significant bit the leftmost pixel).
class Brush {
 public:
  enum class Kind { Null, Solid, Pattern };

  Brush() = default;  // a null brush
  static Brush Solid(ColorRef colour);
  static Brush Pattern(const std::array<std::uint8_t, 8>& rows);

  Kind kind() const { return kind_; }
  ColorRef colour() const { return colour_; }
  const std::array<std::uint8_t, 8>& rows() const { return rows_; }
  friend bool operator==(const Brush&, const Brush&) = default;

 private:
  Kind kind_ = Kind::Null;
  ColorRef colour_ = 0;
  std::array<std::uint8_t, 8> rows_{};
};

struct TextMetrics {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int averageCharWidth = 0;
  int externalLeading = 0;
};

class Dc {
 public:
  // Paints on the image, which must outlive the Dc; GetPixel reads it back.
  explicit Dc(QImage& image);
  explicit Dc(Bitmap& bitmap);
  // Paints on any device (a widget in its paint event).
  explicit Dc(QPaintDevice& device);
  // Borrows a painter that is already active.
  explicit Dc(QPainter& painter);
  ~Dc();
  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;

  // False when the painter could not start on the device; every call then does nothing.
  bool Valid() const;
  QPainter* painter() const { return painter_; }

  // The selections, as made on a fresh context: a black one-pixel solid pen, a white
  // brush, the dialog font, black text on a white, opaque background, TA_TOP | TA_LEFT.
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  QFont SelectFont(const QFont& font);
  ColorRef SetTextColor(ColorRef colour);
  ColorRef SetBkColor(ColorRef colour);
  int SetBkMode(int mode);
  std::uint32_t SetTextAlign(std::uint32_t align);
  const Pen& pen() const { return pen_; }
  const Brush& brush() const { return brush_; }
  const QFont& font() const { return font_; }
  ColorRef textColor() const { return textColor_; }
  ColorRef bkColor() const { return bkColor_; }
  int bkMode() const { return bkMode_; }
  std::uint32_t textAlign() const { return textAlign_; }

  // The current position; MoveTo returns the one before.
  Point MoveTo(int x, int y);
  Point CurrentPosition() const { return position_; }
  // A line from the current position to (x, y) (rule 2), which becomes the current one.
  void LineTo(int x, int y);
  void Polyline(std::span<const Point> points);

  // Rule 1.
  void Rectangle(const Rect& rect);
  void FillRect(const Rect& rect, const Brush& brush);
  void FillRect(const Rect& rect, ColorRef colour);
  // Outlined with the pen and filled with the brush, corners of ellipses cornerWidth x
  // cornerHeight, over the same pixels as Rectangle.
  void RoundRect(const Rect& rect, int cornerWidth, int cornerHeight);

  // Draws `text` in `rect` with DT_ formats; the height of the text drawn. With
  // DT_CALCRECT nothing is drawn and `rect` gets the text's right and bottom edges.
  int DrawText(std::u16string_view text, Rect& rect, std::uint32_t format);
  // Draws `text` at (x, y) placed by the text alignment. ETO_OPAQUE fills `rect` with the
  // background colour first, ETO_CLIPPED clips to it; `rect` may be null without either.
  // An OPAQUE background mode fills the text's cell.
  bool ExtTextOut(int x, int y, std::uint32_t options, const Rect* rect, std::u16string_view text);

  // Measures `text` with the selected font (rule 4). `partialWidths`, when not empty,
  // gets the width of each prefix text[0..i] for as many units as it holds (a high
  // surrogate counts as nothing until its low half). `fit`, when given, gets the number of
  // units whose prefix is at most maxExtent wide. `size`, when given, gets the width of
  // the whole text and the font's height. False only for an invalid Dc.
  bool GetTextExtentExPoint(std::u16string_view text, int maxExtent, int* fit,
                            std::span<int> partialWidths, Size* size) const;
  Size GetTextExtentPoint(std::u16string_view text) const;
  TextMetrics GetTextMetrics() const;

  // Copies pixels of `source` (SRCCOPY). StretchBlt scales without smoothing, as the
  // classic colour-on-colour stretch does. False for empty or negative sizes or an
  // invalid source.
  bool BitBlt(int x, int y, int width, int height, const Bitmap& source, int sourceX, int sourceY);
  bool StretchBlt(int x, int y, int width, int height, const Bitmap& source, int sourceX,
                  int sourceY, int sourceWidth, int sourceHeight);
  // Draws an icon over what is there; its transparent pixels leave it.
  bool DrawIcon(int x, int y, const Icon& icon);
  // Draws an image with its alpha over what is there.
  void DrawImage(int x, int y, const QImage& image);

  // The colour of a pixel of an image-backed Dc; CLR_INVALID outside it or for a Dc
  // over another device.
  ColorRef GetPixel(int x, int y) const;

 private:
  void Begin();
  void ApplyPen();
  void ApplyBrush(const Brush& brush);
  void StrokeLine(Point from, Point to);
  int TextWidth(const QString& text) const;

  std::unique_ptr<QPainter> ownPainter_;
  QPainter* painter_ = nullptr;
  QImage* image_ = nullptr;
  bool borrowed_ = false;

  Pen pen_;
  Brush brush_ = Brush::Solid(0xFFFFFF);
  QFont font_;
  ColorRef textColor_ = 0;
  ColorRef bkColor_ = 0xFFFFFF;
  int bkMode_ = OPAQUE;
  std::uint32_t textAlign_ = TA_TOP | TA_LEFT;
  Point position_;
};

}  // namespace qv::platform
