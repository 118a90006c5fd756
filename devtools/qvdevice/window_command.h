// The "qvdevice window" commands (docs/qvdevice.md): list the device's top-level windows,
// and send one of them a command as its menu or buttons would (WM_COMMAND), so that a
// script can act on a running program: snooze a reminder, close a dialog.
//
// Threading: made, parsed and run on the thread that runs qvdevice.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

namespace qv::devtools {

class WindowCommands {
 public:
  // Adds "window" and its commands to `app`.
  explicit WindowCommands(CLI::App& app);
  WindowCommands(const WindowCommands&) = delete;
  WindowCommands& operator=(const WindowCommands&) = delete;

  bool Parsed() const;
  // Runs it on the current device (the caller has opened it); an exit status of
  // qvdevice.h. Failures are one line "qvdevice: window ...: <reason>" on `err`.
  int Run(std::ostream& out, std::ostream& err);

 private:
  CLI::App* list_ = nullptr;
  CLI::App* command_ = nullptr;
  bool json_ = false;
  std::string className_;
  std::uint32_t commandId_ = 0;
};

}  // namespace qv::devtools
