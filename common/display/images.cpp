/*
 * Turns bitmap resources into image lists and icons whose cells suit the screen.
 * LoadImageListForDpi picks a resource and hands it to LoadScaledImageList, which compares the
 * resource's dpi with the screen's and either leaves the work to the platform loader or has
 * ScaleBitmapStrip redraw the strip first. Every size passes through integer formulas that round
 * to nearest, and a failure at any step comes back as an empty list or false. BitmapToMaskedIcon
 * stands apart and does no scaling.
 */
#include "common/display/images.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "common/display/dpi_scale.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/gdi/screen.h"

namespace qv::display {
namespace {

using platform::Bitmap;
using platform::ColorRef;
using platform::ImageList;

// Adding 1968, half of the divisor, rounds to nearest: 7559 gives 757868 / 3937 = 192. The result
// is at least 96, so callers can divide by it.
int PelsPerMeterToDpi(int ppm) {
  const long long raised = std::max(ppm, kLowestPelsPerMeter);
  return static_cast<int>((raised * 100 + 1968) / 3937);
}

// (dpi * |n| + from / 2) / from, with the sign of n.
int Rescale(int n, int toDpi, int fromDpi) {
  // Rounding the magnitude treats both signs alike: 16 from 96 to 131 dpi is 2144 / 96 = 22, and
  // -16 gives -22.
  const int magnitude = (toDpi * std::abs(n) + fromDpi / 2) / fromDpi;
  return n < 0 ? -magnitude : magnitude;
}

std::uint32_t DepthFlags(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 4:
      return platform::ILC_COLOR4;
    case 8:
      return platform::ILC_COLOR8;
    case 16:
      return platform::ILC_COLOR16;
    case 24:
      return platform::ILC_COLOR24;
    case 32:
      return platform::ILC_COLOR32;
    default:
      return platform::ILC_COLOR;
  }
}

}  // namespace

BitmapDpi BitmapResourceDpi(const platform::ResourceModule& module, std::uint32_t id) {
  const std::optional<platform::BmpHeader> header =
      platform::ReadBmpHeader(platform::BitmapResourceFile(module, id));
  if (!header) return BitmapDpi{};
  return BitmapDpi{PelsPerMeterToDpi(header->xPelsPerMeter),
                   PelsPerMeterToDpi(header->yPelsPerMeter)};
}

bool ScaleBitmapStrip(Bitmap& bitmap, int cellWidth, int cellHeight, int cellsAcross,
                      int cellsDown) {
  if (!bitmap.Valid() || cellsAcross < 1 || cellsDown < 1 || (cellWidth == 0 && cellHeight == 0)) {
    return false;
  }
  // Whole-number division: pixels left over at the right or bottom belong to no cell and are not
  // copied.
  const int oldWidth = bitmap.Width() / cellsAcross;
  const int oldHeight = bitmap.Height() / cellsDown;
  if (oldWidth < 1 || oldHeight < 1) return false;
  if (cellWidth == oldWidth && cellHeight == oldHeight) return true;
  // The missing side follows from the cell's shape, rounded: a 2 x 8 cell brought to height 4 gets
  // width (2 * 4 + 4) / 8 = 1. A negative size carries its sign over and is refused below.
  if (cellWidth == 0) {
    const int magnitude = (oldWidth * std::abs(cellHeight) + oldHeight / 2) / oldHeight;
    cellWidth = cellHeight < 0 ? -magnitude : magnitude;
  } else if (cellHeight == 0) {
    const int magnitude = (oldHeight * std::abs(cellWidth) + oldWidth / 2) / oldWidth;
    cellHeight = cellWidth < 0 ? -magnitude : magnitude;
  }
  // Dividing the limit instead of multiplying the sizes keeps the check itself from overflowing.
  if (cellWidth < 1 || cellHeight < 1 || cellWidth > platform::kMaxBitmapSide / cellsAcross ||
      cellHeight > platform::kMaxBitmapSide / cellsDown) {
    return false;
  }
  Bitmap scaled = platform::CreateCompatibleBitmap(cellsAcross * cellWidth, cellsDown * cellHeight);
  if (!scaled.Valid()) return false;
  {
    // The Dc lives in its own scope so that it is gone before the bitmap it draws on is moved. A
    // failed stretch abandons only the local copy.
    platform::Dc dc(scaled);
    for (int down = 0; down < cellsDown; ++down) {
      for (int across = 0; across < cellsAcross; ++across) {
        if (!dc.StretchBlt(across * cellWidth, down * cellHeight, cellWidth, cellHeight, bitmap,
                           across * oldWidth, down * oldHeight, oldWidth, oldHeight)) {
          return false;
        }
      }
    }
  }
  bitmap = std::move(scaled);
  return true;
}

