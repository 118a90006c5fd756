// Fuzzes the BMP reader of bitmap resources (docs/fuzzing.md). Whatever the bytes:
//  1. ParseBmp gives a bitmap only for a file whose header ReadBmpHeader accepts, of
//     exactly the header's size and with its pixels per metre;
//  2. nothing is read outside the bytes (the sanitizers' to find).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "common/platform/ui/gdi/bitmap.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const std::optional<qv::platform::BmpHeader> header = qv::platform::ReadBmpHeader(file);
  const qv::platform::Bitmap bitmap = qv::platform::ParseBmp(file);
  if (bitmap.Valid()) {
    Check(header.has_value());
    Check(bitmap.Width() == header->width);
    Check(bitmap.Height() == std::abs(header->height));
    Check(bitmap.xPelsPerMeter == header->xPelsPerMeter);
    Check(bitmap.yPelsPerMeter == header->yPelsPerMeter);
  }
  return 0;
}
