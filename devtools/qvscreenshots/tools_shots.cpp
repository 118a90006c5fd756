// Quorvane Tools as a user sees it: the dialog on each of its three pages and the report
// of a backup of the device.
#include <QWidget>

#include <memory>
#include <string>
#include <utility>

#include "common/platform/files.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/platform/ui/dialogs/qt_message_box.h"
#include "devtools/qvscreenshots/screenshots.h"
#include "tools/app/tools_actions.h"
#include "tools/app/tools_program.h"

namespace qv::devtools {

namespace fs = std::filesystem;

namespace {

bool Save(QWidget* window, const fs::path& file) {
  return window->grab().save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace

bool ShotToolsStates(platform::Application& app, const fs::path& folder, const std::string& dpi) {
  auto file = [&folder, &dpi](const char* name) {
    return folder / ("qvtools-" + std::string(name) + "-" + dpi + ".png");
  };
  tools::WriteLastFolder(platform::kPersonalFolder);
  tools::DeviceOperations operations;
  tools::ToolsProgram program(app, operations);
  if (!program.Open()) return false;
  program.Show();
  platform::QtDialogHost& host = *program.dialogHost();
  bool saved = Save(host.window(), file("backup"));
  const std::pair<const char*, tools::ToolsPage> pages[] = {
      {"restore", tools::ToolsPage::kRestore},
      {"reset", tools::ToolsPage::kReset},
  };
  for (const auto& [name, page] : pages) {
    host.SetCurSel(tools::kActionList, static_cast<int>(page));
    program.dialog()->OnCommand(tools::kActionList, platform::CBN_SELCHANGE);
    saved = Save(host.window(), file(name)) && saved;
  }

  // The report of a real backup of this device, in the box the dialog shows it in.
  const tools::BackupOutcome outcome =
      tools::RunBackup(platform::kPersonalFolder, {true, true, true}, operations,
                       [](std::u16string_view) { return false; });
  const auto box = platform::MakeQtMessageBox(
      {host.Window(), outcome.report, tools::kMessageCaption, platform::MB_ICONINFORMATION});
  box->adjustSize();
  saved = Save(box.get(), file("report")) && saved;
  return saved;
}

}  // namespace qv::devtools
