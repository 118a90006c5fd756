// The photo picker's own bitmaps, by the numbers the program asks for.
#pragma once

#include <cstdint>
#include <span>

namespace qv::photo {

// 55 x 55, 256 colours: a pure-green (0, 255, 0) square with curved corners on a ground
// of (204, 255, 0). Drawn over a picture tile with the green transparent, it leaves the
// picture inside the curved square and the ground colour around it.
inline constexpr std::uint32_t kFrameBitmap = 158;
inline constexpr int kFrameSize = 55;

// 32 x 32, 24-bit: the program's icon, a framed portrait on a pure-green (0, 255, 0)
// ground that is made transparent when it becomes the window's icon.
inline constexpr std::uint32_t kPhotoIcon = 101;

// The BMP file of bitmap `id`; empty for any other number.
std::span<const std::uint8_t> PhotoBitmapFile(std::uint32_t id);

}  // namespace qv::photo
