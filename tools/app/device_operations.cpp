/*
 * Carries out the tools' operations on the real device by passing each call, arguments and result
 * unchanged, to the free function of the same name. The program's main function hands one such
 * object to both the command and the dialog.
 */
#include "tools/app/tools_actions.h"
#include "tools/links/links.h"
#include "tools/settings_archive/settings_archive.h"

namespace qv::tools {

int DeviceOperations::BackupColors(std::u16string_view archive, const CategoryColorsQuestion& ask) {
  // The qualifier is needed in each of these methods: the bare name would find the member itself
  // and call it again without end.
  return tools::BackupColors(archive, ask);
}
int DeviceOperations::BackupSettings(std::u16string_view archive) {
  return tools::BackupSettings(archive);
}
int DeviceOperations::BackupLinks(std::u16string_view archive, LinksBackupCounts* counts) {
  return tools::BackupLinks(archive, counts);
}
int DeviceOperations::RestoreColors(std::u16string_view archive,
                                    const CategoryColorsQuestion& ask) {
  return tools::RestoreColors(archive, ask);
}
int DeviceOperations::RestoreSettings(std::u16string_view archive) {
  return tools::RestoreSettings(archive);
}
int DeviceOperations::RestoreLinks(std::u16string_view archive, bool clearFirst,
                                   LinksRestoreCounts* counts) {
  return tools::RestoreLinks(archive, clearFirst, counts);
}
void DeviceOperations::SetResetFlags(bool colors, bool settings) {
  tools::SetResetFlags(colors, settings);
}
void DeviceOperations::RemoveAllLinks() {
  tools::RemoveAllLinks();
}

}  // namespace qv::tools
