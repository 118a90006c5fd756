// A program's own resources held in the program: tables of texts (strings, dialog
// templates, menus in their text forms) by number.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv::platform {

struct ResourceText {
  std::uint32_t id;
  std::u16string_view text;
};

// The text numbered `id` in `table`; empty when the table has none.
constexpr std::u16string_view FindResourceText(std::span<const ResourceText> table,
                                               std::uint32_t id) {
  for (const ResourceText& entry : table) {
    if (entry.id == id) return entry.text;
  }
  return {};
}

}  // namespace qv::platform
