/*
 * Maps anonymous memory aligned to large pages, and builds on it a buffer that reserves its full
 * capacity at the first append and copies each later append in behind the last one.
 */
#include "common/platform/large_pages.h"

#include <sys/mman.h>

#include <cstring>

namespace qv::platform {

void* ReserveLargePages(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  // Over-reserve by one large page, then trim both ends to an aligned run.
  const std::size_t span = bytes + kLargePageSize;
  void* map = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(map);
  // Rounds up to a 2 MB boundary: a base of 0x7f0000301000 gives 0x7f0000400000. The extra page in
  // the span leaves room for `bytes` after the rounding.
  const std::uintptr_t start = (base + kLargePageSize - 1) & ~(kLargePageSize - 1);
  if (start > base) munmap(map, start - base);
  const std::uintptr_t end = start + bytes;
  if (base + span > end) munmap(reinterpret_cast<void*>(end), base + span - end);
  // Advice only: without large pages the memory still works, in small pages.
  madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void ReleaseLargePages(void* start, std::size_t bytes) {
  if (start != nullptr) munmap(start, bytes);
}

LargePageBuffer::~LargePageBuffer() {
  ReleaseLargePages(start_, capacity_);
}

const std::uint8_t* LargePageBuffer::Append(std::span<const std::uint8_t> bytes) {
  if (start_ == nullptr) {
    if (unavailable_) return nullptr;
    start_ = static_cast<std::uint8_t*>(ReserveLargePages(capacity_));
    if (start_ == nullptr) {
      // Remembers the failure, so that later appends return null at once instead of trying mmap
      // again.
      unavailable_ = true;
      return nullptr;
    }
  }
  const std::size_t at = (used_ + 7) & ~std::size_t{7};
  // Tests `at` first, since rounding up to 8 can pass the capacity and the subtraction would then
  // wrap around.
  if (at > capacity_ || bytes.size() > capacity_ - at) return nullptr;
  std::uint8_t* out = start_ + at;
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  used_ = at + bytes.size();
  return out;
}

}  // namespace qv::platform
