/*
 * Keeps one program-wide scale: the screen's dpi and a table of small measures already converted.
 * It starts as the 96-dpi design, is replaced as a whole by the first InitDpiScale, and is read by
 * the other functions.
 */
#include "common/display/dpi_scale.h"

#include <array>

#include "common/platform/ui/gdi/screen.h"

namespace qv::display {
namespace {

using platform::ScaleToDpi;

struct DpiScale {
  bool known = false;
  int dpiX = platform::kDesignDpi;
  int dpiY = platform::kDesignDpi;
  // Index n holds the scale of n; index 0 is unused.
  std::array<int, kDpiTableSize + 1> sx{};
  std::array<int, kDpiTableSize + 1> sy{};
};

// Adding 48, half of 96, rounds to the nearest pixel: 2 at 131 dpi is 310 / 96 = 3.
DpiScale MakeScale(bool known, int dpiX, int dpiY) {
  DpiScale scale;
  scale.known = known;
  scale.dpiX = dpiX;
  scale.dpiY = dpiY;
  for (int n = 1; n <= kDpiTableSize; ++n) {
    scale.sx[static_cast<std::size_t>(n)] = (n * dpiX + 48) / 96;
    scale.sy[static_cast<std::size_t>(n)] = (n * dpiY + 48) / 96;
  }
  return scale;
}

DpiScale gScale = MakeScale(false, platform::kDesignDpi, platform::kDesignDpi);

int Scale(int n, const std::array<int, kDpiTableSize + 1>& table, int dpi) {
  if (n >= 1 && n <= kDpiTableSize) return table[static_cast<std::size_t>(n)];
  // Mirrored because division truncates towards zero: the table's formula would turn -1 at 131 dpi
  // into -83 / 96 = 0.
  if (n == -1) return -table[1];
  return ScaleToDpi(n, dpi);
}

}  // namespace

void InitDpiScale() {
  if (gScale.known) return;
  gScale = MakeScale(true, platform::ScreenDpiX(), platform::ScreenDpiY());
}

int DpiX() {
  return gScale.dpiX;
}

int DpiY() {
  return gScale.dpiY;
}

int Sx(int n) {
  return Scale(n, gScale.sx, gScale.dpiX);
}

int Sy(int n) {
  return Scale(n, gScale.sy, gScale.dpiY);
}

bool IsHighResolution() {
  return gScale.dpiX >= kHighResolutionDpi;
}

// Clearing the known flag is what lets InitDpiScale read the screen again.
void ResetDpiScaleForTests() {
  gScale = MakeScale(false, platform::kDesignDpi, platform::kDesignDpi);
}

}  // namespace qv::display
