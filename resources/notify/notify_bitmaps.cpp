// Bitmaps 104 and 105: the red cross of the delete button on the menu bar's grey, drawn
// as a character map at 16 x 16 (16 colours) and again, larger and smoother, at 32 x 32
// (24 bits) for screens of 192 dpi and more.
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/platform/ui/gdi/bmp_writer.h"
#include "resources/notify/notify_resources.h"

namespace qv::notify {
namespace {

using platform::BmpColour;

constexpr int kSmall = 16;
constexpr int kLarge = 32;

// '.' grey ground, 'r' red, 'd' dark red edge.
constexpr std::array<std::string_view, kSmall> kSmallCross = {
    "................", "................", "..dd........dd..", "..drd......drd..",
    "...drd....drd...", "....drd..drd....", ".....drddrd.....", "......drrd......",
    "......drrd......", ".....drddrd.....", "....drd..drd....", "...drd....drd...",
    "..drd......drd..", "..dd........dd..", "................", "................",
};

constexpr BmpColour kGrey{192, 192, 192};
constexpr BmpColour kRed{224, 0, 0};
constexpr BmpColour kDarkRed{128, 0, 0};

// The 16-colour palette: the standard one's first entries hold the three colours used.
constexpr std::array<BmpColour, 16> kPalette = {{
    kGrey,
    kRed,
    kDarkRed,
    {0, 0, 0},
    {255, 255, 255},
    {128, 128, 128},
    {0, 0, 128},
    {0, 128, 0},
    {0, 128, 128},
    {128, 0, 128},
    {128, 128, 0},
    {0, 0, 255},
    {0, 255, 0},
    {0, 255, 255},
    {255, 0, 255},
    {255, 255, 0},
}};

constexpr std::uint8_t PaletteIndexOf(char c) {
  return c == 'r' ? 1 : c == 'd' ? 2 : 0;
}

constexpr bool WellFormed() {
  for (std::string_view row : kSmallCross) {
    if (row.size() != kSmall) return false;
    for (char c : row) {
      if (std::string_view(".rd").find(c) == std::string_view::npos) return false;
    }
  }
  return true;
}
static_assert(WellFormed(), "the small cross is 16 x 16 of known colours");

std::vector<std::uint8_t> SmallCrossFile() {
  constexpr std::uint32_t kStride = (kSmall * 4 + 31) / 32 * 4;
  std::vector<std::uint8_t> file = platform::BmpHeaders(
      kSmall, kSmall, 4, platform::kPelsPerMeterUnstated, 16, kStride * kSmall);
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    const std::size_t at = platform::kBmpHeadersSize + i * 4;
    file[at] = kPalette[i].blue;
    file[at + 1] = kPalette[i].green;
    file[at + 2] = kPalette[i].red;
  }
  const std::size_t pixels = platform::kBmpHeadersSize + kPalette.size() * 4;
  for (int y = 0; y < kSmall; ++y) {
    const std::size_t row = pixels + static_cast<std::size_t>(kSmall - 1 - y) * kStride;
    for (int x = 0; x < kSmall; ++x) {
      const std::uint8_t index =
          PaletteIndexOf(kSmallCross[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
      file[row + static_cast<std::size_t>(x / 2)] |=
          static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
  }
  return file;
}

// The large cross: two bars along the diagonals, 5 pixels thick, with a dark edge one
// pixel wide, leaving a margin of 5 pixels.
BmpColour LargeCrossPixel(int x, int y) {
  constexpr int kMargin = 5;
  if (x < kMargin || y < kMargin || x >= kLarge - kMargin || y >= kLarge - kMargin) return kGrey;
  const int down = std::abs(x - y);               // distance from the falling diagonal
  const int up = std::abs(x + y - (kLarge - 1));  // and from the rising one
  const int nearest = std::min(down, up);
  if (nearest <= 3) return kRed;
  if (nearest <= 5) return kDarkRed;
  return kGrey;
}

}  // namespace

std::span<const std::uint8_t> NotifyBitmapFile(std::uint32_t id) {
  if (id == kDeleteBitmapSmall) {
    static const std::vector<std::uint8_t> file = SmallCrossFile();
    return file;
  }
  if (id == kDeleteBitmapLarge) {
    static const std::vector<std::uint8_t> file =
        platform::Bmp24(kLarge, kLarge, platform::kPelsPerMeter192Dpi, LargeCrossPixel);
    return file;
  }
  return {};
}

}  // namespace qv::notify
