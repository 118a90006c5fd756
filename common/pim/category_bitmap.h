// CategoryBitmap: a set of category identifiers as a bit string. Category n is bit
// n mod 8 (least significant first) of byte n div 8; identifiers run from 0 to 1023, so a
// full bitmap is 128 bytes. A stored bitmap may be shorter: a bit beyond its end is clear.
// Item categories (kPropCategories) and the settings' category filters use this layout.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/pim/pim_schema.h"

namespace qv::pim {

constexpr bool IsCategoryId(std::int32_t id) {
  return id >= 0 && id <= kMaxCategoryId;
}

// True when category `id` is set; false for an identifier outside 0 to 1023 or a bit
// beyond the bitmap's end.
constexpr bool CategoryBitSet(std::span<const std::uint8_t> bitmap, std::int32_t id) {
  if (!IsCategoryId(id)) return false;
  const auto byte = static_cast<std::size_t>(id) / 8;
  return byte < bitmap.size() && (bitmap[byte] & (1u << (id % 8))) != 0;
}

// Sets or clears the bit of `id`; false, with nothing changed, for an identifier outside
// 0 to 1023 or a bit beyond the bitmap's end.
constexpr bool SetCategoryBit(std::span<std::uint8_t> bitmap, std::int32_t id, bool on) {
  if (!IsCategoryId(id)) return false;
  const auto byte = static_cast<std::size_t>(id) / 8;
  if (byte >= bitmap.size()) return false;
  const auto mask = static_cast<std::uint8_t>(1u << (id % 8));
  bitmap[byte] = static_cast<std::uint8_t>(on ? bitmap[byte] | mask : bitmap[byte] & ~mask);
  return true;
}

// Sets the bit of `id`, growing the bitmap with clear bytes as far as needed; false for
// an identifier outside 0 to 1023.
inline bool AddCategory(std::vector<std::uint8_t>& bitmap, std::int32_t id) {
  if (!IsCategoryId(id)) return false;
  const auto needed = static_cast<std::size_t>(id) / 8 + 1;
  if (bitmap.size() < needed) bitmap.resize(needed, 0);
  return SetCategoryBit(bitmap, id, true);
}

}  // namespace qv::pim
