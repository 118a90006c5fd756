// The photo picker's start-up: from spawning `qvphoto [ID]` for a contact of the demo
// data until its dialog is in the device's window table, offscreen and, where an X
// server can be started, on Xvfb (there also until the dialog's X window is mapped).
// Plain lines, each figure beside its target; bench/README.md says what each one means.
//
// Rules kept on purpose:
//  1. The program is the real one, unchanged: it prints nothing when it is ready, so the
//     time runs until its dialog enters the window table, which is polled every
//     millisecond (the dialog is shown right after, in the same turn of its loop).
//  2. Every start is a first start: each run closes the picker as Ctrl+Q does (IDOK to
//     its main window) and waits for it to end before the next; one that does not end is
//     killed and the run fails.
//  3. Figures are printed as measured, every run listed, the first one too; a missed
//     target never repeats a run. The exit code is 1 only when a run could not be made.
//
// Threading: one thread.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/run_figures.h"
#include "common/pim/pim_schema.h"
#include "common/platform/files.h"
#include "common/platform/message_box.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "photo/app/qvphoto_child.h"
#include "testing/demo_data.h"
#include "testing/real_display.h"
#include "testing/temp_device.h"

extern char** environ;

namespace {

using namespace qv::bench;
using namespace qv::platform;
using qv::photo::testing::ContactId;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kStartTargetMs = 150;
constexpr char16_t kPickerClass[] = u"QuorvanePhotoPickerClass";
constexpr char16_t kDialogClass[] = u"Quorvane Photo Dialog";
constexpr char kXClass[] = "^QuorvanePhotoPickerClass$";
constexpr char16_t kContact[] = u"Smith, John";

// Bounds on waiting for the program, so that a fault ends the run instead of hanging it.
constexpr auto kShownTimeout = std::chrono::seconds(20);
constexpr auto kEndTimeout = std::chrono::seconds(10);

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// This process's environment with the Qt platform (and the display) chosen.
class Environment {
 public:
  Environment(const std::string& platform, const std::string& display) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (text.starts_with("QT_QPA_PLATFORM=") || text.starts_with("DISPLAY=")) continue;
      texts_.emplace_back(text);
    }
    texts_.push_back("QT_QPA_PLATFORM=" + platform);
    if (!display.empty()) texts_.push_back("DISPLAY=" + display);
    for (std::string& text : texts_)
      pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

struct Run {
  double tableMs = 0;
  std::optional<double> mappedMs;  // on a real display only
};

// One start (rules 1 and 2). `display` is the X server to watch for the mapped window,
// or null offscreen.
std::optional<Run> TimeOneStart(const fs::path& program, const std::string& argument,
                                const fs::path& errors, const Environment& env,
                                const qv::testing::RealDisplay* display, std::string* error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::string path = program.string();
  std::string arg = argument;
  char* const argv[] = {path.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.get());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *error = "cannot start " + path + ": " + std::strerror(spawned);
    return std::nullopt;
  }

  std::optional<Run> run;
  const Clock::time_point deadline = start + kShownTimeout;
  int status = 0;
  bool ended = false;
  while (Clock::now() < deadline) {
    if (FindWindow(kDialogClass, std::nullopt) != kNoWindow) {
      run = Run{Ms(Clock::now() - start), std::nullopt};
      break;
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (run && display != nullptr) {
    // xdotool is a process of its own per look: a few milliseconds' resolution.
    while (Clock::now() < deadline) {
      if (!display->FindWindowsByClass(kXClass).empty()) {
        run->mappedMs = Ms(Clock::now() - start);
        break;
      }
    }
    if (!run->mappedMs) *error = "the dialog's X window was never mapped";
  }
  if (!run) {
    *error = ended ? "qvphoto ended without a dialog (its errors: " + errors.string() + ")"
                   : "qvphoto showed no dialog";
  }

  if (!ended) {
    const HWnd window = FindWindow(kPickerClass, std::nullopt);
    if (window != kNoWindow) PostMessage(window, WM_COMMAND, IDOK, 0);
    const Clock::time_point endBy = Clock::now() + kEndTimeout;
    pid_t got = 0;
    while ((got = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < endBy)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (got == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      if (run) *error = "qvphoto did not end after IDOK and was killed";
      run.reset();
    }
  }
  if (run && display != nullptr && !run->mappedMs) run.reset();
  return run;
}

// Times `runs` starts on one platform; false when one of them failed.
bool MeasureStartUp(const char* label, const fs::path& folder, const std::string& argument,
                    int runs, const Environment& env, const qv::testing::RealDisplay* display) {
  const fs::path program = ProgramHostFolder() / "qvphoto";
  const fs::path errors = folder / "qvphoto-errors.txt";
  std::vector<double> table;
  std::vector<double> mapped;
  for (int i = 0; i < runs; ++i) {
    std::string error;
    const std::optional<Run> run = TimeOneStart(program, argument, errors, env, display, &error);
    if (!run) {
      std::printf("%s: run %d failed: %s\n", label, i + 1, error.c_str());
      return false;
    }
    table.push_back(run->tableMs);
    if (run->mappedMs) mapped.push_back(*run->mappedMs);
  }
  auto report = [&](const char* what, const std::vector<double>& times) {
    const double max = *std::max_element(times.begin(), times.end());
    std::printf("%s: qvphoto spawned to %s, %d runs (ms): %s\n", label, what, runs,
                List(times).c_str());
    std::printf("  min %.1f ms, median %.1f ms, max %.1f ms (target: at most %.0f ms): %s\n",
                *std::min_element(times.begin(), times.end()), Median(times), max, kStartTargetMs,
                Verdict(max <= kStartTargetMs));
  };
  report("its dialog in the window table", table);
  if (!mapped.empty()) report("its dialog mapped on the X server", mapped);
  return true;
}

bool ParseRuns(const char* text, int* runs) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > 1000) return false;
  *runs = static_cast<int>(value);
  return true;
}

constexpr char kUsage[] =
    "usage: bench_photo_start [--runs=N] [--no-xvfb]\n"
    "  --runs     starts of qvphoto to time on each platform (default 21)\n"
    "  --no-xvfb  offscreen only, without starting an X server\n";

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  bool xvfb = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--runs=") && ParseRuns(argv[i] + 7, &runs)) continue;
    if (arg == "--no-xvfb") {
      xvfb = false;
      continue;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }

  // The device: this process's and (through $QV_DEVICE) qvphoto's.
  qv::testing::TempDevice device;
  if (!device.ok()) {
    std::printf("no device: %s\n", device.error().c_str());
    return 1;
  }
  std::string error;
  if (!qv::testing::ImportDemoData(&error)) {
    std::printf("the demo data could not be imported: %s\n", error.c_str());
    return 1;
  }
  const std::uint32_t contact = ContactId(kContact);
  if (contact == 0) {
    std::printf("no contact \"Smith, John\" in the demo data\n");
    return 1;
  }
  const std::string argument = "[" + std::to_string(contact) + "]";
  std::printf("device: demo data; qvphoto %s (Smith, John)\n", argument.c_str());

  bool ok = MeasureStartUp("offscreen", device.root(), argument, runs, Environment("offscreen", ""),
                           nullptr);
  if (xvfb) {
    qv::testing::RealDisplay display;
    if (!display.ok()) {
      std::printf("Xvfb: not measured, no X server: %s\n", display.error().c_str());
    } else {
      ok = MeasureStartUp("Xvfb", device.root(), argument, runs, Environment("xcb", display.name()),
                          &display) &&
           ok;
    }
  }
  return ok ? 0 : 1;
}
