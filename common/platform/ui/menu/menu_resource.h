// Menus kept as text in a resource library (entry kMenuEntry), read into Menu values.
//
//   POPUP "&Tools"
//     ITEM 42109 "Options..."
//     SEPARATOR
//     ITEM 42110 "Journal" GRAYED CHECKED
//   END
//   ITEM 42000 "Search"
//
// Rules kept on purpose:
//  1. Parsing is strict: an unknown keyword, a missing number or text, an END without
//     its POPUP or a POPUP without its END gives no menu and an error naming the line.
//  2. Lines starting with ";" and blank lines are skipped; "" in a text is one quote.
//
// Threading: menus belong to the user-interface thread; parsing has no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/ui/menu/menu.h"

namespace qv::platform {

class ResourceModule;

inline constexpr char kMenuEntry[] = "QvResourceMenu";
extern "C" {
using MenuEntry = const char16_t* (*)(std::uint32_t id);
}

// Rule 1: the top level of the text as one menu (a menu bar's items).
std::optional<Menu> ParseMenu(std::u16string_view text, std::string* error = nullptr);

// LoadMenu: the menu `id` of a resource library; none when it has no such menu or its
// text does not parse (written to stderr once: a fault of the library).
Menu LoadMenuResource(const ResourceModule& module, std::uint32_t id);

}  // namespace qv::platform
