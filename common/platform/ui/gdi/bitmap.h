// Bitmaps, icons and image lists, and bitmap resources read from a resource library.
//
// Rules kept on purpose:
//  1. A bitmap keeps the pixels-per-metre its BMP header states, across and down, as
//     written (0 included): the suite derives a bitmap's design dpi from them, and QImage
//     would round them through its own dots-per-metre.
//  2. The BMP header is read field by field, little-endian, and checked against the
//     data's length before any pixel is decoded: a short, malformed or oversized file
//     (sides above kMaxBitmapSide) gives an invalid Bitmap, never a read past the end.
//     QImage only decodes the pixels of a file that passed.
//  3. Bitmaps are opaque (Format_RGB32), as screen bitmaps are; transparency comes from
//     an image list's mask colour or an icon's alpha.
//  4. An image list adds a bitmap as cells of its cell width, left to right; with
//     ILC_MASK every pixel of the mask colour becomes transparent, and drawing leaves
//     what is under it.
//
// Threading: like QImage, these are values that any thread may use, one at a time;
// drawing them happens on the GUI thread.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/platform/resources.h"
#include "common/platform/ui/gdi/bitmap_entry.h"
#include "common/platform/ui/gdi/color_ref.h"

namespace qv::platform {

class Dc;

inline constexpr int kMaxBitmapSide = 8192;

struct Bitmap {
  QImage image;
  int xPelsPerMeter = 0;
  int yPelsPerMeter = 0;
  int bitsPerPixel = 0;  // of the file it came from; 32 for a compatible bitmap

  bool Valid() const { return !image.isNull(); }
  int Width() const { return image.width(); }
  int Height() const { return image.height(); }
};

// An image with an alpha channel (Format_ARGB32_Premultiplied); transparent pixels are
// its mask.
struct Icon {
  QImage image;
  bool Valid() const { return !image.isNull(); }
};

// The header fields of a BMP file that the suite reads.
struct BmpHeader {
  int width = 0;
  int height = 0;  // negative for a top-down file
  int bitCount = 0;
  std::uint32_t compression = 0;
  int xPelsPerMeter = 0;
  int yPelsPerMeter = 0;
};

// The header of a BMP file (rule 2); nothing when it is not a well-formed one.
std::optional<BmpHeader> ReadBmpHeader(std::span<const std::uint8_t> file);
// A whole BMP file decoded (rules 1 to 3); invalid when it is not a well-formed one.
Bitmap ParseBmp(std::span<const std::uint8_t> file);
// A bitmap of the screen's kind: opaque, black, no pixels-per-metre. Invalid for sizes
// below 1 or above kMaxBitmapSide.
Bitmap CreateCompatibleBitmap(int width, int height);

// The BMP file of bitmap resource `id` of a library; empty when the library or the
// number is missing.
std::span<const std::uint8_t> BitmapResourceFile(const ResourceModule& module, std::uint32_t id);
// LoadBitmap: the decoded resource; invalid when missing or malformed.
Bitmap LoadBitmapResource(const ResourceModule& module, std::uint32_t id);

// Image-list flags.
inline constexpr std::uint32_t ILC_MASK = 0x0001;
inline constexpr std::uint32_t ILC_COLOR = 0x0000;
inline constexpr std::uint32_t ILC_COLOR4 = 0x0004;
inline constexpr std::uint32_t ILC_COLOR8 = 0x0008;
inline constexpr std::uint32_t ILC_COLOR16 = 0x0010;
inline constexpr std::uint32_t ILC_COLOR24 = 0x0018;
inline constexpr std::uint32_t ILC_COLOR32 = 0x0020;
// Drawing styles.
inline constexpr std::uint32_t ILD_NORMAL = 0x0000;
inline constexpr std::uint32_t ILD_TRANSPARENT = 0x0001;
// Image types and load flags of ImageListLoadImage.
inline constexpr std::uint32_t IMAGE_BITMAP = 0;
inline constexpr std::uint32_t IMAGE_ICON = 1;
inline constexpr std::uint32_t LR_DEFAULTCOLOR = 0;

// Images of one size (rule 4). A default-made ImageList is none: Add fails, Count is 0,
// Draw draws nothing. Move-only, as the handle it stands for.
class ImageList {
 public:
  ImageList() = default;
  ImageList(ImageList&&) noexcept = default;
  ImageList& operator=(ImageList&&) noexcept = default;
  ImageList(const ImageList&) = delete;
  ImageList& operator=(const ImageList&) = delete;

  // ImageList_Create; none for cell sizes below 1 or above kMaxBitmapSide.
  static ImageList Create(int cellWidth, int cellHeight, std::uint32_t flags, int initial,
                          int grow);

  bool Valid() const { return cellWidth_ > 0; }
  explicit operator bool() const { return Valid(); }
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  std::uint32_t Flags() const { return flags_; }
  int Count() const { return static_cast<int>(images_.size()); }

  // ImageList_AddMasked (ImageList_Add with CLR_NONE): the bitmap's cells, as many as
  // its width holds whole; the index of the first, or -1 when none was added (an invalid
  // list or bitmap, a bitmap narrower than one cell).
  int Add(const Bitmap& bitmap, ColorRef maskColour = CLR_NONE);
  int AddIcon(const Icon& icon);
  // Draws image `index` with its top-left corner at (x, y); false for a bad index.
  bool Draw(Dc& dc, int index, int x, int y, std::uint32_t style = ILD_NORMAL) const;
  // The image at `index` with its mask as alpha; a null image for a bad index.
  QImage Image(int index) const;
  Icon GetIcon(int index) const;
  void Destroy() { *this = ImageList(); }

 private:
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  std::uint32_t flags_ = 0;
  std::vector<QImage> images_;  // Format_ARGB32_Premultiplied
};

// ImageList_LoadImage: bitmap resource `id` cut into cells `cellWidth` wide (0: square
// cells as high as the bitmap), masked by `maskColour` unless it is CLR_NONE. Only
// IMAGE_BITMAP resources exist in the suite's libraries; any other type gives none.
ImageList ImageListLoadImage(const ResourceModule& module, std::uint32_t id, int cellWidth,
                             int grow, ColorRef maskColour, std::uint32_t type = IMAGE_BITMAP,
                             std::uint32_t flags = LR_DEFAULTCOLOR);

}  // namespace qv::platform
