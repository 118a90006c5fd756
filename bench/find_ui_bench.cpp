// Find as a person meets it, on a device with 100,000 generated contacts (seed 7),
// offscreen:
//  - start-up: from spawning qvfind to its "ready" line (the form is shown and takes keys);
//  - typing: "smith" typed into the search box one key at a time while the engine's
//    prefetches run: how long the UI thread handles a key, the longest gap between two
//    iterations of its event loop, and the longest wait of an event posted to it;
//  - a search with about 60,000 hits: from the Find press to the repainted list, against
//    the engine's own time for the same search, and the peak resident memory after it.
// Plain lines, each figure beside its target; bench/README.md says what each one means.
//
// Rules kept on purpose:
//  1. Figures are printed as measured, each with its target and "met" or "MISSED"; a run
//     is never repeated until it passes.
//  2. The program is the real one: qvfind as a process for the start-up; in this process
//     the Application and FindProgram that qvfind's main() makes, driven by real Qt mouse
//     and key events and a real click of the Find button.
//  3. Peak memory is counted from after the device is made: generating the contacts is
//     the benchmark's own work, not Find's.
//
// Threading: the main thread is the program's UI thread; the engine's threads are the
// program's own, plus those of a second engine for the reference time.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/run_figures.h"
#include "common/platform/files.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "common/platform/ui/app/application.h"
#include "common/platform/ui/qt_text.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "common/settings/settings.h"
#include "devtools/qvdevice/generate.h"
#include "find/app/find_program.h"
#include "find/engine/engine.h"
#include "find/engine/messages.h"
#include "testing/temp_device.h"

extern char** environ;

namespace {

using namespace qv::bench;
using namespace qv::platform;
using namespace qv::find;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint64_t kContacts = 100'000;
constexpr std::uint64_t kSeed = 7;

constexpr double kStartTargetMs = 150;
constexpr double kUiTargetMs = 2;
constexpr double kSearchTargetRatio = 2;
constexpr double kMemoryTargetMb = 96;

constexpr char16_t kTypedText[] = u"smith";
// Found in 56 % of the generated contacts (the run prints the exact count).
constexpr char16_t kDefaultHitsText[] = u"en";

// Bounds on waiting for the program, so that a fault ends the run instead of hanging it.
constexpr auto kReadyTimeout = std::chrono::seconds(20);
constexpr auto kEndTimeout = std::chrono::seconds(10);
constexpr auto kIdleTimeout = std::chrono::seconds(30);
constexpr auto kSearchTimeout = std::chrono::seconds(120);

struct Options {
  int startRuns = 11;
  int searchRuns = 3;
  int keyIntervalMs = 150;
  std::u16string hitsText = kDefaultHitsText;
};

constexpr char kUsage[] =
    "usage: bench_find_ui [--start-runs=N] [--search-runs=N] [--key-interval-ms=N]\n"
    "                     [--hits-text=TEXT]\n"
    "  --start-runs       starts of qvfind to time (default 11; 0 skips them)\n"
    "  --search-runs      searches through the form, and through the engine alone (default 3)\n"
    "  --key-interval-ms  time between two typed keys (default 150)\n"
    "  --hits-text        the text of the large search (default \"en\")\n";

bool ParseCount(const char* text, int low, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > 1000) return false;
  *out = static_cast<int>(value);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The text after `name`, or null when the argument is another option.
    const auto valueOf = [&](std::string_view name) -> const char* {
      return arg.starts_with(name) ? argv[i] + name.size() : nullptr;
    };
    if (const char* runs = valueOf("--start-runs=")) {
      if (!ParseCount(runs, 0, &options->startRuns)) return false;
    } else if (const char* searches = valueOf("--search-runs=")) {
      if (!ParseCount(searches, 1, &options->searchRuns)) return false;
    } else if (const char* interval = valueOf("--key-interval-ms=")) {
      if (!ParseCount(interval, 0, &options->keyIntervalMs)) return false;
    } else if (const char* text = valueOf("--hits-text=")) {
      options->hitsText = ToUtf16(text);
      if (options->hitsText.empty()) return false;
    } else {
      return false;
    }
  }
  return true;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time of this thread, and of every other thread of the process.
