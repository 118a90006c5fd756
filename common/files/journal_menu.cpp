/*
 * Fills a popup with the view and export commands and hangs it at the end of the caller's menu,
 * which stays untouched until that last append.
 */
#include "common/files/journal_menu.h"

#include "common/files/journal.h"
#include "common/platform/resources.h"
#include "common/settings/settings.h"

namespace qv::files {

using namespace qv::platform;

Menu JournalMenu(const settings::Settings& settings, Menu& menu) {
  if ((settings::JournalFlags(settings) & kJournalOn) == 0 || !menu) return {};
  Menu submenu = Menu::CreatePopupMenu();
  submenu.Append(MF_STRING, kCmdJournalView, SuiteString(kStrJournalView));
  submenu.Append(MF_STRING, kCmdJournalExport, SuiteString(kStrJournalExport));
  // A refused append returns an empty Menu, so the caller never gets a detached submenu.
  if (!menu.Append(MF_POPUP, 0, SuiteString(kStrJournalMenu), submenu)) return {};
  return submenu;
}

}  // namespace qv::files
