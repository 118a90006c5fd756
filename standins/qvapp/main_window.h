// qvapp's window: the stand-in main application's top-level window, which shows what the
// program received, newest first, and carries out the commands it is handed.
//
// Rules kept on purpose (qvapp_process_test pins each one):
//  1. The window is entered in the device's window table with class "Quorvane App" and
//     title "Quorvane App", so every program finds it by class.
//  2. Every line it records goes to the list (newest first), to standard output (one
//     line, flushed; line breaks inside a received text become blanks there) and, when
//     journaling is on in the settings, to the journal as a text entry.
//  3. WM_CLOSE, Ctrl+Q and closing the window by the window manager remove the window
//     from the table at once and end the program with 0.
//
// Threading: the UI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string_view>

#include "common/platform/threads.h"
#include "common/platform/windows/window_host.h"
#include "common/settings/settings.h"

class QListWidget;

namespace qv::platform {
class Application;
}

namespace qv::qvapp {

inline constexpr char16_t kMainAppTitle[] = u"Quorvane App";

class MainWindow : public QWidget {
 public:
  MainWindow(platform::Application& app, const settings::Settings& settings);

  // Enters the window in the table, records the command line it was started with,
  // carries it out and shows the window. False, with the reason on standard error, when
  // the window cannot be made.
  bool Open(std::u16string_view commandLine);

  void Record(std::u16string_view line);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnMessage(platform::Message& message);
  // Records what the command asks for; with `raise`, brings the window to the front
  // when it asks for that.
  bool CarryOut(std::u16string_view commandLine, bool raise);
  // Starts the reminder with "ViewAlarmNote PATH" when PATH names a file.
  void StartReminder(const std::u16string& commandLine);
  // Starts the photo picker with "[ID]".
  void StartPhotoPicker(const std::u16string& commandLine);
  void Shut(std::u16string_view why);

  platform::Application& app_;
  const settings::Settings& settings_;
  QListWidget* list_;
  platform::WindowHost host_;
  std::uint32_t alarmNoteInfoChange_ = 0;
  std::uint32_t contactPhotoChange_ = 0;
  bool shut_ = false;
};

}  // namespace qv::qvapp
