// Stand-in bitmaps of the suite's resource library, as whole BMP files.
//
// The pictures are drawn here from small character maps and written out as BMP files on
// first use, so the library needs no binary data in the tree. Each map character is one
// pixel of the 96-dpi picture; the high-resolution twin draws each one as 2 x 2 pixels.
// Pure green (RGB 0, 255, 0) is the background, the mask colour of the suite's strips.
// The numbers and sizes are listed in docs/display.md.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/platform/ui/gdi/bitmap_entry.h"
#include "common/platform/ui/gdi/bmp_writer.h"

namespace {

constexpr std::uint32_t kStripBitmap = 900;        // 64 x 16, four 16 x 16 cells, 24-bit
constexpr std::uint32_t kStripBitmapHiRes = 901;   // 128 x 32, the same at 192 dpi
constexpr std::uint32_t kStripBitmap200Dpi = 902;  // 16 x 16, 8-bit, top-down, 200 dpi

constexpr int kCell = 16;
constexpr int kCells = 4;

// Pixels per metre of 96 dpi (written as 0, as many tools do), 192 dpi and 200 dpi.
constexpr std::int32_t kPpmUnstated = 0;
constexpr std::int32_t kPpm192 = 7559;
constexpr std::int32_t kPpm200 = 7874;

// An alarm note, an appointment, a contact and a task.
constexpr std::array<std::array<std::string_view, kCell>, kCells> kPictures = {{
    {"................", "..kkkkkkkkkk....", "..kwwwwwwwwkk...", "..kwwwwwwwwkwk..",
     "..kwkkkkkwwkkkk.", "..kwwwwwwwwwwwk.", "..kwkkkkkkkkwwk.", "..kwwwwwwwwwwwk.",
     "..kwkkkkkkkkwwk.", "..kwwwwwwwwwwwk.", "..kwkkkkkwwwwwk.", "..kwwwwwwwwwwwk.",
     "..kwwwwwwwwwwwk.", "..kkkkkkkkkkkkk.", "................", "................"},
    {"................", ".kkkkkkkkkkkkkk.", ".krrrrrrrrrrrrk.", ".krrrrrrrrrrrrk.",
     ".kkkkkkkkkkkkkk.", ".kwwwwwwwwwwwwk.", ".kwkkwkkwkkwkkk.", ".kwwwwwwwwwwwwk.",
     ".kwkkwkkwkkwkkk.", ".kwwwwwwwwwwwwk.", ".kwkkwkkwkkwwwk.", ".kwwwwwwwwwwwwk.",
     ".kwwwwwwwwwwwwk.", ".kkkkkkkkkkkkkk.", "................", "................"},
    {"................", "......bbbb......", ".....bbbbbb.....", "....bbwwwwbb....",
     "....bwwwwwwb....", "....bwwwwwwb....", "....bbwwwwbb....", ".....bbbbbb.....",
     "......bbbb......", "...bbbbbbbbbb...", "..bbbbbbbbbbbb..", ".bbbbbbbbbbbbbb.",
     ".bbbbbbbbbbbbbb.", ".bbbbbbbbbbbbbb.", "................", "................"},
    {"................", ".kkkkkkkkkkkk...", ".kwwwwwwwwwwk..k", ".kwwwwwwwwwwk.kk",
     ".kwwwwwwwwwwkkk.", ".kwwwwwwwwwkkk..", ".kwkwwwwwwkkkk..", ".kwkkwwwwkkkwk..",
     ".kwwkkwwkkkwwk..", ".kwwwkkkkkwwwk..", ".kwwwwkkkwwwwk..", ".kwwwwwkwwwwwk..",
     ".kwwwwwwwwwwwk..", ".kkkkkkkkkkkkk..", "................", "................"},
}};

constexpr bool SquareMaps() {
  for (const auto& picture : kPictures) {
    for (std::string_view row : picture) {
      if (row.size() != kCell) return false;
    }
  }
  return true;
}
static_assert(SquareMaps(), "every picture is 16 rows of 16 pixels");

using qv::platform::BmpColour;

BmpColour ColourOf(char c) {
  switch (c) {
    case 'k':
      return {0, 0, 0};
    case 'w':
      return {255, 255, 255};
    case 'r':
      return {192, 0, 0};
    case 'b':
      return {0, 64, 192};
    default:
      return {0, 255, 0};
  }
}

// The four pictures side by side, each map pixel `scale` x `scale`, 24-bit bottom-up.
std::vector<std::uint8_t> StripFile(int scale, std::int32_t ppm) {
  return qv::platform::Bmp24(kCell * kCells * scale, kCell * scale, ppm, [scale](int x, int y) {
    const int cell = x / (kCell * scale);
    const int mapX = (x % (kCell * scale)) / scale;
    return ColourOf(kPictures[static_cast<std::size_t>(cell)][static_cast<std::size_t>(y / scale)]
                             [static_cast<std::size_t>(mapX)]);
  });
}

// The contact picture alone, 8-bit with a four-colour palette, stored top-down.
std::vector<std::uint8_t> PalettedFile(std::int32_t ppm) {
  constexpr char kPalette[] = {'.', 'k', 'w', 'b'};
  constexpr std::uint32_t kColours = 4;
  std::vector<std::uint8_t> file =
      qv::platform::BmpHeaders(kCell, -kCell, 8, ppm, kColours, kCell * kCell);
  for (std::uint32_t i = 0; i < kColours; ++i) {
    const BmpColour colour = ColourOf(kPalette[i]);
    const std::size_t at = qv::platform::kBmpHeadersSize + i * 4;
    file[at] = colour.blue;
    file[at + 1] = colour.green;
    file[at + 2] = colour.red;
  }
  const std::size_t pixelsAt = qv::platform::kBmpHeadersSize + kColours * 4;
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      const char c = kPictures[2][static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      std::uint8_t index = 0;
      for (std::uint8_t i = 0; i < kColours; ++i) {
        if (kPalette[i] == c) index = i;
      }
      file[pixelsAt + static_cast<std::size_t>(y * kCell + x)] = index;
    }
  }
  return file;
}

struct Files {
  std::vector<std::uint8_t> strip = StripFile(1, kPpmUnstated);
  std::vector<std::uint8_t> stripHiRes = StripFile(2, kPpm192);
  std::vector<std::uint8_t> paletted = PalettedFile(kPpm200);
};

const Files& AllFiles() {
  static const Files files;
  return files;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const unsigned char* QvResourceBitmap(
    std::uint32_t id, std::size_t* size) {
  const Files& files = AllFiles();
  const std::vector<std::uint8_t>* file = id == kStripBitmap         ? &files.strip
                                          : id == kStripBitmapHiRes  ? &files.stripHiRes
                                          : id == kStripBitmap200Dpi ? &files.paletted
                                                                     : nullptr;
  if (file == nullptr) return nullptr;
  if (size != nullptr) *size = file->size();
  return file->data();
}

static_assert(std::is_same_v<decltype(&QvResourceBitmap), qv::platform::ResourceBitmapEntry>);