double ThreadCpuMs() {
  return CpuMs(CLOCK_THREAD_CPUTIME_ID);
}
double OtherThreadsCpuMs() {
  return CpuMs(CLOCK_PROCESS_CPUTIME_ID) - ThreadCpuMs();
}

// ---- Memory ----

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in MB.
double StatusMb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::strtod(line.c_str() + field.size(), nullptr) / 1024;
  }
  return 0;
}

// Starts the peak (VmHWM) again from the present resident size; false where the kernel
// does not allow it.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

double MaxRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// ---- Start-up ----

// One start of qvfind: the time from the spawn to its "ready" line. The program is then
// closed as another program would close it (WM_CLOSE to its window) and waited for, so
// that the next start is a first start again; one that does not end is killed.
std::optional<double> TimeOneStart(const fs::path& program, const fs::path& errors,
                                   char* const* env, std::string* error) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::string path = program.string();
  char* const argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    *error = "cannot start " + path + ": " + std::strerror(spawned);
    return std::nullopt;
  }

  std::optional<double> readyMs;
  std::string output;
  const Clock::time_point deadline = start + kReadyTimeout;
  while (!readyMs && Clock::now() < deadline) {
    pollfd wait{out[0], POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) continue;
    char buffer[256];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;  // the program ended without the line
    output.append(buffer, static_cast<std::size_t>(got));
    if (output.find("ready\n") != std::string::npos) readyMs = Ms(Clock::now() - start);
  }
  if (!readyMs) *error = "qvfind printed no \"ready\" line (its errors: " + errors.string() + ")";

  const HWnd window = FindWindow(kFindWindowClass, std::nullopt);
  if (window != kNoWindow) PostMessage(window, WM_CLOSE, 0, 0);
  const Clock::time_point endBy = Clock::now() + kEndTimeout;
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < endBy)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    if (readyMs) *error = "qvfind did not end after WM_CLOSE and was killed";
    readyMs.reset();
  }
  ::close(out[0]);
  return readyMs;
}

// Times `runs` starts; false when one of them failed.
bool MeasureStartUp(const fs::path& folder, int runs) {
  const fs::path program = ProgramHostFolder() / "qvfind";
  const fs::path errors = folder / "qvfind-errors.txt";
  // The program's environment: this one (the device, offscreen) and the ready line.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "QV_FIND_TRACE=", 14) != 0) variables.emplace_back(*variable);
  }
  variables.emplace_back("QV_FIND_TRACE=1");
  std::vector<char*> env;
  for (std::string& variable : variables)
    env.push_back(variable.data());
  env.push_back(nullptr);

  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    std::string error;
    const std::optional<double> ms = TimeOneStart(program, errors, env.data(), &error);
    if (!ms) {
      std::printf("start-up: run %d failed: %s\n", run + 1, error.c_str());
      return false;
    }
    times.push_back(*ms);
  }
  const double median = Median(times);
  const double max = Max(times);
  std::printf("start-up: qvfind spawned to its \"ready\" line, %d runs (ms): %s\n", runs,
              List(times).c_str());
  std::printf("  start-up median %.1f ms, max %.1f ms (target: at most %.0f ms): %s\n", median, max,
              kStartTargetMs, Verdict(max <= kStartTargetMs));
  return true;
}

// ---- The program in this process ----

// Runs the event loop until the threads other than this one have used no CPU for a
// while (the engine's workers have opened their databases, or finished a prefetch); the
// time that took, or nothing when they never settled.
// The engine's threads count as idle after kQuietSamples samples kIdleSample apart in
// which they used less than kQuietCpuMs of CPU time.
constexpr auto kIdleSample = std::chrono::milliseconds(25);
constexpr int kQuietSamples = 8;  // 200 ms
constexpr double kQuietCpuMs = 0.5;

std::optional<double> WaitForEngineIdle() {
  const Clock::time_point start = Clock::now();
  double last = OtherThreadsCpuMs();
  int quiet = 0;
  while (Clock::now() - start < kIdleTimeout) {
    QEventLoop loop;
    QTimer::singleShot(kIdleSample, &loop, &QEventLoop::quit);
    loop.exec();
    const double now = OtherThreadsCpuMs();
    quiet = now - last < kQuietCpuMs ? quiet + 1 : 0;
    last = now;
    if (quiet == kQuietSamples) return Ms(Clock::now() - start - kIdleSample * kQuietSamples);
  }
  return std::nullopt;
}