ImageList LoadScaledImageList(const platform::ResourceModule& module, std::uint32_t id,
                              int cellWidth, int grow, ColorRef maskColour, std::uint32_t flags,
                              std::uint32_t type) {
  // A cell width of 0 must leave here, because the cell count below divides by it.
  if (flags != platform::LR_DEFAULTCOLOR || type != platform::IMAGE_BITMAP || cellWidth == 0) {
    return platform::ImageListLoadImage(module, id, cellWidth, grow, maskColour, type, flags);
  }
  Bitmap bitmap = platform::LoadBitmapResource(module, id);
  // Tested before the dpi is asked for, since BitmapResourceDpi answers 96 for a missing bitmap
  // too.
  if (!bitmap.Valid()) return {};
  const BitmapDpi resourceDpi = BitmapResourceDpi(module, id);
  const int screenDpi = DpiX();
  if (resourceDpi.x == screenDpi) {
    return platform::ImageListLoadImage(module, id, cellWidth, grow, maskColour, type, flags);
  }
  const int newWidth = Rescale(cellWidth, screenDpi, resourceDpi.x);
  const int newHeight = Rescale(bitmap.Height(), DpiY(), resourceDpi.y);
  const int cells = bitmap.Width() / std::abs(cellWidth);
  // Read before scaling, which replaces the bitmap with a screen-compatible one whose depth may
  // differ.
  const int bitsPerPixel = bitmap.bitsPerPixel;
  // A whole multiple of the bitmap's dpi scales every cell alike, so the strip may be
  // stretched as one piece; otherwise each cell is placed on its own.
  const bool scaled = screenDpi % resourceDpi.x == 0
                          ? ScaleBitmapStrip(bitmap, cells * newWidth, newHeight, 1, 1)
                          : ScaleBitmapStrip(bitmap, newWidth, newHeight, cells, 1);
  if (!scaled) return {};
  ImageList list = ImageList::Create(
      newWidth, newHeight,
      (maskColour != platform::CLR_NONE ? platform::ILC_MASK : 0) | DepthFlags(bitsPerPixel), cells,
      grow);
  // A list that did not take the cells is destroyed, not returned without them.
  if (list.Add(bitmap, maskColour) < 0) list.Destroy();
  return list;
}

ImageList LoadImageListForDpi(const platform::ResourceModule& module, std::uint32_t normalId,
                              std::uint32_t highResolutionId, int cellWidth, ColorRef maskColour) {
  if (DpiX() >= kHighResolutionDpi) {
    // The high-resolution strip has larger cells, so its width is scaled first: 16 becomes 32 at
    // 192 dpi. The normal strip below gets the plain width because LoadScaledImageList does the
    // scaling.
    ImageList list = LoadScaledImageList(module, highResolutionId,
                                         platform::ScaleToDpi(cellWidth, DpiX()), 0, maskColour);
    if (list) return list;
  }
  return LoadScaledImageList(module, normalId, cellWidth, 0, maskColour);
}

bool BitmapToMaskedIcon(Bitmap& bitmap, int width, int height, platform::Icon& icon,
                        ColorRef maskColour) {
  ImageList list =
      ImageList::Create(width, height, platform::ILC_MASK | platform::ILC_COLOR32, 1, 0);
  // Leaves before the icon or the bitmap is touched.
  if (list.Add(bitmap, maskColour) < 0) return false;
  icon = list.GetIcon(0);
  bitmap = Bitmap{};
  return true;
}

}  // namespace qv::display
