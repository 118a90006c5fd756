// qvfind, Quorvane Find: searches the device's contacts, tasks, appointments and alarm
// notes as the user types, and opens a tapped hit in the suite's editor (docs/qvfind.md).
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/message_box.h"
#include "common/platform/process/process.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "common/platform/threads.h"
#include "common/platform/ui/app/application.h"
#include "common/platform/windows/mutex.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "common/settings/settings.h"
#include "find/app/find_program.h"

namespace {

using namespace qv::platform;
using namespace qv::find;

constexpr char16_t kMissingResources[] =
    u"Unable to load Quorvane resource DLL.\n\nPlease re-install Quorvane.";

}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  const std::u16string commandLine = GetCommandLine();

  // Without a device there is nothing to search and no window table to enter: say where
  // Find looked and how to make one, rather than fail at the first window.
  if (const std::filesystem::path root = DeviceRoot(); !DeviceExists(root)) {
    MessageBox(kNoWindow, NoDeviceText(root), SuiteString(kProgramTitleString), MB_ICONHAND);
    return 1;
  }

  // One copy runs: a second start brings the first forward and ends. Without a window to
  // bring forward (the first is starting or ending) this start runs as the first.
  MutexHandle instance = CreateMutex(kFindInstanceMutex);
  if (instance && !instance.Holds()) {
    const HWnd running = FindWindow(kFindWindowClass, std::nullopt);
    if (running != kNoWindow && SetForegroundWindow(running)) return 0;
  }

  if (!SuiteResources()) {
    MessageBox(kNoWindow, kMissingResources, u"Error", MB_ICONHAND);
    return 0;
  }
  // The X11 class of the main window, as the device's table names it.
  QCoreApplication::setApplicationName(QString::fromStdU16String(kFindWindowClass));

  qv::settings::Settings settings;
  SearchOptions& options = LoadFindSettings(settings);

  FindProgram program(app, settings, options, LoadFindLookForScreen());
  if (!program.Open()) return 0;
  // The command line's kind words, in order: the last one found wins.
  for (const int index : KindWordsIn(commandLine)) {
    PostThreadMessage(app.UiThread(),
                      Message{QFM_SELECT_KIND, static_cast<std::uint64_t>(index), 0, nullptr});
  }
  // For the start-up benchmark: once the loop runs, the form is shown and takes keys.
  if (const char* trace = std::getenv("QV_FIND_TRACE"); trace != nullptr && trace[0] != '\0') {
    QTimer::singleShot(0, [] {
      std::printf("ready\n");
      std::fflush(stdout);
    });
  }
  return app.Run();
}
