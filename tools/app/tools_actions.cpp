/*
 * Turns a choice of items into calls on a ToolsOperations object, and the result codes that come
 * back into the text the user reads. A result of 0 means success throughout, and any other value
 * selects an error text. The functions keep no state between calls: the last folder lives in the
 * registry under kToolsKey, and the main application is found by its window class.
 */
#include "tools/app/tools_actions.h"

#include <optional>
#include <string>

#include "common/platform/files.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "launcher/main_app.h"
#include "tools/archive/archive.h"

namespace qv::tools {
namespace {

using namespace qv::platform;

std::u16string Number(int value) {
  return ToUtf16(std::to_string(value));
}

std::u16string_view BackupOutcomeText(int result) {
  return result == 0 ? u"Success" : u"Error in backup";
}

// Counts appear only on success, and zero counts are left out: 4 backed up, 1 unresolved and 2
// files not found give "(4 links backed up, 1 unresolved, 2 linked files not found)", while result
// 3 gives "Links:  Error in backup (#3)".
std::u16string LinksLine(int result, const LinksBackupCounts& counts) {
  if (result != 0) return u"Links:  Error in backup (#" + Number(result) + u")";
  std::u16string line = u"Links";
  line += u":  ";
  line += u"Success";
  line += u"\n(" + Number(counts.backedUp) + u" links backed up";
  // This comma follows the first count when anything comes after it; the one below stands only
  // between the two later counts.
  if (counts.unresolved > 0 || counts.filesNotFound > 0) line += u", ";
  if (counts.unresolved != 0) {
    line += Number(counts.unresolved) + u" unresolved";
    if (counts.filesNotFound > 0) line += u", ";
  }
  if (counts.filesNotFound != 0) line += Number(counts.filesNotFound) + u" linked files not found";
  line += u")";
  return line;
}

}  // namespace

// ---- The actions ----

BackupOutcome RunBackup(std::u16string_view folder, ItemChoice items, ToolsOperations& operations,
                        const CategoryColorsQuestion& ask, const std::function<void(bool)>& busy) {
  std::u16string base(folder);
  // An empty folder becomes "\", so the archives then go to the root of the device.
  if (base.empty() || base.back() != u'\\') base += u'\\';
  BackupOutcome outcome;
  outcome.report = u"Backup results:\n\n";
  if (items.colors) {
    const int result = operations.BackupColors(base + kColorsArchiveName, ask);
    outcome.report += u"Colors";
    outcome.report += u":  ";
    outcome.report += BackupOutcomeText(result);
    outcome.report += u"\n";
    // A failed item does not stop the ones after it; the flag stays false once any has failed.
    outcome.allSucceeded = outcome.allSucceeded && result == 0;
  }
  if (items.settings) {
    const int result = operations.BackupSettings(base + kSettingsArchiveName);
    outcome.report += u"Settings";
    outcome.report += result == 0 ? u":  " : u": ";
    outcome.report += BackupOutcomeText(result);
    outcome.report += u"\n";
    outcome.allSucceeded = outcome.allSucceeded && result == 0;
  }
  if (items.links) {
    // busy may be empty, and calling an empty std::function throws, hence the test before both
    // calls.
    if (busy) busy(true);
    LinksBackupCounts counts;
    const int result = operations.BackupLinks(base + kLinksArchiveName, &counts);
    if (busy) busy(false);
    outcome.report += LinksLine(result, counts);
    outcome.allSucceeded = outcome.allSucceeded && result == 0;
  }
  return outcome;
}

int RunRestore(RestoreItem item, std::u16string_view archive, ToolsOperations& operations,
               const CategoryColorsQuestion& ask) {
  switch (item) {
    case RestoreItem::kLinks: {
      LinksRestoreCounts counts;
      return operations.RestoreLinks(archive, true, &counts);
    }
    case RestoreItem::kSettings:
      return operations.RestoreSettings(archive);
    case RestoreItem::kColors:
      return operations.RestoreColors(archive, ask);
  }
  // Reached only by a value outside the enumeration, since each named item returns above.
  return kArchiveFileError;
}

std::u16string_view RestoreOutcomeText(RestoreItem item, int result) {
  const bool ok = result == 0;
  switch (item) {
    case RestoreItem::kLinks:
      return ok ? u"Quorvane links restored." : u"Error.  Unable to restore links.";
    case RestoreItem::kSettings:
      return ok ? u"Quorvane settings restored." : u"Error.  Unable to restore settings.";
    case RestoreItem::kColors:
      return ok ? u"Quorvane colors restored." : u"Error.  Unable to restore colors.";
  }
  return {};
}

void RunReset(ItemChoice items, ToolsOperations& operations) {
  // Called even when neither flag is chosen, so a links-only reset passes false for both.
  operations.SetResetFlags(items.colors, items.settings);
  if (items.links) operations.RemoveAllLinks();
}

void CloseMainApplication() {
  const HWnd mainApp = FindWindow(launcher::kMainAppWindowClass, std::nullopt);
  // The message is posted and nothing waits for it, so the window may still be open when this
  // returns.
  if (mainApp != kNoWindow) PostMessage(mainApp, WM_CLOSE, 0, 0);
}

std::u16string ReadLastFolder() {
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kToolsKey, &key) != ERROR_SUCCESS) return {};
  // A missing value reads as empty, just like a missing key.
  std::u16string folder = RegReadString(key, kLastFolderValue).value_or(u"");
  RegCloseKey(key);
  return folder;
}

void WriteLastFolder(std::u16string_view folder) {
  HKey key;
  // A failure is silent: the folder is then simply not remembered.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kToolsKey, &key) != ERROR_SUCCESS) return;
  RegWriteString(key, kLastFolderValue, folder);
  RegCloseKey(key);
}

bool PathExists(std::u16string_view path) {
  return !path.empty() && (FileExists(path) || DirectoryExists(path));
}

}  // namespace qv::tools