// Times in ms: their count, the largest, and a histogram of 10-µs buckets for the rest.
// Not a list: probes add hundreds of thousands, and a growing list would show in the
// times themselves and in the peak memory.
class Times {
 public:
  void Add(double ms) {
    ++count_;
    ++histogram_[BucketOf(ms)];
    max_ = std::max(max_, ms);
  }
  std::uint64_t count() const { return count_; }
  double max() const { return max_; }
  std::uint64_t Over(double ms) const {
    std::uint64_t over = 0;
    for (std::size_t bucket = BucketOf(ms) + 1; bucket < histogram_.size(); ++bucket)
      over += histogram_[bucket];
    return over;
  }
  // The time that `fraction` of all are at most, to the histogram's 10 µs.
  double Quantile(double fraction) const {
    const auto wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(count_));
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket < histogram_.size(); ++bucket) {
      seen += histogram_[bucket];
      if (seen >= wanted) return static_cast<double>(bucket + 1) * kBucketMs;
    }
    return max_;
  }

 private:
  static constexpr double kBucketMs = 0.01;
  static constexpr std::size_t kBuckets = 10'000;  // to 100 ms; longer ones in the last

  static std::size_t BucketOf(double ms) {
    return std::min(static_cast<std::size_t>(ms / kBucketMs), kBuckets - 1);
  }

  std::uint64_t count_ = 0;
  double max_ = 0;
  std::vector<std::uint64_t> histogram_ = std::vector<std::uint64_t>(kBuckets, 0);
};

// How the UI thread's event loop is watched while a person types.
enum class Probe {
  // A 0-ms repeating timer fires once per iteration of the loop, so an interval is what
  // else that iteration did. It keeps the thread from ever sleeping.
  kZeroTimer,
  // Another thread posts an event to the UI thread every millisecond; the time from
  // posting to handling is how long an event waited for the loop. The UI thread sleeps
  // between events, as the program's does.
  kPostedEvents,
};

class LoopProbe {
 public:
  explicit LoopProbe(Probe probe) : probe_(probe) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  ~LoopProbe() { Stop(); }
  LoopProbe(const LoopProbe&) = delete;
  LoopProbe& operator=(const LoopProbe&) = delete;

