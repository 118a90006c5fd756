// Bitmap 158, the frame of a picture tile: a curved square computed in code and written
// as an 8-bit file with a full 256-entry palette, as the frame always was.
#include <cstddef>
#include <vector>

#include "common/platform/ui/gdi/bmp_writer.h"
#include "resources/photo/photo_resources.h"

namespace qv::photo {
namespace {

using platform::BmpColour;

constexpr BmpColour kGround{204, 255, 0};
constexpr BmpColour kGreen{0, 255, 0};
constexpr std::uint32_t kPaletteSize = 256;

// The square covers the picture box (1 .. 50 on both axes at the 96-dpi design) with a
// little to spare, so a full-size picture shows to its edges but for the corners.
constexpr int kSquareFirst = 0;
constexpr int kSquareLast = 51;  // inclusive
constexpr int kCornerRadius = 7;

constexpr bool InSquare(int x, int y) {
  if (x < kSquareFirst || x > kSquareLast || y < kSquareFirst || y > kSquareLast) return false;
  // The centre of the corner circle nearest to the pixel; pixels nearer the middle than
  // the centres are inside outright.
  const int cx = x < kSquareFirst + kCornerRadius  ? kSquareFirst + kCornerRadius
                 : x > kSquareLast - kCornerRadius ? kSquareLast - kCornerRadius
                                                   : x;
  const int cy = y < kSquareFirst + kCornerRadius  ? kSquareFirst + kCornerRadius
                 : y > kSquareLast - kCornerRadius ? kSquareLast - kCornerRadius
                                                   : y;
  const int dx = x - cx;
  const int dy = y - cy;
  return dx * dx + dy * dy <= kCornerRadius * kCornerRadius;
}

std::vector<std::uint8_t> FrameFile() {
  constexpr std::uint32_t stride = (kFrameSize + 3) / 4 * 4;
  std::vector<std::uint8_t> file =
      platform::BmpHeaders(kFrameSize, kFrameSize, 8, platform::kPelsPerMeterUnstated, kPaletteSize,
                           stride * kFrameSize);
  // Entry 0 the ground, entry 1 the green; the rest stay black, unused.
  const BmpColour used[] = {kGround, kGreen};
  for (std::size_t i = 0; i < std::size(used); ++i) {
    const std::size_t at = platform::kBmpHeadersSize + i * 4;
    file[at] = used[i].blue;
    file[at + 1] = used[i].green;
    file[at + 2] = used[i].red;
  }
  const std::size_t pixelsAt = platform::kBmpHeadersSize + kPaletteSize * 4;
  for (int y = 0; y < kFrameSize; ++y) {
    // Bottom-up rows: the height is positive.
    const std::size_t row = pixelsAt + static_cast<std::size_t>(kFrameSize - 1 - y) * stride;
    for (int x = 0; x < kFrameSize; ++x) {
      file[row + static_cast<std::size_t>(x)] = InSquare(x, y) ? 1 : 0;
    }
  }
  return file;
}

}  // namespace

// Icon 101, drawn in photo_icon.cpp.
std::span<const std::uint8_t> PhotoIconFile();

std::span<const std::uint8_t> PhotoBitmapFile(std::uint32_t id) {
  if (id == kPhotoIcon) return PhotoIconFile();
  if (id != kFrameBitmap) return {};
  static const std::vector<std::uint8_t> file = FrameFile();
  return file;
}

}  // namespace qv::photo
