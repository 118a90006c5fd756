// Contact pictures as tiles: the stored picture of a name is found in the picture folder,
// decoded, fitted into a square tile with curved corners, and drawn in the picker's two
// owner-drawn image buttons, with the "Select Image" prompt when there is no picture.
//
// Rules kept on purpose:
//  1. A picture is the picture folder, "\", the name cleaned by MakeValidFileName and
//     ".bmp", ".jpg", ".jpeg" or ".gif", tried in that order. A file that cannot be
//     opened or does not decode (truncated, malformed, not a BMP, JPEG or GIF) is
//     skipped; an empty file ends the search with no picture.
//  2. Sizes are those of the 96-dpi design scaled per axis (Sx / Sy): picture box B = 50,
//     tile T = 55. A square picture below B keeps its size, a larger one becomes B x B; a
//     picture below B both ways keeps its size; otherwise the longer side becomes B and
//     the other follows, in integer arithmetic with the horizontal B in ratios and
//     offsets. The picture is centred in the box, which starts at (1, 1).
//  3. A tile is the background colour, the picture stretched without smoothing, then the
//     frame bitmap with its pure green transparent; everything of the frame's ground
//     colour (0x0000FFCC) is the tile's mask.
//  4. Every drawing of a button asks for its picture again, so a picture stored or
//     removed meanwhile shows at once. The decoded picture is kept per file version
//     (device path, size and last-write time): an unchanged file is opened and looked
//     at, but neither read nor decoded again; a file that did not decode is remembered
//     as such.
//  5. A JPEG is decoded straight to its size in the tile (the decoder's own scaled
//     decode), which is much cheaper for camera pictures. It matches decoding at full
//     size and stretching to within a few levels per channel, not pixel for pixel: the
//     scaled decode averages where the stretch samples. BMP and GIF are decoded at full
//     size and stretched, so their tiles are exact.
//  6. Until PreparePictureHolder runs, the holder finds nothing and the buttons show the
//     prompt.
//
// Threading: the user-interface thread only; the holder is one per process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/gdi/color_ref.h"

namespace qv::photo {

// The two image buttons of the picker.
inline constexpr int kContactImageButton = 1005;
inline constexpr int kCompanyImageButton = 1006;

// States of an owner-drawn button in CustomDraw::itemState.
inline constexpr std::uint32_t ODS_SELECTED = 0x0001;
inline constexpr std::uint32_t ODS_DISABLED = 0x0004;

// Sizes of the 96-dpi design (rule 2).
inline constexpr int kPictureBox = 50;
inline constexpr int kTileSize = 55;

inline constexpr platform::ColorRef kTileMaskColour = 0x0000FFCC;
inline constexpr platform::ColorRef kButtonFrameColour = 0x00000000;
inline constexpr platform::ColorRef kPictureButtonColour = 0x00FFC414;
inline constexpr platform::ColorRef kPromptButtonColour = 0x00FFD24A;
inline constexpr platform::ColorRef kDisabledPromptColour = 0x00808080;
inline constexpr platform::ColorRef kDefaultPictureBackground = 0x00FFFFFF;

// The picture folder as a device path, asked for at every search, so that a change of
// folder shows at the next drawing.
using PictureFolderSource = std::function<std::u16string()>;

// Prepares the holder: where the pictures are, the frame bitmap (kFrameBitmap of the
// photo resources) and the colour around the picture in a tile. May be called again to
// change any of them.
void PreparePictureHolder(PictureFolderSource folder, std::uint32_t frameBitmapId,
                          platform::ColorRef background);

// The one-tile image list of the stored picture of `name` (a file-as or company name as
// shown), or null when there is none (rule 1). A name the cleaning refuses (empty, over
// 250 characters) gives what the holder has. The same name again without `reload` gives
// the held list without looking at the folder. The list belongs to the holder and is
// valid until the next call.
const platform::ImageList* FindPicture(std::u16string_view name, bool reload);

// Draws button 1005 or 1006 into draw.dc over draw.bounds: its picture (looked up again,
// rule 4) or `prompt` ("Select Image" in the user's language) when `name` is empty or has
// no picture. ODS_SELECTED in draw.itemState draws the pressed frame, ODS_DISABLED the
// prompt in grey.
void DrawImageButton(platform::CustomDraw& draw, std::u16string_view name,
                     std::u16string_view prompt);

// Destroys the holder and its image list (program end); the next use starts afresh,
// unprepared.
void ReleasePictureHolder();

// For tests: how many picture files the holder has decoded since it was made.
int PictureDecodeCount();

}  // namespace qv::photo
