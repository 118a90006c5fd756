// The Tools dialog: choose an action, tick the items, pick a folder or an archive, and
// run it. Behaviour only; the program puts it on real widgets (tools_program.h).
//
// Rules kept on purpose:
//  1. Three pages share the dialog: Backup ticks all three items, Reset clears them,
//     Restore hides them and shows one button per item. No selection counts as Backup.
//  2. The folder field shows LastFolder at the start only when it names an existing
//     file or folder; LastFolder is stored when a backup starts and when the dialog
//     closes (Done, Exit, or the window's close button).
//  3. The restore folder is the folder of the archive last chosen in this run; while it
//     is empty a restore starts in LastFolder when that exists. It is never stored.
//  4. The main application is asked to close when the dialog opens and before every
//     restore, so it cannot write back over what the restore changes.
//  5. Every message box has the caption "Quorvane Tools".
//
// Threading: the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/ui/menu/menu.h"
#include "tools/app/tools_actions.h"

namespace qv::tools {

// Controls of the dialog.
inline constexpr int kActionCaption = 1012;
inline constexpr int kActionList = 1001;
inline constexpr int kPageHeading = 1018;
inline constexpr int kLinksBox = 1003;
inline constexpr int kSettingsBox = 1004;
inline constexpr int kColorsBox = 1005;
inline constexpr int kFolderButton = 1007;
inline constexpr int kActionButton = 1013;
inline constexpr int kRestoreLinksButton = 1015;
inline constexpr int kRestoreSettingsButton = 1016;
inline constexpr int kRestoreColorsButton = 1017;
inline constexpr int kSelectedCaption = 1019;
inline constexpr int kFolderField = 1008;
// The menu bar's one button.
inline constexpr int kExitCommand = 40010;

inline constexpr char16_t kToolsTitle[] = u"Quorvane Toolbox";
inline constexpr char16_t kMessageCaption[] = u"Quorvane Tools";

// The action button's colours: white text on green.
inline constexpr std::uint32_t kActionButtonFace = 0x008000;  // RGB(0, 128, 0)
inline constexpr std::uint32_t kActionButtonText = 0xFFFFFF;

enum class ToolsPage { kBackup = 0, kRestore = 1, kReset = 2 };

// What the dialog needs from the program around it.
class ToolsDialogParts {
 public:
  virtual ~ToolsDialogParts() = default;
  // Rule 4.
  virtual void CloseMainApplication() = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // Paints the action button: its face in kActionButtonFace, the caption centred in
  // kActionButtonText.
  virtual void PaintActionButton(platform::CustomDraw& draw, std::u16string_view caption) = 0;
};

class ToolsDialog final : public platform::DialogPresenter {
 public:
  // `menuBar` is the bar with "Exit" (menu 103). All must outlive the dialog.
  ToolsDialog(platform::DialogHost& host, ToolsOperations& operations, ToolsDialogParts& parts,
              platform::Menu menuBar);

  ToolsPage page() const { return page_; }
  const std::u16string& restoreFolder() const { return restoreFolder_; }

  // ---- DialogPresenter ----
  void OnInitDialog() override;
  bool OnCommand(int id, int code) override;
  std::uint32_t OnCustomDraw(platform::CustomDraw& draw) override;
  bool OnClose() override;
  // WM_CLOSE posted to the program closes the dialog as Exit does.
  bool OnMessage(platform::Message& message) override;

 private:
  void ShowPage(ToolsPage page);
  void Browse();
  void Backup();
  void Reset();
  void Restore(RestoreItem item);
  void Close();
  ItemChoice Ticked() const;
  int Tell(std::u16string_view text, std::uint32_t type);
  bool AskCategoryColors(std::u16string_view question);

  platform::DialogHost& host_;
  ToolsOperations& operations_;
  ToolsDialogParts& parts_;
  platform::Menu menuBar_;
  ToolsPage page_ = ToolsPage::kBackup;
  std::u16string restoreFolder_;
};

}  // namespace qv::tools
