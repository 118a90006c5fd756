// qvphoto, the contact photo picker: started by the main application with a contact's
// record identifier in brackets ("[123]"), it lets the user choose the contact's picture
// and its company's logo, and tells the main application when it closes.
#include <QCoreApplication>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/display/dpi_scale.h"
#include "common/platform/device/device.h"
#include "common/platform/message_box.h"
#include "common/platform/process/process.h"
#include "common/platform/ui/app/application.h"
#include "common/platform/windows/atoms.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "launcher/main_app.h"
#include "photo/app/photo_program.h"
#include "photo/picker/contact_pictures.h"
#include "photo/picker/photo_dialog.h"
#include "photo/picker/picker_texts.h"
#include "resources/photo/photo_strings.h"

int main(int argc, char** argv) {
  using namespace qv::platform;
  using namespace qv::photo;

  Application app(argc, argv);
  const std::u16string_view title = PhotoString(kTitleString);
  const std::filesystem::path root = DeviceRoot();
  if (!DeviceExists(root)) {
    MessageBox(kNoWindow, NoDeviceText(root), title, MB_ICONHAND);
    return 1;
  }
  const std::uint32_t contactId = ContactIdFromCommandLine(GetCommandLine());

  // One picker runs: a second start, for whichever contact, brings it forward.
  const std::u16string_view windowClass = PhotoString(kWindowClassString);
  if (const HWnd running = FindWindow(windowClass, title); running != kNoWindow) {
    SetForegroundWindow(running);
    PostMessage(running, kSecondStartMessage, 0, 0);
    return 0;
  }

  // The X11 class of the dialog, as the device's table names the program.
  QCoreApplication::setApplicationName(QString::fromStdU16String(std::u16string(windowClass)));
  PhotoProgram program(app, contactId, PickerTexts::FromSettings());
  if (!program.Open()) return 1;
  if (contactId == 0) {
    MessageBox(kNoWindow, u"This application can only be run from within Quorvane", u"Error",
               MB_ICONEXCLAMATION);
    return 0;
  }
  PostMessage(program.MainWindow(), kOpenDialogMessage, 0, 0);
  RegisterWindowMessage(qv::launcher::kContactPhotoChangeMessage);
  qv::display::InitDpiScale();
  return app.Run();
}
