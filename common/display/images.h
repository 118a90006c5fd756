// Bitmaps and image lists at the screen's resolution: the design dpi of a bitmap
// resource, strips of cells scaled to a new cell size, image lists loaded and scaled to
// the DPI table, the choice between a normal and a high-resolution bitmap, and icons
// made from bitmaps.
//
// Rules kept on purpose:
//  1. A bitmap resource's dpi comes from its header's pixels per metre, raised to at
//     least 3780 (96 dpi): dpi = (ppm * 100 + 1968) / 3937. A missing bitmap counts as
//     96 dpi.
//  2. Sizes keep their sign through the scaling formulas; a size that ends up below 1
//     makes no bitmap, so the operation fails.
//  3. Scaled cells are stretched without smoothing, each into its own place, so no cell
//     bleeds into its neighbour.
//  4. Screen resolutions are those of the DPI table (dpi_scale.h): call InitDpiScale
//     first.
//
// Threading: the user-interface thread.
#pragma once

#include <cstdint>

#include "common/platform/resources.h"
#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/gdi/color_ref.h"

namespace qv::display {

// The suite's transparent colour in its strips and glyphs.
inline constexpr platform::ColorRef kMaskGreen = platform::RgbColor(0, 255, 0);

inline constexpr int kLowestPelsPerMeter = 3780;

struct BitmapDpi {
  int x = 96;
  int y = 96;
  friend bool operator==(const BitmapDpi&, const BitmapDpi&) = default;
};

// Rule 1.
BitmapDpi BitmapResourceDpi(const platform::ResourceModule& module, std::uint32_t id);

// Scales a grid of cellsAcross x cellsDown equal cells so that each becomes cellWidth x
// cellHeight; a 0 size follows from the other keeping the cells' shape. The bitmap is
// replaced by a new screen bitmap. False, with the bitmap unchanged, for an invalid
// bitmap, counts below 1, both sizes 0 or a size below 1 (rule 2); true without change
// when the cells already have the size.
bool ScaleBitmapStrip(platform::Bitmap& bitmap, int cellWidth, int cellHeight, int cellsAcross,
                      int cellsDown);

// An image list of the strip in bitmap resource `id`, its cells scaled from the bitmap's
// dpi to the screen's. Non-default flags, an image type other than IMAGE_BITMAP or a
// cell width of 0 load the strip as it is (ImageListLoadImage). `maskColour` CLR_NONE
// adds the cells unmasked. None when the bitmap is missing or cannot be scaled.
platform::ImageList LoadScaledImageList(const platform::ResourceModule& module, std::uint32_t id,
                                        int cellWidth, int grow, platform::ColorRef maskColour,
                                        std::uint32_t flags = platform::LR_DEFAULTCOLOR,
                                        std::uint32_t type = platform::IMAGE_BITMAP);

// On a high-resolution screen the high-resolution bitmap with the cell width scaled to
// dpiX; when that fails, or on other screens, the normal bitmap at `cellWidth` (both
// through LoadScaledImageList).
platform::ImageList LoadImageListForDpi(const platform::ResourceModule& module,
                                        std::uint32_t normalId, std::uint32_t highResolutionId,
                                        int cellWidth, platform::ColorRef maskColour);

// Makes an icon of width x height from the bitmap's first cell of that size (its
// top-left corner), pixels of `maskColour` transparent, and releases the bitmap (it
// becomes invalid). False, with both unchanged, when the bitmap is invalid or narrower
// than `width`, or a size is below 1.
bool BitmapToMaskedIcon(platform::Bitmap& bitmap, int width, int height, platform::Icon& icon,
                        platform::ColorRef maskColour = kMaskGreen);

}  // namespace qv::display
