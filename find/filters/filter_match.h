// What a category filter lets through: the category test of an item against a filter,
// and the test for the default filter.
//
// Rules kept on purpose (tests pin each one):
//  1. A filter without any view bit (16 to 23) passes every item.
//  2. Outside the Tasks and Contacts views, a filter with any of bits 8 to 11 lets an item
//     of the other kind through untested: 0x100 passes every item that is not an
//     appointment, 0x200 every item that is not a task. Those passes are not inverted.
//  3. The default bit 0x4 decides alone outside the Contacts view: the exact test fails
//     when the extra flag is 0, the any test passes when it is not 0.
//  4. The exact test compares the 128 bytes one by one: the item has every bit of the
//     filter's byte, and nothing at all where the filter's byte is 0. Categories 3 and 5
//     thus pass a filter of {3} (one byte) while 3 and 9 do not.
//  5. "The view is X" means the view bits are exactly X's bit.
//  6. An item bitmap shorter than 128 bytes has clear bits beyond its end; bytes after
//     the 128th are never read.
//
// Threading: no state; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "common/pim/pim_schema.h"
#include "common/settings/category_filter.h"

namespace qv::find {

// Bits of the filter word beyond those in common/settings/category_filter.h.
inline constexpr std::uint32_t kFilterInvert = 0x2;
inline constexpr std::uint32_t kFilterDefaultBit = 0x4;
inline constexpr std::uint32_t kFilterPassUncategorised = 0x8;
inline constexpr std::uint32_t kFilterAppointmentsOnly = 0x100;
inline constexpr std::uint32_t kFilterTasksOnly = 0x200;
inline constexpr std::uint32_t kFilterItemKindBits = 0xF00;
inline constexpr std::uint32_t kFilterExact = 0x1000;

// True when `filter` is null or its word has no bit other than 0x4.
bool IsDefault(const settings::CategoryFilter* filter);

// Whether an item with `itemCategories` (a CategoryBitmap, possibly short) passes
// `filter` in the view `viewBits`; `type` is the item's kind, `extra` the caller's extra
// flag (rule 3).
bool CategoryTest(std::uint32_t viewBits, std::span<const std::uint8_t> itemCategories,
                  const settings::CategoryFilter& filter, pim::ItemType type, std::uint32_t extra);

}  // namespace qv::find
