/*
 * Builds bitmap files in memory from pictures drawn as text, one character per pixel. Static
 * assertions check the widths and letters of the maps at compile time, so the drawing code can
 * index them without checks. MapFile and KindStripFile pass Bmp24 the size and a function that
 * gives the colour at x, y. The first call of FindBitmapFile makes all the files through AllFiles;
 * later calls return views of the same bytes.
 */
#include "resources/find/find_bitmaps.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "common/platform/ui/gdi/bmp_writer.h"

namespace qv::find {
namespace {

using platform::BmpColour;

// Each character of a map is one pixel; the colours are these.
BmpColour ColourOf(char c) {
  switch (c) {
    case 'k':
      return {0, 0, 0};  // outlines
    case 'w':
      return {255, 255, 255};
    case 'g':
      return {128, 128, 128};
    case 'r':
      return {192, 0, 0};
    case 'b':
      return {0, 64, 192};
    case 'c':
      return {176, 216, 248};  // the lens
    case 'n':
      return {120, 72, 24};  // the handle
    case 'y':
      return {255, 200, 0};
    case 'd':
      return {0, 128, 0};  // a dark green: pure green would be transparent
    // An unknown letter would also end up here and be drawn as background without an error;
    // WellFormed stops such a map from compiling.
    default:
      return {0, 255, 0};  // '.', the transparent background
  }
}

// Must list the same letters as ColourOf. A letter missing here fails the static assertions, but
// one listed here and missing in ColourOf is drawn as background without any error.
constexpr std::string_view kMapCharacters = ".kwgrbcnyd";

// Rows run from top to bottom, and their number is part of the type. Too many rows do not compile;
// if one is left out, the last entry is an empty text, which WellFormed rejects for its width.
template <std::size_t Rows>
using Map = std::array<std::string_view, Rows>;

constexpr int kKindCell = 16;
// Twice the height of a picture: the picture fills the upper 16 rows of its cell, and the lower 16
// are background.
constexpr int kKindCellHeight = 32;
// Also the number of columns in the strip. A picture's place in kKindPictures is its column, so
// changing the order changes which kind gets which picture.
constexpr int kKinds = 5;

// The maps, one row of pixels per line.
// clang-format off

// In the order of the hit kinds.
constexpr std::array<Map<kKindCell>, kKinds> kKindPictures = {{
    // an alarm note: the alarm clock
    {
        "................",
        "..kk........kk..",
        ".kyyk......kyyk.",
        ".kyk.kkkkkk.kyk.",
        "..k.kwwwwwwk.k..",
        "...kwwwwkwwwk...",
        "..kwwwwwkwwwwk..",
        "..kwwwwwkwwwwk..",
        "..kwwwwwkkkkwk..",
        "..kwwwwwwwwwwk..",
        "..kwwwwwwwwwwk..",
        "...kwwwwwwwwk...",
        "....kwwwwwwk....",
        "...kkkkkkkkkk...",
        "..kk........kk..",
        "................",
    },
    // an appointment: a calendar page with one hour marked
    {
        "................",
        "...k..k..k..k...",
        ".kkkkkkkkkkkkkk.",
        ".krrkrrkrrkrrrk.",
        ".krrrrrrrrrrrrk.",
        ".kkkkkkkkkkkkkk.",
        ".kwwwwwwwwwwwwk.",
        ".kwggwggwggwggk.",
        ".kwwwwwwwwwwwwk.",
        ".kwggwbbbbwggwk.",
        ".kwwwwbbbbwwwwk.",
        ".kwggwggwggwggk.",
        ".kwwwwwwwwwwwwk.",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
    },
    // a contact
    {
        "................",
        "......kkkk......",
        ".....kyyyyk.....",
        "....kyyyyyyk....",
        "....kykyykyk....",
        "....kyyyyyyk....",
        "....kyykkyyk....",
        ".....kyyyyk.....",
        "......kkkk......",
        "....kkbbbbkk....",
        "...kbbbbbbbbk...",
        "..kbbbbbbbbbbk..",
        "..kbbbbbbbbbbk..",
        "..kbbbbbbbbbbk..",
        "..kkkkkkkkkkkk..",
        "................",
    },
    // a task: a ticked box
    {
        "................",
        "...........kk...",
        "..........kddk..",
        ".kkkkkkkkkddk...",
        ".kwwwwwwwkddk...",
        ".kwwwwwwkddwk...",
        ".kwkkwwwkddwk...",
        ".kwkddwkddwwk...",
        ".kwwkddkddwwk...",
        ".kwwwkdddwwwk...",
        ".kwwwwkdkwwwk...",
        ".kwwwwwkwwwwk...",
        ".kwwwwwwwwwwk...",
        ".kkkkkkkkkkkk...",
        "................",
        "................",
    },
    // an all-day appointment: the page with the whole day marked
    {
        "................",
        "...k..k..k..k...",
        ".kkkkkkkkkkkkkk.",
        ".krrkrrkrrkrrrk.",
        ".krrrrrrrrrrrrk.",
        ".kkkkkkkkkkkkkk.",
        ".kwwwwwwwwwwwwk.",
        ".kbbbbbbbbbbbbk.",
        ".kbbbbbbbbbbbbk.",
        ".kbbbbbbbbbbbbk.",
        ".kbbbbbbbbbbbbk.",
        ".kwwwwwwwwwwwwk.",
        ".kwggwggwggwggk.",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
    },
}};

// The margins of '.' are part of the picture and place the glass in it. Moving an empty row from
// the top to the bottom shifts the glass, and no check notices.
constexpr Map<26> kFindGlyph = {
    ".......................",
    ".......................",
    ".......................",
    ".....kkkkkkkk..........",
    "....kkkcccckkk.........",
    "...kkcccccccckk........",
    "..kkcwwwcccccckk.......",
    "..kkcwwwcccccckk.......",
    "..kccwwwccccccck.......",
    "..kcccccccccccck.......",
    "..kcccccccccccck.......",
    "..kcccccccccccck.......",
    "..kkcccccccccckk.......",
    "..kkcccccccccckk.......",
    "...kkcccccccckkkk......",
    "....kkkcccckkkknkk.....",
    ".....kkkkkkkkknnnkk....",
    ".............kknnnkk...",
    "..............kknnnkk..",
    "...............kknnnkk.",
    "................kknnnk.",
    ".................kknk..",
    "..................kk...",
    ".......................",
    ".......................",
    ".......................",
};

// The glass drawn again at 192 dpi, for a rounder rim than doubled pixels give.
constexpr Map<52> kFindGlyphHiRes = {
    "..............................................",
    "..............................................",
    "..............................................",
    "..............................................",
    "..............................................",
    "..............kkkkkkkk........................",
    "...........kkkkkkkkkkkkkk.....................",
    "..........kkkkkkkkkkkkkkkk....................",
    "........kkkkkkkcccccckkkkkkk..................",
    ".......kkkkkcccccccccccckkkkk.................",
    "......kkkkkcccccccccccccckkkkk................",
    "......kkkkcccccccccccccccckkkk................",
    ".....kkkkccwwwwcccccccccccckkkk...............",
    "....kkkkccwwwwwwcccccccccccckkkk..............",
    "....kkkcccwwwwwwccccccccccccckkk..............",
    "....kkkcccwwwwwwccccccccccccckkk..............",
    "...kkkkcccwwwwwwccccccccccccckkkk.............",
    "...kkkcccccwwwwccccccccccccccckkk.............",
    "...kkkcccccccccccccccccccccccckkk.............",
    "...kkkcccccccccccccccccccccccckkk.............",
    "...kkkcccccccccccccccccccccccckkk.............",
    "...kkkcccccccccccccccccccccccckkk.............",
    "...kkkcccccccccccccccccccccccckkk.............",
    "...kkkkcccccccccccccccccccccckkkk.............",
    "....kkkcccccccccccccccccccccckkk..............",
    "....kkkcccccccccccccccccccccckkk..............",
    "....kkkkcccccccccccccccccccckkkk..............",
    ".....kkkkcccccccccccccccccckkkkk..............",
    "......kkkkcccccccccccccccckkkkkkk.............",
    "......kkkkkcccccccccccccckkkkkkkkk............",
    ".......kkkkkcccccccccccckkkkkknnkkk...........",
    "........kkkkkkkcccccckkkkkkkknnnnkkk..........",
    "..........kkkkkkkkkkkkkkkkkknnnnnnkkk.........",
    "...........kkkkkkkkkkkkkkkkknnnnnnnkkk........",
    "..............kkkkkkkk....kkknnnnnnnkkk.......",
    "...........................kkknnnnnnnkkk......",
    "............................kkknnnnnnnkkk.....",
    ".............................kkknnnnnnnkkk....",
    "..............................kkknnnnnnnkkk...",
    "...............................kkknnnnnnnkkk..",
    "................................kkknnnnnnnkk..",
    ".................................kkknnnnnkk...",
    "..................................kkknnnkk....",
    "...................................kkknkk.....",
    "....................................kkkk......",
    ".....................................kk.......",
    "..............................................",
    "..............................................",
    "..............................................",
    "..............................................",
    "..............................................",
    "..............................................",
};

// Points down: five rows shrink by one pixel on either side, from 10 pixels to 2, which keeps the
// arrow centred between the left and right edges.
constexpr Map<16> kArrow = {
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "...kkkkkkkkkk...",
    "....kkkkkkkk....",
    ".....kkkkkk.....",
    "......kkkk......",
    ".......kk.......",
    "................",
    "................",
    "................",
    "................",
    "................",
};

// Drawn with ten rows, from 20 pixels to 2, so the slope moves one pixel per row; doubling the
// small arrow would give five pairs of equal rows and steps of two. It starts at row 12 and column
// 6, twice the small arrow's 6 and 3, so both sit at the same place in their squares.
constexpr Map<32> kArrowHiRes = {
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "......kkkkkkkkkkkkkkkkkkkk......",
    ".......kkkkkkkkkkkkkkkkkk.......",
    "........kkkkkkkkkkkkkkkk........",
    ".........kkkkkkkkkkkkkk.........",
    "..........kkkkkkkkkkkk..........",
    "...........kkkkkkkkkk...........",
    "............kkkkkkkk............",
    ".............kkkkkk.............",
    "..............kkkk..............",
    "...............kk...............",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

// clang-format on

template <std::size_t Rows>
constexpr bool WellFormed(const Map<Rows>& map, std::size_t width) {
  // Evaluated by the static assertions below. Because a row of another width gives false, MapFile
  // can take the width of the first row for the whole map, and any x below it is a valid index in
  // each row.
  for (std::string_view row : map) {
    if (row.size() != width) return false;
    for (char c : row) {
      if (kMapCharacters.find(c) == std::string_view::npos) return false;
    }
  }
  return true;
}

// WellFormed takes one map at a time, so the pictures of the strip are gone through here. Only
// their width is passed, since the 16 rows follow from the type.
constexpr bool KindPicturesWellFormed() {
  for (const auto& picture : kKindPictures) {
    if (!WellFormed(picture, kKindCell)) return false;
  }
  return true;
}

static_assert(KindPicturesWellFormed(), "every kind picture is 16 x 16 of known colours");
// The 23 is the width; the 26 comes from the map's type. A change of size therefore means changing
// the type, this number and the message together.
static_assert(WellFormed(kFindGlyph, 23), "the Find glyph is 23 x 26 of known colours");
static_assert(WellFormed(kFindGlyphHiRes, 46), "the large Find glyph is 46 x 52");
static_assert(WellFormed(kArrow, 16), "the arrow is 16 x 16 of known colours");
static_assert(WellFormed(kArrowHiRes, 32), "the large arrow is 32 x 32 of known colours");

// Makes a file with one pixel for each character of the map. In the function given to Bmp24, y
// picks the row and x the character in it, so y = 0 is the first line of the drawing. The map is
// captured by reference, which works because the function is needed only for maps that live as
// long as the program.
template <std::size_t Rows>
std::vector<std::uint8_t> MapFile(const Map<Rows>& map, std::int32_t pelsPerMeter) {
  return platform::Bmp24(
      static_cast<int>(map[0].size()), static_cast<int>(Rows), pelsPerMeter, [&map](int x, int y) {
        return ColourOf(map[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]);
      });
}

// The five pictures side by side, each map pixel `scale` x `scale`; below each picture
// the cell is background.
std::vector<std::uint8_t> KindStripFile(int scale, std::int32_t pelsPerMeter) {
  // At scale 1 the strip is 80 x 32 pixels, at scale 2 it is 160 x 64.
  return platform::Bmp24(
      kKindCell * kKinds * scale, kKindCellHeight * scale, pelsPerMeter, [scale](int x, int y) {
        // Integer division turns file pixels into map pixels. At scale 2, x = 37 and y = 9 give
        // mapX 18 and mapY 4: picture 18 / 16 = 1, the second one, and in it column 18 % 16 = 2 of
        // row 4.
        const int mapX = x / scale;
        const int mapY = y / scale;
        // Has to come before the lookup: mapY runs to 31, but a picture has only rows 0 to 15.
        if (mapY >= kKindCell) return ColourOf('.');
        return ColourOf(
            kKindPictures[static_cast<std::size_t>(mapX / kKindCell)][static_cast<std::size_t>(
                mapY)][static_cast<std::size_t>(mapX % kKindCell)]);
      });
}

// Owns the bytes that FindBitmapFile hands out. Each member is drawn by its initialiser, so a
// Files object is complete once constructed, and as AllFiles gives it out as const, the vectors do
// not move their bytes afterwards.
struct Files {
  std::vector<std::uint8_t> findGlyph = MapFile(kFindGlyph, platform::kPelsPerMeterUnstated);
  std::vector<std::uint8_t> kindImages = KindStripFile(1, platform::kPelsPerMeterUnstated);
  std::vector<std::uint8_t> arrow = MapFile(kArrow, platform::kPelsPerMeterUnstated);
  // The HiRes files state 192 dpi in their headers, while the small ones use the value for an
  // unstated resolution.
  std::vector<std::uint8_t> arrowHiRes = MapFile(kArrowHiRes, platform::kPelsPerMeter192Dpi);
  std::vector<std::uint8_t> findGlyphHiRes =
      MapFile(kFindGlyphHiRes, platform::kPelsPerMeter192Dpi);
  // The kinds have no large maps, so their pixels are doubled: each becomes a block of 2 x 2.
  std::vector<std::uint8_t> kindImagesHiRes = KindStripFile(2, platform::kPelsPerMeter192Dpi);
};

// The static object is built on the first call, which therefore bears the cost of drawing all the
// files. If several threads make that call at once, C++ has one of them build it while the others
// wait.
const Files& AllFiles() {
  static const Files files;
  return files;
}

}  // namespace

// Gives a view of the whole file, not a copy: the bytes belong to the static Files object, so
// callers must not free them or use them after static objects are destroyed at exit. An id that is
// not listed gives an empty span, so callers can tell it by its size of 0.
std::span<const std::uint8_t> FindBitmapFile(std::uint32_t id) {
  // Comes before the id is looked at, so even an unknown id has the files built.
  const Files& files = AllFiles();
  switch (id) {
    case kFindGlyphBitmap:
      return files.findGlyph;
    case kKindImagesBitmap:
      return files.kindImages;
    case kArrowBitmap:
      return files.arrow;
    case kArrowBitmapHiRes:
      return files.arrowHiRes;
    case kFindGlyphBitmapHiRes:
      return files.findGlyphHiRes;
    case kKindImagesBitmapHiRes:
      return files.kindImagesHiRes;
    default:
      return {};
  }
}

}  // namespace qv::find
