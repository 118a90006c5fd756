// Quorvane Tools as a running program: the main window the suite finds it by, and the
// Tools dialog on real widgets (tools_dialog.h).
//
// Rules kept on purpose:
//  1. The main window ("QuorvaneToolsClass", "Quorvane Toolbox") is an entry of the
//     device's window table that owns the dialog; it draws nothing, so the desktop shows
//     no empty window of its own. Bringing it forward brings the dialog forward.
//  2. WM_CLOSE posted to the main window closes the dialog as its Exit button does.
//
// Threading: the UI thread only.
#pragma once

#include <memory>
#include <string_view>

#include "common/display/shell.h"
#include "common/platform/ui/app/application.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/platform/windows/window_host.h"
#include "tools/app/tools_actions.h"
#include "tools/app/tools_dialog.h"

namespace qv::tools {

inline constexpr char16_t kToolsWindowClass[] = u"QuorvaneToolsClass";
inline constexpr char16_t kToolsDialogClass[] = u"Quorvane Tools Dialog";

class ToolsProgram final : public ToolsDialogParts {
 public:
  // `app` and `operations` must outlive the program.
  ToolsProgram(platform::Application& app, ToolsOperations& operations);
  ~ToolsProgram() override;

  // Shows the dialog; false when the windows cannot be made.
  bool Open();
  // Shows the dialog without waiting (for pictures of it).
  void Show();
  // Opens the dialog, waits until it ends and gives the program's exit code.
  int Run();

  platform::HWnd MainWindow() const { return mainWindow_.window(); }
  platform::QtDialogHost* dialogHost() { return host_.get(); }
  ToolsDialog* dialog() { return dialog_.get(); }

  // ---- ToolsDialogParts ----
  void CloseMainApplication() override;
  void SetWaitCursor(bool on) override;
  void PaintActionButton(platform::CustomDraw& draw, std::u16string_view caption) override;

 private:
  platform::Application& app_;
  ToolsOperations& operations_;
  platform::WindowHost mainWindow_;
  std::unique_ptr<platform::QtDialogHost> host_;
  std::unique_ptr<ToolsDialog> dialog_;
  display::WaitCursor waitCursor_;
};

}  // namespace qv::tools
