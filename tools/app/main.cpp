// qvtools, Quorvane Tools: backs up, restores and resets the suite's settings, colours and
// links, in its dialog or, given arguments, as a command (docs/qvtools.md).
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/device/device.h"
#include "common/platform/message_box.h"
#include "common/platform/text.h"
#include "common/platform/ui/app/application.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "resources/tools/tools_resources.h"
#include "tools/app/tools_actions.h"
#include "tools/app/tools_command.h"
#include "tools/app/tools_program.h"

using namespace qv::platform;
using namespace qv::tools;

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::filesystem::path root = DeviceRoot();
  DeviceOperations operations;

  // The command: no window, the texts on standard output.
  if (WantsCommand(args)) {
    const CommandContext context{operations,
                                 [&root](std::ostream& err) {
                                   if (DeviceExists(root)) return true;
                                   std::string text = ToUtf8(NoDeviceText(root));
                                   for (char& c : text)
                                     c = c == '\n' ? ' ' : c;
                                   err << "qvtools: " << text << "\n";
                                   return false;
                                 },
                                 CloseMainApplication};
    return RunToolsCommand(args, context, std::cout, std::cerr);
  }

  Application app(argc, argv);
  const std::u16string caption(ToolsString(kMessageCaptionString));
  if (!DeviceExists(root)) {
    MessageBox(kNoWindow, NoDeviceText(root), caption, MB_ICONHAND);
    return 1;
  }
  // One copy runs: a second start brings the first forward and ends.
  const HWnd running = FindWindow(kToolsWindowClass, ToolsString(kToolsTitleString));
  if (running != kNoWindow && SetForegroundWindow(running)) return 0;

  // The X11 class of the dialog, as the device's table names the program.
  QCoreApplication::setApplicationName(QString::fromStdU16String(kToolsWindowClass));
  ToolsProgram program(app, operations);
  if (!program.Open()) return 1;
  return program.Run();
}
