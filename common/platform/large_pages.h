// Memory in large pages where the system gives them. Touching new memory costs a page
// fault for every 4 KB page, and on a virtual machine a fault is dear (about 10 µs
// here); one large page maps 2 MB at one fault. The buffers that a scan fills anew in
// every process live here: the records read ahead, the records kept at a reader's
// request, and SQLite's page cache.
//
// Without large pages (the system's transparent huge pages set to "never") the memory
// is the same, in small pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::platform {

inline constexpr std::size_t kLargePageSize = 2u << 20;

// Address space for `bytes`, aligned to a large page and asked to be backed by large
// pages; nothing is committed until it is touched. Null when the space cannot be had.
void* ReserveLargePages(std::size_t bytes);
// Gives back what ReserveLargePages returned for the same `bytes`.
void ReleaseLargePages(void* start, std::size_t bytes);

// A byte buffer of fixed capacity in large pages: what is appended stays where it is
// until Clear, so callers keep spans into it. The space is reserved at the first append.
// A buffer belongs to one thread at a time.
class LargePageBuffer {
 public:
  explicit LargePageBuffer(std::size_t capacity) : capacity_(capacity) {}
  ~LargePageBuffer();
  LargePageBuffer(const LargePageBuffer&) = delete;
  LargePageBuffer& operator=(const LargePageBuffer&) = delete;

  // A copy of `bytes` in the buffer (aligned to 8), or null when it does not fit or the
  // space could not be reserved.
  const std::uint8_t* Append(std::span<const std::uint8_t> bytes);
  // Forgets what was appended; the pages stay, for the next fill.
  void Clear() { used_ = 0; }
  std::size_t used() const { return used_; }

 private:
  std::uint8_t* start_ = nullptr;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool unavailable_ = false;
};

}  // namespace qv::platform
