#include "devtools/qvdevice/notify_command.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "common/platform/device/device.h"
#include "common/platform/device/sqlite_db.h"
#include "common/platform/errors.h"
#include "common/platform/notifications/notification_service.h"
#include "common/platform/notifications/notifications.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/qvdevice.h"

namespace qv::devtools {

using namespace qv::platform;

namespace {

// One line per notification: the handle as note file names carry it, the time, the
// program and its arguments.
std::string PlainLine(const NotificationInfo& info) {
  return NotificationHandleText(info.handle) + "  " + LocalMinuteText(info.time) + "  " +
         ToUtf8(info.program) + "  " + ToUtf8(info.arguments);
}

std::string JsonLine(const NotificationInfo& info) {
  const nlohmann::json line = {{"handle", ToUint(info.handle)},
                               {"time", LocalMinuteText(info.time)},
                               {"program", ToUtf8(info.program)},
                               {"arguments", ToUtf8(info.arguments)}};
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Writes what was fired; false when a program did not start.
bool Report(const FiredNotification& one, std::ostream& out, std::ostream& err,
            const std::string& command) {
  if (one.started) {
    out << "fired " << PlainLine(one.info) << std::endl;
    return true;
  }
  err << "qvdevice: " << command << ": " << NotificationHandleText(one.info.handle) << " "
      << ToUtf8(one.info.program) << " did not start: " << one.error << std::endl;
  return false;
}

}  // namespace

std::string NotificationHandleText(NotificationHandle handle) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned{ToUint(handle)});
  return text;
}

NotifyCommands::NotifyCommands(CLI::App& app) {
  auto* notify = app.add_subcommand("notify", "the device's timed notifications");
  notify->require_subcommand(1);
  list_ = notify->add_subcommand("list", "one line per notification, by time");
  list_->add_flag("--json", json_, "one JSON object per line");
  runDue_ = notify->add_subcommand("run-due", "start the programs of the notifications due now");
  service_ = notify->add_subcommand("service",
                                    "start each notification at its time, until SIGTERM or SIGINT");
}

bool NotifyCommands::Parsed() const {
  return list_->parsed() || runDue_->parsed() || service_->parsed();
}

int NotifyCommands::Run(std::ostream& out, std::ostream& err) {
  if (list_->parsed()) {
    const auto list = ListNotifications();
    if (!list) {
      err << "qvdevice: notify list: " << LastErrorText() << "\n";
      return kExitFailure;
    }
    for (const NotificationInfo& info : *list)
      out << (json_ ? JsonLine(info) : PlainLine(info)) << "\n";
    return kExitOk;
  }
  // The programs it starts inherit the environment: they must work on this device, also
  // when it was chosen with --device.
  ::setenv("QV_DEVICE", DeviceRoot().c_str(), 1);
  if (runDue_->parsed()) {
    const auto fired = FireDueNotifications();
    if (!fired) {
      err << "qvdevice: notify run-due: " << LastErrorText() << "\n";
      return kExitFailure;
    }
    bool allStarted = true;
    for (const FiredNotification& one : *fired)
      allStarted = Report(one, out, err, "notify run-due") && allStarted;
    return allStarted ? kExitOk : kExitFailure;
  }
  if (!service_->parsed()) return kExitUsage;

  // The signals are taken by sigwait below; blocked before the service's thread starts,
  // so that thread inherits the mask and never takes them itself.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
  NotificationService service(
      [&](const FiredNotification& one) { Report(one, out, err, "notify service"); });
  // The service's thread opens its own connection to the registry. Opening one while
  // this thread's is open would drop the process's locks on the file (the opening check
  // reads the header through a descriptor of its own), and a program that closes last
  // elsewhere could then take the write-ahead log away under the service: close ours.
  sql::ReleaseThreadConnections();
  if (!service.Start()) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    err << "qvdevice: notify service: " << LastErrorText() << "\n";
    return kExitFailure;
  }
  out << "notify service: running on " << DeviceRoot().string() << std::endl;
  int signal = 0;
  while (sigwait(&stopSignals, &signal) != 0) {
  }
  service.Stop();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  out << "notify service: stopped after " << service.WakeUps() << " wake-ups, " << service.Fired()
      << " fired" << std::endl;
  return kExitOk;
}

}  // namespace qv::devtools
