// qvnotify, the alarm-note reminder: started with "ViewAlarmNote PATH" for a note whose
// alarm has fired, it shows the note, plays the reminder sound and lets the user snooze,
// dismiss or delete it (docs/alarm-notes.md).
#include <QCoreApplication>

#include <filesystem>
#include <optional>
#include <string>

#include "common/display/dpi_scale.h"
#include "common/platform/device/device.h"
#include "common/platform/message_box.h"
#include "common/platform/process/process.h"
#include "common/platform/text.h"
#include "common/platform/ui/app/application.h"
#include "common/platform/windows/atoms.h"
#include "launcher/main_app.h"
#include "notify/reminder/reminder_program.h"
#include "notify/reminder/reminder_settings.h"
#include "resources/notify/notify_resources.h"

int main(int argc, char** argv) {
  using namespace qv::platform;
  using namespace qv::notify;

  Application app(argc, argv);
  const std::filesystem::path root = DeviceRoot();
  if (!DeviceExists(root)) {
    MessageBox(kNoWindow, NoDeviceText(root), NotifyString(kReminderTitleString), MB_ICONHAND);
    return 1;
  }
  RegisterWindowMessage(qv::launcher::kAlarmNoteInfoChangeMessage);
  const std::optional<std::u16string> notePath = ReminderNotePath(GetCommandLine());
  if (!notePath) return 0;

  qv::display::InitDpiScale();
  // The X11 class of the window, as the device's table names it.
  QCoreApplication::setApplicationName(QString::fromStdU16String(kReminderWindowClass));
  ReminderProgram program(app, *notePath);
  return program.Run();
}
