/*
 * Turns BMP files and bitmap resources into 32-bit images, and cuts such images into the cells of
 * an image list. The bytes of a resource go through ReadBmpHeader, which checks sizes and offsets
 * before ParseBmp lets Qt decode them; ImageList::Add then copies the pixels cell by cell.
 * Failures are reported by an empty value, -1 or false, so callers test the result at each stage.
 * A list needs a cell size from Create before images can be added, and the index that Add or
 * AddIcon returns is what Draw and Image take.
 */
#include "common/platform/ui/gdi/bitmap.h"

#include <QByteArray>
#include <algorithm>
#include <cstdlib>

#include "common/platform/ui/gdi/dc.h"

namespace qv::platform {
namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// The size of a BITMAPV5HEADER; the longer headers begin with the same 40 bytes as the plain one,
// so one set of offsets serves them all.
constexpr std::uint32_t kLargestInfoHeaderSize = 124;

// The readers take little-endian values and check no bounds; the caller must have made sure that
// the bytes exist.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Each byte is widened to unsigned before the shift, since shifting a promoted int by 24 could
// reach its sign bit.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::int32_t ReadI32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int32_t>(ReadU32(bytes, at));
}

bool ValidDepth(int bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
         bitCount == 32;
}

bool ValidCompression(const BmpHeader& header) {
  switch (header.compression) {
    case BI_RGB:
      return true;
    case BI_RLE8:
      // Run-length data cannot be stored top-down, so a negative height is refused here and for
      // BI_RLE4.
      return header.bitCount == 8 && header.height > 0;
    case BI_RLE4:
      return header.bitCount == 4 && header.height > 0;
    case BI_BITFIELDS:
      return header.bitCount == 16 || header.bitCount == 32;
    default:
      return false;
  }
}

}  // namespace

std::optional<BmpHeader> ReadBmpHeader(std::span<const std::uint8_t> file) {
  // The 18 bytes cover the file header and the size field of the info header, which are all that
  // is read before the next size check.
  if (file.size() < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  // Kept in 64 bits so that the sums with the pixel size below cannot wrap round and pass the
  // check against the file size.
  const std::uint64_t pixelsAt = ReadU32(file, 10);
  const std::uint32_t infoSize = ReadU32(file, 14);
  if (infoSize != kCoreHeaderSize &&
      (infoSize < kInfoHeaderSize || infoSize > kLargestInfoHeaderSize)) {
    return std::nullopt;
  }
  // From here the fixed offsets are within the file: the core header is read up to byte 26 of 26,
  // the longer ones up to byte 50 of at least 54.
  if (file.size() < kFileHeaderSize + infoSize) return std::nullopt;

  BmpHeader header;
  int planes = 0;
  std::uint64_t colours = 0;
  std::uint64_t colourSize = 4;
  if (infoSize == kCoreHeaderSize) {
    header.width = ReadU16(file, 18);
    header.height = ReadU16(file, 20);
    planes = ReadU16(file, 22);
    header.bitCount = ReadU16(file, 24);
    // Colour table entries of a core header are three bytes, without the fourth, reserved byte of
    // the later headers.
    colourSize = 3;
  } else {
    header.width = ReadI32(file, 18);
    header.height = ReadI32(file, 22);
    planes = ReadU16(file, 26);
    header.bitCount = ReadU16(file, 28);
    header.compression = ReadU32(file, 30);
    header.xPelsPerMeter = ReadI32(file, 38);
    header.yPelsPerMeter = ReadI32(file, 42);
    colours = ReadU32(file, 46);
  }
  // A negative height means rows stored from the top down. Limiting it to -kMaxBitmapSide here
  // also keeps the later std::abs away from the lowest int, which has no positive counterpart.
  if (header.width < 1 || header.width > kMaxBitmapSide || header.height == 0 ||
      header.height < -kMaxBitmapSide || header.height > kMaxBitmapSide || planes != 1 ||
      !ValidDepth(header.bitCount) || !ValidCompression(header)) {
    return std::nullopt;
  }

  // The colour table (and the three masks of a plain info header with bit fields) lies
  // between the info header and the pixels.
  std::uint64_t tableEnd = kFileHeaderSize + infoSize;
  // Longer headers hold the masks inside themselves, so only the 40-byte header is followed by 12
  // more bytes.
  if (header.compression == BI_BITFIELDS && infoSize == kInfoHeaderSize) tableEnd += 12;
  if (header.bitCount <= 8) {
    const std::uint64_t most = std::uint64_t{1} << header.bitCount;
    if (colours > most) return std::nullopt;
    // A count of zero stands for the full table: at 8 bits that is 256 * 4 = 1024 bytes, so the
    // pixels may start at 14 + 40 + 1024 = 1078 at the earliest.
    tableEnd += (colours == 0 ? most : colours) * colourSize;
  }
  if (pixelsAt < tableEnd || pixelsAt >= file.size()) return std::nullopt;
  // The length of run-length data does not follow from the dimensions, so only the uncompressed
  // forms can be measured against the file.
  if (header.compression == BI_RGB || header.compression == BI_BITFIELDS) {
    // Rows are padded to whole 32-bit words. Five pixels of 24 bits are 120 bits; (120 + 31) / 32
    // = 4 words, so 16 bytes.
    const std::uint64_t stride =
        (static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.bitCount) +
         31) /
        32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(std::abs(header.height));
    if (pixelsAt + stride * rows > file.size()) return std::nullopt;
  }
  return header;
}

