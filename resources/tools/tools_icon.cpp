// Icon 101 of Quorvane Tools: a red toolbox with its handle and clasp, drawn as a
// character map and made into a BMP file when first asked for.
#include <array>
#include <string_view>
#include <vector>

#include "common/platform/ui/gdi/bmp_writer.h"
#include "resources/tools/tools_resources.h"

namespace qv::tools {
namespace {

// Serves as the number of rows, the length of each row and both sides of the bitmap, so the map
// and the picture made from it agree.
constexpr std::size_t kIconSize = 32;

// '.' background (pure green, drawn transparent), 'k' black, 'r' red, 'd' dark red,
// 'g' grey, 'w' white, 'y' yellow.
constexpr std::array<std::string_view, kIconSize> kToolbox = {
    "................................", "................................",
    "................................", "................................",
    "...........kkkkkkkkkk...........", "..........kggggggggggk..........",
    ".........kgkkkkkkkkkkgk.........", ".........kgk........kgk.........",
    ".........kgk........kgk.........", "...kkkkkkkgkkkkkkkkkkgkkkkkkk...",
    "..krrrrrrrrrrrrrrrrrrrrrrrrrrk..", "..krwwrrrrrrrrrrrrrrrrrrrrrrrk..",
    "..krwrrrrrrrrrrrrrrrrrrrrrrrdk..", "..krrrrrrrrrrrrrrrrrrrrrrrrrdk..",
    "..kdddddddddddkyyyykdddddddddk..", "..kkkkkkkkkkkkkyggykkkkkkkkkkk..",
    "..krrrrrrrrrrrkyyyykrrrrrrrrrk..", "..krrrrrrrrrrrrkkkkrrrrrrrrrdk..",
    "..krrrrrrrrrrrrrrrrrrrrrrrrrdk..", "..krrrrrrrrrrrrrrrrrrrrrrrrrdk..",
    "..krrrrrrrrrrrrrrrrrrrrrrrrrdk..", "..krrrrrrrrrrrrrrrrrrrrrrrrrdk..",
    "..krrrrrrrrrrrrrrrrrrrrrrrrrdk..", "..krrrrrrrrrrrrrrrrrrrrrrrrrdk..",
    "..kddddddddddddddddddddddddddk..", "...kkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    "................................", "................................",
    "................................", "................................",
    "................................", "................................",
};

constexpr platform::BmpColour ColourOf(char c) {
  switch (c) {
    case 'k':
      return {0, 0, 0};
    case 'r':
      return {200, 32, 32};
    case 'd':
      return {128, 16, 16};
    case 'g':
      return {128, 128, 128};
    case 'w':
      return {255, 255, 255};
    case 'y':
      return {240, 200, 40};
    // An unknown character would turn into background here without a word, a transparent hole in
    // the icon. WellFormed rules that out beforehand.
    default:
      return {0, 255, 0};
  }
}

constexpr bool WellFormed() {
  for (std::string_view row : kToolbox) {
    // An array given fewer than 32 strings fills up with empty views, so this catches a missing
    // row as well as a short one.
    if (row.size() != kIconSize) return false;
    for (char c : row) {
      if (std::string_view(".krdgwy").find(c) == std::string_view::npos) return false;
    }
  }
  return true;
}
// Checked while compiling, so a slip in the drawing stops the build and the row indexing below
// needs no checks of its own.
static_assert(WellFormed(), "the icon is 32 x 32 of known colours");

}  // namespace

// The file is built once, on the first request for the icon, and kept in a static that does not
// change afterwards, so the span returned stays valid for later use.
std::span<const std::uint8_t> ToolsBitmapFile(std::uint32_t id) {
  if (id != kToolsIcon) return {};
  static const std::vector<std::uint8_t> file = platform::Bmp24(
      static_cast<int>(kIconSize), static_cast<int>(kIconSize), platform::kPelsPerMeterUnstated,
      [](int x, int y) {
        // The row comes first: x = 11, y = 4 is the black left end of the handle's top edge, while
        // swapped indexes would read a white pixel of the lid.
        return ColourOf(kToolbox[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
      });
  return file;
}

}  // namespace qv::tools
