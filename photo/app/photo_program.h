// The photo picker as a running program: its main window in the device's window table,
// and the dialog on real widgets (photo/picker/photo_dialog.h, picker_window.h).
//
// Rules kept on purpose:
//  1. The main window ("QuorvanePhotoPickerClass", "Quorvane Photo Select") draws
//     nothing: the dialog covers it on the handheld, and the desktop shows no empty
//     window. Bringing it forward brings the dialog forward.
//  2. The UI thread's messages are routed by number: the main window's own (4024, 4025,
//     4027, WM_CLOSE, WM_COMMAND from Ctrl+Q) go to it, everything else to the dialog.
//  3. Ctrl+Q anywhere in the program is IDOK to the main window.
//
// Threading: the UI thread only.
#pragma once

#include <QShortcut>

#include <cstdint>
#include <memory>

#include "common/platform/ui/app/application.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/platform/windows/window_host.h"
#include "photo/picker/photo_dialog.h"
#include "photo/picker/picker_window.h"

namespace qv::photo {

inline constexpr char16_t kPhotoDialogClass[] = u"Quorvane Photo Dialog";

class PhotoProgram final : public PickerWindowParts, public PhotoDialogParts {
 public:
  // `app` must outlive the program.
  PhotoProgram(platform::Application& app, std::uint32_t contactId, PickerTexts texts);
  ~PhotoProgram() override;

  // Makes the main window; false when it cannot be made.
  bool Open();
  platform::HWnd MainWindow() const { return mainWindow_.window(); }
  platform::QtDialogHost* dialogHost() { return host_.get(); }
  PhotoDialog* dialog() { return dialog_.get(); }

  // ---- PickerWindowParts ----
  void OpenDialog() override;
  bool DialogOpen() const override;
  void BringDialogToFront() override;
  void PostToDialog(std::uint32_t message) override;
  void DestroyMainWindow() override;
  void TellMainApplication() override;

  // ---- PhotoDialogParts ----
  void PostToMainWindow(std::uint32_t message) override;

 private:
  void Route(platform::Message& message);

  platform::Application& app_;
  std::uint32_t contactId_;
  PickerTexts texts_;
  std::uint32_t changeMessage_ = 0;
  platform::WindowHost mainWindow_;
  PickerMainWindow mainPresenter_;
  std::unique_ptr<platform::QtDialogHost> host_;
  std::unique_ptr<PhotoDialog> dialog_;
  std::unique_ptr<QShortcut> quit_;
};

}  // namespace qv::photo