Bitmap ParseBmp(std::span<const std::uint8_t> file) {
  const std::optional<BmpHeader> header = ReadBmpHeader(file);
  if (!header) return {};
  // fromRawData does not copy: the array borrows the caller's bytes, which must stay in place
  // until decoding is done.
  const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(file.data()),
                                                  static_cast<qsizetype>(file.size()));
  QImage image = QImage::fromData(data, "BMP");
  if (image.isNull() || image.width() != header->width ||
      image.height() != std::abs(header->height)) {
    return {};
  }
  Bitmap bitmap;
  // ImageList::Add reads scan lines as 32-bit QRgb values, so every depth is brought to that
  // layout. bitsPerPixel still records the depth of the file.
  bitmap.image = image.convertToFormat(QImage::Format_RGB32);
  bitmap.xPelsPerMeter = header->xPelsPerMeter;
  bitmap.yPelsPerMeter = header->yPelsPerMeter;
  bitmap.bitsPerPixel = header->bitCount;
  return bitmap;
}

Bitmap CreateCompatibleBitmap(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) return {};
  Bitmap bitmap;
  bitmap.image = QImage(width, height, QImage::Format_RGB32);
  if (bitmap.image.isNull()) return {};
  // A new QImage has undefined pixels until it is filled.
  bitmap.image.fill(Qt::black);
  bitmap.bitsPerPixel = 32;
  return bitmap;
}

// The span owns nothing; it points at the bytes the module's entry function returned. No module,
// no entry function and an unknown bitmap all give an empty span, which ParseBmp turns into an
// empty bitmap.
std::span<const std::uint8_t> BitmapResourceFile(const ResourceModule& module, std::uint32_t id) {
  if (!module) return {};
  const auto entry = reinterpret_cast<ResourceBitmapEntry>(module.Entry(kResourceBitmapEntry));
  if (entry == nullptr) return {};
  std::size_t size = 0;
  const unsigned char* bytes = entry(id, &size);
  if (bytes == nullptr) return {};
  return std::span<const std::uint8_t>(bytes, size);
}

Bitmap LoadBitmapResource(const ResourceModule& module, std::uint32_t id) {
  return ParseBmp(BitmapResourceFile(module, id));
}

