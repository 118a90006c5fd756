// What Tools does, apart from its window: backup, restore and reset of the chosen items
// with the texts the user is shown, and the folder memory. The dialog and the command
// form both run their actions through these functions, so they say the same.
//
// Rules kept on purpose:
//  1. A backup runs the chosen items in the order colours, settings, links, whatever
//     order they were chosen in, into fixed names in the folder.
//  2. The report's settings line has two blanks after the colon on success and one on
//     failure; the links line carries the counts in brackets and no line break.
//  3. A links restore always clears the current links first.
//
// Threading: the UI thread (or the command's one thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tools/archive/link_cipher.h"
#include "tools/links/links.h"
#include "tools/settings_archive/settings_archive.h"

namespace qv::tools {

// LastFolder lies in the Tools key (kToolsKey), beside the archives' KeyText.
inline constexpr char16_t kLastFolderValue[] = u"LastFolder";

inline constexpr char16_t kColorsArchiveName[] = u"QuorvaneColors.qvc";
inline constexpr char16_t kSettingsArchiveName[] = u"QuorvaneSettings.qvs";
inline constexpr char16_t kLinksArchiveName[] = u"QuorvaneLinks.qvl";

inline constexpr char16_t kResetFinishedText[] =
    u"Finished.  Please re-start Quorvane to complete the reset operation.";

// The operations behind the actions; tests put in their own.
class ToolsOperations {
 public:
  virtual ~ToolsOperations() = default;
  virtual int BackupColors(std::u16string_view archive, const CategoryColorsQuestion& ask) = 0;
  virtual int BackupSettings(std::u16string_view archive) = 0;
  virtual int BackupLinks(std::u16string_view archive, LinksBackupCounts* counts) = 0;
  virtual int RestoreColors(std::u16string_view archive, const CategoryColorsQuestion& ask) = 0;
  virtual int RestoreSettings(std::u16string_view archive) = 0;
  virtual int RestoreLinks(std::u16string_view archive, bool clearFirst,
                           LinksRestoreCounts* counts) = 0;
  virtual void SetResetFlags(bool colors, bool settings) = 0;
  virtual void RemoveAllLinks() = 0;
};

// The operations on the device.
class DeviceOperations final : public ToolsOperations {
 public:
  int BackupColors(std::u16string_view archive, const CategoryColorsQuestion& ask) override;
  int BackupSettings(std::u16string_view archive) override;
  int BackupLinks(std::u16string_view archive, LinksBackupCounts* counts) override;
  int RestoreColors(std::u16string_view archive, const CategoryColorsQuestion& ask) override;
  int RestoreSettings(std::u16string_view archive) override;
  int RestoreLinks(std::u16string_view archive, bool clearFirst,
                   LinksRestoreCounts* counts) override;
  void SetResetFlags(bool colors, bool settings) override;
  void RemoveAllLinks() override;
};

struct ItemChoice {
  bool links = false;
  bool settings = false;
  bool colors = false;
  bool Any() const { return links || settings || colors; }
};

struct BackupOutcome {
  std::u16string report;
  bool allSucceeded = true;
};

// Rules 1 and 2. `folder` is a device path; a "\" is added when it lacks one. `busy` is
// told before and after the links, which take long (the wait cursor).
BackupOutcome RunBackup(std::u16string_view folder, ItemChoice items, ToolsOperations& operations,
                        const CategoryColorsQuestion& ask,
                        const std::function<void(bool)>& busy = {});

enum class RestoreItem { kLinks, kSettings, kColors };

// Rule 3. The archive result code.
int RunRestore(RestoreItem item, std::u16string_view archive, ToolsOperations& operations,
               const CategoryColorsQuestion& ask);
// What the user is told after a restore of `item` with result `result`.
std::u16string_view RestoreOutcomeText(RestoreItem item, int result);

// Sets the reset flags of the chosen colours and settings and removes every link when
// links were chosen.
void RunReset(ItemChoice items, ToolsOperations& operations);

// Posts WM_CLOSE to the main application's window when it exists.
void CloseMainApplication();

// LastFolder of the Tools key; empty when missing.
std::u16string ReadLastFolder();
// Stores LastFolder (REG_SZ with its terminator), creating the key when needed.
void WriteLastFolder(std::u16string_view folder);
// True when `path` names an existing file or folder of the device.
bool PathExists(std::u16string_view path);

}  // namespace qv::tools
