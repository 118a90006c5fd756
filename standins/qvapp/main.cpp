// qvapp, "Quorvane App": the stand-in for the suite's main application. One copy runs per
// device; a second start hands its command line to it and ends (docs/qvapp.md).
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/platform/errors.h"
#include "common/platform/process/process.h"
#include "common/platform/text.h"
#include "common/platform/ui/app/application.h"
#include "common/platform/windows/mutex.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "common/settings/settings.h"
#include "launcher/main_app.h"
#include "standins/qvapp/hand_over.h"
#include "standins/qvapp/main_window.h"

namespace {

using namespace qv::platform;
using namespace qv::qvapp;

constexpr char16_t kInstanceMutex[] = u"QuorvaneAppMutex";
// How long a second start waits for the running copy's window (it may be starting, or
// ending, in which case this start becomes the running copy).
constexpr std::chrono::seconds kFindWindowPatience{10};
constexpr std::chrono::milliseconds kRetryPause{50};

enum class HandOverResult { kDone, kFailed, kWindowGone };

HandOverResult HandOver(HWnd window, std::u16string_view commandLine) {
  const std::optional<std::uint64_t> id = WriteHandOver(commandLine);
  if (!id) {
    std::fprintf(stderr, "qvapp: cannot hand over: %s\n", LastErrorText().c_str());
    return HandOverResult::kFailed;
  }
  if (!PostMessage(window, kHandOverMessage, *id, static_cast<std::int64_t>(commandLine.size()))) {
    RemoveHandOver(*id);
    return HandOverResult::kWindowGone;
  }
  std::printf("handed over to window %llu\n", static_cast<unsigned long long>(ToUint(window)));
  std::fflush(stdout);
  return HandOverResult::kDone;
}

}  // namespace

int main(int argc, char** argv) {
  SetCommandLineFromArgs(argc, argv);
  const std::u16string commandLine = GetCommandLine();

  // Single instance: the holder of the mutex runs; any other start hands over and ends.
  MutexHandle instance;
  const auto deadline = std::chrono::steady_clock::now() + kFindWindowPatience;
  for (;;) {
    instance = CreateMutex(kInstanceMutex);
    if (!instance) {
      std::fprintf(stderr, "qvapp: %s\n", LastErrorText().c_str());
      return 1;
    }
    if (instance.Holds()) break;
    instance.Close();
    const HWnd running = FindWindow(qv::launcher::kMainAppWindowClass, std::nullopt);
    if (running != kNoWindow) {
      const HandOverResult result = HandOver(running, commandLine);
      if (result == HandOverResult::kDone) return 0;
      if (result == HandOverResult::kFailed) return 1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "qvapp: another copy runs but shows no window\n");
      return 1;
    }
    std::this_thread::sleep_for(kRetryPause);
  }

  Application app(argc, argv);
  // The X11 class of the window (WM_CLASS), as the device's table names it.
  QCoreApplication::setApplicationName(
      QString::fromStdU16String(std::u16string(qv::launcher::kMainAppWindowClass)));
  qv::settings::Settings settings;
  qv::settings::LoadSettings(settings);
  SweepHandOvers();
  MainWindow window(app, settings);
  if (!window.Open(commandLine)) return 1;
  return app.Run();
}
