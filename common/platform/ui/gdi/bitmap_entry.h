// The entry through which a resource library hands out its bitmaps. No Qt here: the
// resource libraries include it.
//
// A bitmap resource is a whole BMP file (file header, info header, colour table, pixels)
// in the library's read-only data.
//
// Threading: the entry may be called from any thread; it hands out constant data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::platform {

// The bytes of bitmap `id` and their count in *size, or null (size untouched) for a
// number the library does not have. The bytes live as long as the library is loaded.
extern "C" {
using ResourceBitmapEntry = const unsigned char* (*)(std::uint32_t id, std::size_t* size);
}
inline constexpr char kResourceBitmapEntry[] = "QvResourceBitmap";

}  // namespace qv::platform
