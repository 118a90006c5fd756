/*
 * Decides whether an item passes a category filter by comparing two category bitmaps under the
 * control of the filter word. CategoryTest first settles the cases that let an item through
 * untested, then runs either the exact or the any test, and inverts only that test's result. Item
 * bytes are read through ItemByte, so short bitmaps need no padding, while the filter's list is
 * indexed directly and must have all 128 bytes.
 */
#include "find/filters/filter_match.h"

#include <cstddef>

namespace qv::find {
namespace {

using settings::CategoryFilter;

// The item's byte `i`; a short bitmap is clear beyond its end.
std::uint8_t ItemByte(std::span<const std::uint8_t> item, std::size_t i) {
  return i < item.size() ? item[i] : 0;
}

bool HasAnyCategory(std::span<const std::uint8_t> item) {
  for (std::size_t i = 0; i < pim::kCategoryBitmapBytes; ++i) {
    if (ItemByte(item, i) != 0) return true;
  }
  return false;
}

bool SharesCategory(std::span<const std::uint8_t> item, std::span<const std::uint8_t> list) {
  for (std::size_t i = 0; i < pim::kCategoryBitmapBytes; ++i) {
    if ((ItemByte(item, i) & list[i]) != 0) return true;
  }
  return false;
}

// Byte by byte: every listed bit present, nothing where the list's byte is empty.
bool MatchesExactly(std::span<const std::uint8_t> item, std::span<const std::uint8_t> list) {
  for (std::size_t i = 0; i < pim::kCategoryBitmapBytes; ++i) {
    const std::uint8_t have = ItemByte(item, i);
    // Extra bits within a listed byte are accepted: list 0x08 and item 0x28 give 0x08, which
    // equals the list's byte.
    if ((have & list[i]) != list[i]) return false;
    if (list[i] == 0 && have != 0) return false;
  }
  return true;
}

bool ExactTest(std::uint32_t word, std::span<const std::uint8_t> item,
               std::span<const std::uint8_t> list, bool contactsView, std::uint32_t extra) {
  // A non-zero extra flag does not pass the item here; it only lets the comparison below go ahead.
  if ((word & kFilterDefaultBit) != 0 && !contactsView && extra == 0) return false;
  if ((word & settings::kFilterHasCategories) != 0) return MatchesExactly(item, list);
  return !HasAnyCategory(item);
}

bool AnyTest(std::uint32_t word, std::span<const std::uint8_t> item,
             std::span<const std::uint8_t> list, bool contactsView, std::uint32_t extra) {
  if ((word & kFilterDefaultBit) != 0 && !contactsView && extra != 0) return true;
  const bool passUncategorised = (word & kFilterPassUncategorised) != 0;
  if ((word & settings::kFilterHasCategories) != 0) {
    if (SharesCategory(item, list)) return true;
    // An item with categories that are all unlisted fails even with 0x8.
    return passUncategorised && !HasAnyCategory(item);
  }
  return passUncategorised || HasAnyCategory(item);
}

}  // namespace

bool IsDefault(const CategoryFilter* filter) {
  return filter == nullptr || (filter->Word() & ~kFilterDefaultBit) == 0;
}

bool CategoryTest(std::uint32_t viewBits, std::span<const std::uint8_t> itemCategories,
                  const CategoryFilter& filter, pim::ItemType type, std::uint32_t extra) {
  const std::uint32_t word = filter.Word();
  // This comes before the inversion, so 0x2 has no effect on a filter without view bits.
  if ((word & settings::kFilterViewBits) == 0) return true;

  const bool tasksView = viewBits == settings::kTasksFilterBit;
  const bool contactsView = viewBits == settings::kContactsFilterBit;
  if (!tasksView && !contactsView && (word & kFilterItemKindBits) != 0) {
    // With 0x100 and 0x200 both set, every item returns here, since none is both an appointment
    // and a task. Bits 0x400 and 0x800 alone reach neither return.
    if ((word & kFilterAppointmentsOnly) != 0 && type != pim::ItemType::Appointment) return true;
    if ((word & kFilterTasksOnly) != 0 && type != pim::ItemType::Task) return true;
  }

  const auto list = filter.Bitmap();
  const bool passed = (word & kFilterExact) != 0
                          ? ExactTest(word, itemCategories, list, contactsView, extra)
                          : AnyTest(word, itemCategories, list, contactsView, extra);
  return (word & kFilterInvert) != 0 ? !passed : passed;
}

}  // namespace qv::find