  void Start() {
    last_ = Clock::now();
    lastCpu_ = ThreadCpuMs();
    if (probe_ == Probe::kZeroTimer) {
      timer_.start();
      return;
    }
    poster_ = std::thread([this] {
      while (!stop_.load()) {
        const Clock::time_point posted = Clock::now();
        QMetaObject::invokeMethod(
            &receiver_, [this, posted] { Handled(posted); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        posterCpuMs_ = ThreadCpuMs();
      }
    });
  }
  // Events posted but not yet handled go with the receiver, uncounted.
  void Stop() {
    timer_.stop();
    stop_ = true;
    if (poster_.joinable()) poster_.join();
    stopped_ = true;
  }

  const Times& times() const { return times_; }
  // The CPU time of the posting thread, which is not the engine's.
  double posterCpuMs() const { return posterCpuMs_.load(); }
  // The UI thread's CPU time within the longest interval, and the most within any one
  // (the zero timer's only).
  double cpuOfMaxMs() const { return cpuOfMaxMs_; }
  double maxCpuMs() const { return maxCpuMs_; }

 private:
  void Tick() {
    const Clock::time_point now = Clock::now();
    const double cpu = ThreadCpuMs();
    const double gap = Ms(now - last_);
    const double gapCpu = cpu - lastCpu_;
    if (gap > times_.max()) cpuOfMaxMs_ = gapCpu;
    maxCpuMs_ = std::max(maxCpuMs_, gapCpu);
    times_.Add(gap);
    last_ = now;
    lastCpu_ = cpu;
  }
  void Handled(Clock::time_point posted) {
    if (!stopped_) times_.Add(Ms(Clock::now() - posted));
  }

  Probe probe_;
  QTimer timer_;
  QObject receiver_;
  std::thread poster_;
  std::atomic<bool> stop_{false};
  std::atomic<double> posterCpuMs_{0};
  bool stopped_ = false;
  Clock::time_point last_;
  double lastCpu_ = 0;
  double cpuOfMaxMs_ = 0;
  double maxCpuMs_ = 0;
  Times times_;
};

// A press and release of the left button in the middle of `widget`.
void Tap(QWidget* widget) {
  const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
}

// Types kTypedText into the search box, one key every `intervalMs`, with the event loop
// running throughout and until the prefetches are done, watched by `probe`; false when
// the form could not be driven.
bool MeasureTyping(FindProgram& program, int intervalMs, Probe probe) {
  QtDialogHost* host = program.formHost();
  auto* combo = host != nullptr ? qobject_cast<QComboBox*>(host->control(kSearchBox)) : nullptr;
  QLineEdit* edit = combo != nullptr ? combo->lineEdit() : nullptr;
  QWidget* label = host != nullptr ? host->control(kSearchLabel) : nullptr;
  if (edit == nullptr || label == nullptr) {
    std::printf("typing: the form has no search box with an edit field, or no search label\n");
    return false;
  }
  // A person taps the search label (the box opens with its history list dropped down and
  // its text selected), then starts typing in the field, which closes the list.
  Tap(label);
  combo->hidePopup();
  edit->setFocus(Qt::MouseFocusReason);
  if (!WaitForEngineIdle()) {
    std::printf("typing: the engine did not settle before typing\n");
    return false;
  }

  const std::u16string typed = kTypedText;
  std::vector<double> keyMs;
  std::vector<double> keyCpuMs;
  Clock::time_point lastKey;
  Clock::time_point lastBusy;
  std::optional<double> settledMs;
  QEventLoop loop;
  LoopProbe gaps(probe);
  QTimer idleCheck;
  double lastOthers = 0;
  int quiet = 0;
  // After the last key: the loop runs on until the engine's threads are idle, so that the
  // gaps cover all the prefetches.
  idleCheck.setInterval(kIdleSample);
  QObject::connect(&idleCheck, &QTimer::timeout, [&] {
    const double others = OtherThreadsCpuMs() - gaps.posterCpuMs();
    const bool busy = others - lastOthers >= kQuietCpuMs;
    quiet = busy ? 0 : quiet + 1;
    lastOthers = others;
    if (busy) lastBusy = Clock::now();
    if (quiet == kQuietSamples) {
      settledMs = Ms(lastBusy - lastKey);
      loop.quit();
    } else if (Clock::now() - lastKey > kIdleTimeout) {
      loop.quit();
    }
  });
  for (std::size_t i = 0; i < typed.size(); ++i) {
    QTimer::singleShot(intervalMs * static_cast<int>(i + 1), &loop, [&, i] {
      const char16_t c = typed[i];
      const auto key = static_cast<int>(Qt::Key_A) + (c - u'a');
      const QString text{QChar(c)};
      const Clock::time_point start = Clock::now();
      const double startCpu = ThreadCpuMs();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(edit, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
      QCoreApplication::sendEvent(edit, &release);
      lastKey = Clock::now();
      keyMs.push_back(Ms(lastKey - start));
      keyCpuMs.push_back(ThreadCpuMs() - startCpu);
      if (i + 1 == typed.size()) {
        lastOthers = OtherThreadsCpuMs() - gaps.posterCpuMs();
        lastBusy = lastKey;
        idleCheck.start();
      }
    });
  }
  gaps.Start();
  loop.exec();
  gaps.Stop();
  idleCheck.stop();

  const std::u16string shown = FromQString(edit->text());
  const bool zeroTimer = probe == Probe::kZeroTimer;
  std::printf(
      "typing: \"%s\" into the search box, a key every %d ms, the loop watched by %s; "
      "the box reads \"%s\"\n",
      ToUtf8(typed).c_str(), intervalMs, zeroTimer ? "a 0-ms timer" : "an event posted every 1 ms",
      ToUtf8(shown).c_str());
  if (shown != typed) {
    std::printf("  the keys did not reach the search box as typed: no figures\n");
    return false;
  }
  if (settledMs) {
    std::printf("  the engine's threads were idle again at most %.0f ms after the last key\n",
                *settledMs + static_cast<double>(kIdleSample.count()));
  } else {
    std::printf("  the engine's threads were still busy %lld s after the last key\n",
                static_cast<long long>(kIdleTimeout.count()));
  }
  const double keyMax = Max(keyMs);
  std::printf(
      "  keystroke handling (ms): %s; max %.3f ms, CPU of this thread max %.3f ms "
      "(target: under %.0f ms): %s\n",
      List(keyMs).c_str(), keyMax, Max(keyCpuMs), kUiTargetMs, Verdict(keyMax < kUiTargetMs));
  const Times& times = gaps.times();
  if (zeroTimer) {
    std::printf(
        "  event-loop gaps: %llu iterations; max %.3f ms (this thread's CPU in it %.3f ms), "
        "largest CPU in one gap %.3f ms, 99.9 %% at most %.2f ms, %llu over %.0f ms "
        "(target: under %.0f ms): %s\n",
        static_cast<unsigned long long>(times.count()), times.max(), gaps.cpuOfMaxMs(),
        gaps.maxCpuMs(), times.Quantile(0.999),
        static_cast<unsigned long long>(times.Over(kUiTargetMs)), kUiTargetMs, kUiTargetMs,
        Verdict(times.max() < kUiTargetMs));
  } else {
    std::printf(
        "  posted events' wait: %llu events; max %.3f ms, 99.9 %% at most %.2f ms, median "
        "at most %.2f ms, %llu over %.0f ms (target: under %.0f ms): %s\n",
        static_cast<unsigned long long>(times.count()), times.max(), times.Quantile(0.999),
        times.Quantile(0.5), static_cast<unsigned long long>(times.Over(kUiTargetMs)), kUiTargetMs,
        kUiTargetMs, Verdict(times.max() < kUiTargetMs));
  }
  return true;
}

// One search through the form: the text put in the search box, the Find button clicked,
// the event loop run until the form has handled QFM_SEARCH_FINISHED, then the list's
// viewport repainted. The time from the click to the end of the repaint, and the rows.
struct FormSearch {
  double ms = 0;
  double pressMs = 0;     // the handling of the click itself
  double finishedMs = 0;  // to the end of the handling of QFM_SEARCH_FINISHED
  double cpuMs = 0;       // this thread's CPU time in all of it
  int rows = 0;
};

std::optional<FormSearch> SearchThroughForm(FindProgram& program, std::u16string_view text) {
  QtDialogHost* host = program.formHost();
  SearchForm* form = program.form();
  auto* find = qobject_cast<QAbstractButton*>(host->control(kFindButton));
  auto* list = qobject_cast<QAbstractItemView*>(host->control(kResultList));
  if (find == nullptr || list == nullptr) {
    std::printf("search: the form has no Find button or no result list\n");
    return std::nullopt;
  }
  host->SetText(kSearchBox, text);
  bool timedOut = false;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [&] { timedOut = true; });
  limit.start(std::chrono::duration_cast<std::chrono::milliseconds>(kSearchTimeout));

  const Clock::time_point start = Clock::now();
  const double startCpu = ThreadCpuMs();
  find->click();
  const double pressMs = Ms(Clock::now() - start);
  if (!form->searching()) {
    std::printf("search: the Find press started no search\n");
    return std::nullopt;
  }
  while (form->searching() && !timedOut)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double finishedMs = Ms(Clock::now() - start);
  list->viewport()->repaint();
  QCoreApplication::processEvents();
  const double ms = Ms(Clock::now() - start);
  const double cpuMs = ThreadCpuMs() - startCpu;
  if (timedOut) {
    std::printf("search: not finished after %lld s\n",
                static_cast<long long>(kSearchTimeout.count()));
    return std::nullopt;
  }
  return FormSearch{ms, pressMs, finishedMs, cpuMs, host->RowCount(kResultList)};
}

// ---- The engine alone ----

// The form the reference engine posts to: counts the hits (and drops them), and wakes
// the waiting thread at the end of the search.
class CountingForm final : public FormWindow {
 public:
  void PostMessage(Message message) override {
    std::lock_guard lock(mutex_);
    if (message.message == QFM_HIT) {
      ++hits_;
    } else if (message.message == QFM_SEARCH_FINISHED || message.message == QFM_ENGINE_FAILED) {
      ended_ = true;
      failed_ = message.message == QFM_ENGINE_FAILED;
      done_.notify_one();
    }
  }

  void Reset() {
    std::lock_guard lock(mutex_);
    hits_ = 0;
    ended_ = false;
  }
  // The hits of the search, once it has finished; nothing when the engine failed or the
  // search did not finish in time.
  std::optional<std::size_t> WaitForEnd() {
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, kSearchTimeout, [&] { return ended_; }) || failed_) {
      return std::nullopt;
    }
    return hits_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t hits_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

struct EngineSearch {
  double ms = 0;
  std::size_t hits = 0;
};

// Searches with a second engine with the program's options, from Search() to the
// arrival of QFM_SEARCH_FINISHED. One search first, outside the timing, so that its
// workers have opened their databases as the program's had.
std::optional<std::vector<EngineSearch>> SearchWithEngine(const MatchOptions& programOptions,
                                                          std::u16string_view text, int runs) {
  MatchOptions options = programOptions;
  CountingForm form;
  SearchEngine engine(&options);
  if (!engine.Start(&form)) return std::nullopt;
  engine.Search(kTypedText);
  if (!form.WaitForEnd()) return std::nullopt;
  std::vector<EngineSearch> result;
  for (int run = 0; run < runs; ++run) {
    form.Reset();
    const Clock::time_point start = Clock::now();
    engine.Search(text);
    const std::optional<std::size_t> hits = form.WaitForEnd();
    const double ms = Ms(Clock::now() - start);
    if (!hits) return std::nullopt;
    result.push_back({ms, *hits});
  }
  return result;
}

// The search for about 60,000 hits, through the form and through the engine alone, and
// the peak memory after the form's searches.
bool MeasureLargeSearch(FindProgram& program, const SearchOptions& options,
                        std::u16string_view text, int runs, bool peakWasReset,
                        double residentBeforeMb) {
  std::vector<double> formMs;
  std::vector<double> pressMs;
  std::vector<double> finishedMs;
  std::vector<double> cpuMs;
  int rows = 0;
  for (int run = 0; run < runs; ++run) {
    const std::optional<FormSearch> search = SearchThroughForm(program, text);
    if (!search) return false;
    formMs.push_back(search->ms);
    pressMs.push_back(search->pressMs);
    finishedMs.push_back(search->finishedMs);
    cpuMs.push_back(search->cpuMs);
    rows = search->rows;
  }
  const double peakMb = peakWasReset ? StatusMb("VmHWM:") : MaxRssMb();
  const double wholeRunMb = MaxRssMb();

  const std::optional<std::vector<EngineSearch>> engine =
      SearchWithEngine(options.ToMatchOptions(), text, runs);
  if (!engine) {
    std::printf("search: the reference engine failed or did not finish\n");
    return false;
  }
  std::vector<double> engineMs;
  for (const EngineSearch& search : *engine)
    engineMs.push_back(search.ms);
  const std::size_t hits = engine->back().hits;

  std::printf("search: \"%s\": %zu hits of %llu contacts (%.1f %%); the list holds %d rows\n",
              ToUtf8(text).c_str(), hits, static_cast<unsigned long long>(kContacts),
              100.0 * static_cast<double>(hits) / static_cast<double>(kContacts), rows);
  if (static_cast<std::size_t>(rows) != hits)
    std::printf("  the list's rows and the engine's hits differ\n");
  const double formMedian = Median(formMs);
  const double engineMedian = Median(engineMs);
  const double ratio = engineMedian > 0 ? formMedian / engineMedian : 0;
  std::printf("  through the form, Find press to repainted list (ms): %s; median %.1f ms\n",
              List(formMs).c_str(), formMedian);
  std::printf(
      "    the click's own handling (ms): %s; to the handled QFM_SEARCH_FINISHED (ms): %s; "
      "UI thread CPU in all (ms): %s\n",
      List(pressMs).c_str(), List(finishedMs).c_str(), List(cpuMs).c_str());
  std::printf("  engine alone, Search to QFM_SEARCH_FINISHED (ms): %s; median %.1f ms\n",
              List(engineMs).c_str(), engineMedian);
  std::printf("  form / engine: %.2f (target: at most %.0f): %s\n", ratio, kSearchTargetRatio,
              Verdict(ratio <= kSearchTargetRatio));
  // The first search through the form also grows the heap for its hits; later ones reuse it.
  std::printf("  first searches alone: form %.1f ms, engine %.1f ms, form / engine %.2f\n",
              formMs.front(), engineMs.front(), formMs.front() / engineMs.front());
  if (peakWasReset) {
    std::printf(
        "  peak resident memory after the searches: %.1f MB, counted from after the "
        "device was made (resident then: %.1f MB; whole run with the generation: "
        "%.1f MB) (target: under %.0f MB): %s\n",
        peakMb, residentBeforeMb, wholeRunMb, kMemoryTargetMb, Verdict(peakMb < kMemoryTargetMb));
  } else {
    std::printf(
        "  peak resident memory of the whole run, generation included (the peak could "
        "not be restarted): %.1f MB (target: under %.0f MB): %s\n",
        peakMb, kMemoryTargetMb, Verdict(peakMb < kMemoryTargetMb));
  }
  return true;
}

// The program as qvfind's main() makes it, typed into and searched with.
bool MeasureInProcess(char* programName, const Options& benchOptions, bool peakWasReset,
                      double residentBeforeMb) {
  // Only the program's name: the benchmark's options are not the program's command line.
  int argc = 1;
  char* argv[] = {programName, nullptr};
  Application app(argc, argv);
  if (!SuiteResources()) {
    std::printf("the suite's resource library is missing beside the benchmark\n");
    return false;
  }
  QCoreApplication::setApplicationName(QString::fromStdU16String(kFindWindowClass));
  qv::settings::Settings settings;
  SearchOptions& options = LoadFindSettings(settings);
  FindProgram program(app, settings, options, LoadFindLookForScreen());
  if (!program.Open() || program.form() == nullptr) {
    std::printf("the Find program did not open its window and form\n");
    return false;
  }
  QCoreApplication::processEvents();
  // Typed twice, watched by each probe; a search between empties the engine's caches, so
  // that both make the same prefetches.
  return MeasureTyping(program, benchOptions.keyIntervalMs, Probe::kZeroTimer) &&
         SearchThroughForm(program, kTypedText) &&
         MeasureTyping(program, benchOptions.keyIntervalMs, Probe::kPostedEvents) &&
         MeasureLargeSearch(program, options, benchOptions.hitsText, benchOptions.searchRuns,
                            peakWasReset, residentBeforeMb);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // The device, made once: it is this process's and (through $QV_DEVICE) qvfind's.
  qv::testing::TempDevice device;
  if (!device.ok()) {
    std::printf("no device: %s\n", device.error().c_str());
    return 1;
  }
  const Clock::time_point generateStart = Clock::now();
  qv::devtools::GenerateOptions generate;
  generate.contacts = kContacts;
  generate.seed = kSeed;
  qv::devtools::GenerateSummary summary;
  std::string error;
  if (!qv::devtools::GenerateData(generate, &summary, &error)) {
    std::printf("generate failed: %s\n", error.c_str());
    return 1;
  }
  std::printf("device: %llu contacts generated (seed %llu) in %.1f s\n",
              static_cast<unsigned long long>(summary.contacts),
              static_cast<unsigned long long>(kSeed), Ms(Clock::now() - generateStart) / 1000);
  // What the generation left on the heap goes back to the system before the peak restarts.
  malloc_trim(0);
  const bool peakWasReset = ResetPeakMemory();
  const double residentBeforeMb = StatusMb("VmRSS:");

  bool ok = true;
  if (options.startRuns > 0) ok = MeasureStartUp(device.root(), options.startRuns);
  ok = MeasureInProcess(argv[0], options, peakWasReset, residentBeforeMb) && ok;
  return ok ? 0 : 1;
}
