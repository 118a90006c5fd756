/*
 * Decides what the main window does with each message, using two flags that are set once and never
 * cleared. The ways to close meet in OnClose, and notices to the main application go through Tell.
 * OnClose tells only while the dialog is open, so kDialogClosedMessage calls Tell itself.
 */
#include "photo/picker/picker_window.h"

#include "common/platform/message_box.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "photo/picker/photo_dialog.h"

namespace qv::photo {

using namespace qv::platform;

bool PickerMainWindow::OnMessage(const Message& message) {
  switch (message.message) {
    case kOpenDialogMessage:
      if (!closed_ && !parts_.DialogOpen()) parts_.OpenDialog();
      return true;
    case kSecondStartMessage:
      if (parts_.DialogOpen()) parts_.BringDialogToFront();
      return true;
    case kDialogClosedMessage:
      OnClose();
      Tell();
      return true;
    case WM_CLOSE:
      OnClose();
      return true;
    case WM_COMMAND:
      return OnCommand(static_cast<int>(message.wParam & 0xFFFF));
    default:
      return false;
  }
}

bool PickerMainWindow::OnCommand(int id) {
  if (id != IDOK) return false;
  OnClose();
  return true;
}

void PickerMainWindow::OnClose() {
  if (closed_) return;
  // Set before the calls below, so a close that arrives while they run does nothing.
  closed_ = true;
  if (parts_.DialogOpen()) {
    parts_.PostToDialog(kCloseDialogMessage);
    Tell();
  }
  parts_.DestroyMainWindow();
}

void PickerMainWindow::Tell() {
  if (told_) return;
  told_ = true;
  parts_.TellMainApplication();
}

}  // namespace qv::photo
