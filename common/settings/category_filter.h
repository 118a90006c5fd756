// CategoryFilter: which categories a view shows. 132 bytes, as stored in the registry, in
// the views' state blocks and in saved filter files: a 32-bit little-endian filter word,
// then a 128-byte CategoryBitmap (common/pim/category_bitmap.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/pim/pim_schema.h"

namespace qv::settings {

inline constexpr std::size_t kCategoryFilterSize = 4 + pim::kCategoryBitmapBytes;
inline constexpr std::uint32_t kDefaultFilterWord = 4;

// The filter names categories (its bitmap is used).
inline constexpr std::uint32_t kFilterHasCategories = 0x1;
// Bits 16 to 23 name the view the filter belongs to.
inline constexpr std::uint32_t kFilterViewBits = 0x00FF0000;
inline constexpr std::uint32_t kTodayFilterBit = 0x10000;
inline constexpr std::uint32_t kHourlyDayFilterBit = 0x20000;
inline constexpr std::uint32_t kHourlyWeekFilterBit = 0x40000;
inline constexpr std::uint32_t kWeekFilterBit = 0x80000;
inline constexpr std::uint32_t kAgendaFilterBit = 0x100000;
inline constexpr std::uint32_t kMonthFilterBit = 0x200000;
inline constexpr std::uint32_t kTasksFilterBit = 0x400000;
inline constexpr std::uint32_t kContactsFilterBit = 0x800000;

struct CategoryFilter {
  std::array<std::uint8_t, kCategoryFilterSize> bytes{};

  // Word 4 and no category.
  static CategoryFilter Default() {
    CategoryFilter filter;
    filter.SetWord(kDefaultFilterWord);
    return filter;
  }

  std::uint32_t Word() const {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
  }
  void SetWord(std::uint32_t word) {
    for (std::size_t i = 0; i < 4; ++i)
      bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
  std::span<const std::uint8_t, pim::kCategoryBitmapBytes> Bitmap() const {
    return std::span<const std::uint8_t, kCategoryFilterSize>(bytes).subspan<4>();
  }
  std::span<std::uint8_t, pim::kCategoryBitmapBytes> Bitmap() {
    return std::span<std::uint8_t, kCategoryFilterSize>(bytes).subspan<4>();
  }

  bool operator==(const CategoryFilter&) const = default;
};

}  // namespace qv::settings
