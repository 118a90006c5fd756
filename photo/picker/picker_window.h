// The picker's main window: an entry of the device's window table that a second start
// finds, and that opens the dialog, closes after it and tells the main application.
//
// Rules kept on purpose:
//  1. kOpenDialogMessage opens the dialog; kSecondStartMessage brings it to the front;
//     kDialogClosedMessage closes the window and then tells the main application that
//     contact pictures may have changed.
//  2. IDOK (Ctrl+Q) and WM_CLOSE close the window: the dialog is asked to close
//     (kCloseDialogMessage), the window goes and the message loop ends. When the dialog
//     was still open, the main application is told here, since the dialog's own
//     kDialogClosedMessage then comes after the loop has ended.
//  3. The main application is told at most once.
//
// Threading: the UI thread.
#pragma once

#include <cstdint>

#include "common/platform/threads.h"

namespace qv::photo {

class PickerWindowParts {
 public:
  virtual ~PickerWindowParts() = default;
  // Makes and shows the dialog.
  virtual void OpenDialog() = 0;
  virtual bool DialogOpen() const = 0;
  virtual void BringDialogToFront() = 0;
  virtual void PostToDialog(std::uint32_t message) = 0;
  // Destroys the window and ends the message loop.
  virtual void DestroyMainWindow() = 0;
  // Posts "QuorvaneContactPhotoChange" to the main application's window, if there is one.
  virtual void TellMainApplication() = 0;
};

class PickerMainWindow {
 public:
  explicit PickerMainWindow(PickerWindowParts& parts) : parts_(parts) {}

  // A message for the main window; false when it is not one of its own.
  bool OnMessage(const platform::Message& message);
  // WM_COMMAND: IDOK.
  bool OnCommand(int id);
  // WM_CLOSE.
  void OnClose();

  bool told() const { return told_; }

 private:
  void Tell();

  PickerWindowParts& parts_;
  bool closed_ = false;
  bool told_ = false;
};

}  // namespace qv::photo
