// The journal's submenu, for the program that offers the journal to the user.
//
// Rules kept on purpose (tests pin each one):
//  1. Only when journaling is on (bit 0 of the journal flags) is anything appended; with
//     it off the menu is left exactly as it was.
//  2. The submenu holds two commands, view and export, and is appended last, titled with
//     the journal's menu text. What the commands do is the owning program's business.
//
// Threading: menus belong to the user-interface thread.
#pragma once

#include "common/platform/ui/menu/menu.h"

namespace qv::settings {
struct Settings;
}

namespace qv::files {

// Commands of the journal submenu.
inline constexpr int kCmdJournalView = 45018;
inline constexpr int kCmdJournalExport = 45019;

// Appends the journal submenu to `menu` when journaling is on; the submenu, or none when
// journaling is off or the menu could not take it.
platform::Menu JournalMenu(const settings::Settings& settings, platform::Menu& menu);

}  // namespace qv::files