ImageList ImageList::Create(int cellWidth, int cellHeight, std::uint32_t flags, int initial,
                            int /*grow*/) {
  ImageList list;
  if (cellWidth < 1 || cellHeight < 1 || cellWidth > kMaxBitmapSide ||
      cellHeight > kMaxBitmapSide) {
    return list;
  }
  list.cellWidth_ = cellWidth;
  list.cellHeight_ = cellHeight;
  list.flags_ = flags;
  // The initial count only reserves room. The clamp keeps a negative value from becoming a huge
  // size.
  list.images_.reserve(static_cast<std::size_t>(std::clamp(initial, 0, 256)));
  return list;
}

int ImageList::Add(const Bitmap& bitmap, ColorRef maskColour) {
  if (!Valid() || !bitmap.Valid()) return -1;
  // Only whole cells count: a strip 70 pixels wide with cells of 16 gives 4 cells, and the last 6
  // columns are dropped.
  const int cells = bitmap.Width() / cellWidth_;
  if (cells < 1) return -1;
  const bool masked = (flags_ & ILC_MASK) != 0 && maskColour != CLR_NONE;
  const QRgb mask = ToQRgb(maskColour) & 0x00FFFFFFu;
  // A taller bitmap is cut at the cell height; under a shorter one the remaining rows keep the
  // transparent fill.
  const int rows = std::min(cellHeight_, bitmap.Height());
  const int first = Count();
  for (int cell = 0; cell < cells; ++cell) {
    QImage image(cellWidth_, cellHeight_, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < rows; ++y) {
      const auto* source = reinterpret_cast<const QRgb*>(bitmap.image.constScanLine(y));
      auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < cellWidth_; ++x) {
        const QRgb pixel = source[cell * cellWidth_ + x] & 0x00FFFFFFu;
        // Alpha is either 0 or 255, so the values are already valid premultiplied pixels and need
        // no multiplication. The top byte was cleared on both sides so that only the colour is
        // compared.
        target[x] = masked && pixel == mask ? 0u : (pixel | 0xFF000000u);
      }
    }
    images_.push_back(std::move(image));
  }
  return first;
}

int ImageList::AddIcon(const Icon& icon) {
  if (!Valid() || !icon.Valid()) return -1;
  // The icon is stretched to the cell; its proportions are not kept.
  images_.push_back(icon.image.scaled(cellWidth_, cellHeight_)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied));
  return Count() - 1;
}

bool ImageList::Draw(Dc& dc, int index, int x, int y, std::uint32_t /*style*/) const {
  if (index < 0 || index >= Count()) return false;
  // Masked pixels are transparent in the stored image, so every style draws them
  // transparently: the lists are made without a background colour of their own.
  dc.DrawImage(x, y, images_[static_cast<std::size_t>(index)]);
  return true;
}

// A wrong index gives a null image, which GetIcon passes on inside its Icon.
QImage ImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return {};
  return images_[static_cast<std::size_t>(index)];
}

Icon ImageList::GetIcon(int index) const {
  return Icon{Image(index)};
}

ImageList ImageListLoadImage(const ResourceModule& module, std::uint32_t id, int cellWidth,
                             int grow, ColorRef maskColour, std::uint32_t type,
                             std::uint32_t /*flags*/) {
  if (type != IMAGE_BITMAP || cellWidth < 0) return {};
  const Bitmap bitmap = LoadBitmapResource(module, id);
  if (!bitmap.Valid()) return {};
  // Width 0 asks for square cells: a bitmap of 64 by 16 becomes four cells of 16 by 16.
  const int width = cellWidth == 0 ? bitmap.Height() : cellWidth;
  ImageList list = ImageList::Create(width, bitmap.Height(),
                                     maskColour != CLR_NONE ? ILC_MASK : ILC_COLOR, 0, grow);
  // Add fails when the bitmap is narrower than one cell, and the caller then gets an empty list.
  if (list.Add(bitmap, maskColour) < 0) return {};
  return list;
}

}  // namespace qv::platform
