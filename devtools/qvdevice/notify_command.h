// The "qvdevice notify" commands (docs/notifications.md): list the device's timed
// notifications, fire those due now, and run the notification service until SIGTERM or
// SIGINT.
//
// Threading: made, parsed and run on the thread that runs qvdevice. The service's
// callback writes to `out` from the service thread while the calling thread only waits
// for a signal.
#pragma once

#include <ostream>
#include <string>

#include "common/platform/notifications/notifications.h"

namespace CLI {
class App;
}

namespace qv::devtools {

// A notification's handle as note file names carry it: 8 upper-case hexadecimal digits.
std::string NotificationHandleText(platform::NotificationHandle handle);

class NotifyCommands {
 public:
  // Adds "notify" and its commands to `app`.
  explicit NotifyCommands(CLI::App& app);
  NotifyCommands(const NotifyCommands&) = delete;
  NotifyCommands& operator=(const NotifyCommands&) = delete;

  // True when the parsed command line named one of them.
  bool Parsed() const;
  // Runs it on the current device (the caller has opened it); an exit status of
  // qvdevice.h. Failures are one line "qvdevice: notify ...: <reason>" on `err`.
  int Run(std::ostream& out, std::ostream& err);

 private:
  CLI::App* list_ = nullptr;
  CLI::App* runDue_ = nullptr;
  CLI::App* service_ = nullptr;
  bool json_ = false;
};

}  // namespace qv::devtools
