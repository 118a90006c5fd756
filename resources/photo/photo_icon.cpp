// Icon 101 of the photo picker: a head-and-shoulders portrait in a gilt wooden frame,
// drawn as a character map and made into a BMP file when first asked for.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/platform/ui/gdi/bmp_writer.h"

namespace qv::photo {
namespace {

constexpr std::size_t kIconSize = 32;

// '.' background (pure green, drawn transparent), 'k' black, 'y' gilt edge, 'o' wood,
// 'c' the portrait's pale sky, 's' the sitter's silhouette.
constexpr std::array<std::string_view, kIconSize> kPortrait = {
    "................................", "................................",
    "....kkkkkkkkkkkkkkkkkkkkkkkk....", "....kyyyyyyyyyyyyyyyyyyyyyyk....",
    "....kyooooooooooooooooooooyk....", "....kyooooooooooooooooooooyk....",
    "....kyookkkkkkkkkkkkkkkkooyk....", "....kyookcccccccccccccckooyk....",
    "....kyookcccccccccccccckooyk....", "....kyookcccccssssccccckooyk....",
    "....kyookccccsssssscccckooyk....", "....kyookcccssssssssccckooyk....",
    "....kyookcccssssssssccckooyk....", "....kyookcccssssssssccckooyk....",
    "....kyookccccsssssscccckooyk....", "....kyookcccccssssccccckooyk....",
    "....kyookccccccsscccccckooyk....", "....kyookccccccsscccccckooyk....",
    "....kyookcccccssssccccckooyk....", "....kyookcccssssssssccckooyk....",
    "....kyookccsssssssssscckooyk....", "....kyookcssssssssssssckooyk....",
    "....kyookcssssssssssssckooyk....", "....kyooksssssssssssssskooyk....",
    "....kyooksssssssssssssskooyk....", "....kyookkkkkkkkkkkkkkkkooyk....",
    "....kyooooooooooooooooooooyk....", "....kyooooooooooooooooooooyk....",
    "....kyyyyyyyyyyyyyyyyyyyyyyk....", "....kkkkkkkkkkkkkkkkkkkkkkkk....",
    "................................", "................................",
};

constexpr platform::BmpColour ColourOf(char c) {
  switch (c) {
    case 'k':
      return {0, 0, 0};
    case 'y':
      return {230, 190, 60};
    case 'o':
      return {150, 90, 40};
    case 'c':
      return {200, 225, 250};
    case 's':
      return {60, 70, 90};
    default:
      return {0, 255, 0};
  }
}

constexpr bool WellFormed() {
  for (std::string_view row : kPortrait) {
    if (row.size() != kIconSize) return false;
    for (char c : row) {
      if (std::string_view(".kyocs").find(c) == std::string_view::npos) return false;
    }
  }
  return true;
}
static_assert(WellFormed(), "the icon is 32 x 32 of known colours");

}  // namespace

// Handed out by PhotoBitmapFile, which declares it.
std::span<const std::uint8_t> PhotoIconFile() {
  static const std::vector<std::uint8_t> file = platform::Bmp24(
      static_cast<int>(kIconSize), static_cast<int>(kIconSize), platform::kPelsPerMeterUnstated,
      [](int x, int y) {
        return ColourOf(kPortrait[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
      });
  return file;
}

}  // namespace qv::photo
