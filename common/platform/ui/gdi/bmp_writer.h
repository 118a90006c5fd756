// Writing BMP files, for the libraries that carry their bitmaps as data drawn in code
// (the resource libraries and the programs' own bitmaps). No Qt here: the resource
// libraries include it.
//
// Rules kept on purpose:
//  1. Fields are written one by one, little-endian; the info header is the 40-byte one,
//     uncompressed, so every reader of the suite and any image tool opens the files.
//  2. The pixels-per-metre are written as given, across and down alike: 0 for a bitmap of
//     the 96-dpi design, as many tools write it, 7559 for one drawn at 192 dpi. The design
//     dpi of a bitmap is read back from them.
//  3. Bmp24 writes bottom-up rows padded to four bytes, the layout readers expect when the
//     height is positive; its pixel function is asked in top-down order of y.
//
// Threading: no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::platform {

// File header and info header together: where a palette or the pixels begin.
inline constexpr std::uint32_t kBmpHeadersSize = 14 + 40;

inline constexpr std::int32_t kPelsPerMeterUnstated = 0;
inline constexpr std::int32_t kPelsPerMeter192Dpi = 7559;

struct BmpColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

namespace bmp_detail {

inline void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  PutU16(out, at, value & 0xFFFF);
  PutU16(out, at + 2, value >> 16);
}

}  // namespace bmp_detail

// A whole file of zeros but for its headers (rules 1 and 2): `paletteSize` colour entries
// follow the headers, then `pixelBytes` of pixels. A negative height makes a top-down file.
inline std::vector<std::uint8_t> BmpHeaders(int width, int height, int bitCount,
                                            std::int32_t pelsPerMeter, std::uint32_t paletteSize,
                                            std::uint32_t pixelBytes) {
  using bmp_detail::PutU16;
  using bmp_detail::PutU32;
  const std::uint32_t pixelsAt = kBmpHeadersSize + paletteSize * 4;
  std::vector<std::uint8_t> file(pixelsAt + pixelBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, static_cast<std::uint32_t>(file.size()));
  PutU32(file, 10, pixelsAt);
  PutU32(file, 14, 40);
  PutU32(file, 18, static_cast<std::uint32_t>(width));
  PutU32(file, 22, static_cast<std::uint32_t>(height));
  PutU16(file, 26, 1);
  PutU16(file, 28, static_cast<std::uint32_t>(bitCount));
  PutU32(file, 34, pixelBytes);
  PutU32(file, 38, static_cast<std::uint32_t>(pelsPerMeter));
  PutU32(file, 42, static_cast<std::uint32_t>(pelsPerMeter));
  PutU32(file, 46, paletteSize);
  return file;
}

// A 24-bit file of width x height whose pixel (x, y), y counted from the top, is
// pixelOf(x, y), a BmpColour (rule 3).
template <class PixelOf>
std::vector<std::uint8_t> Bmp24(int width, int height, std::int32_t pelsPerMeter,
                                PixelOf&& pixelOf) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> file =
      BmpHeaders(width, height, 24, pelsPerMeter, 0, stride * static_cast<std::uint32_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::size_t row = kBmpHeadersSize + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const BmpColour colour = pixelOf(x, y);
      const std::size_t at = row + static_cast<std::size_t>(x) * 3;
      file[at] = colour.blue;
      file[at + 1] = colour.green;
      file[at + 2] = colour.red;
    }
  }
  return file;
}

}  // namespace qv::platform
