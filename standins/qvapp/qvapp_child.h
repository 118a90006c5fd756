// Test support: qvapp run as a child process with its recorded lines on a pipe. Found in
// $QV_BIN_DIR, which ctest sets; it inherits the test's device and environment.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/handles.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/text.h"
#include "common/platform/windows/atoms.h"
#include "common/platform/windows/window_host.h"

namespace qv::qvapp::testing {

class QvAppChild {
 public:
  QvAppChild() = default;
  QvAppChild(const QvAppChild&) = delete;
  QvAppChild& operator=(const QvAppChild&) = delete;
  // A copy still running when the test ends (it failed on the way) is killed, so that no
  // window outlives its test.
  ~QvAppChild() {
    platform::ProcessHandle& process = child_.process();
    if (process && !process.Wait(std::chrono::milliseconds(0))) {
      kill(process.ProcessId(), SIGKILL);
    }
  }

  // Starts qvapp and reads its lines up to "ready: window N"; false when it ended or
  // fell silent first (the lines it wrote are in lines()).
  bool Start(std::u16string_view commandLine) {
    if (!child_.Start(commandLine, u"qvapp.exe")) return false;
    while (const std::optional<std::string> line = child_.ReadLine()) {
      lines_.push_back(*line);
      if (line->starts_with(kReady)) {
        window_ = platform::HWnd{std::stoull(line->substr(kReady.size()))};
        return true;
      }
    }
    return false;
  }

  platform::HWnd window() const { return window_; }
  pid_t ProcessId() { return child_.process().ProcessId(); }
  // Every line read so far, in order.
  const std::vector<std::string>& lines() const { return lines_; }

  // Reads lines until one equal to `line`; false when the child ended or fell silent
  // first. `before` gets the lines read before it.
  bool ReadUntil(std::string_view line, std::vector<std::string>* before = nullptr) {
    if (before != nullptr) before->clear();
    while (const std::optional<std::string> next = child_.ReadLine()) {
      lines_.push_back(*next);
      if (*next == line) return true;
      if (before != nullptr) before->push_back(*next);
    }
    return false;
  }

  // Posts the registered message `name` with both parameters to the window and reads up
  // to the line that records it: whatever the copy recorded before it had arrived first.
  // Nothing when the post fails or the line never comes.
  std::optional<std::vector<std::string>> LinesBeforeMark(std::u16string_view name,
                                                          std::uint64_t wParam,
                                                          std::int64_t lParam) {
    const std::uint32_t mark = platform::RegisterWindowMessage(name);
    if (!platform::PostMessage(window_, mark, wParam, lParam)) return std::nullopt;
    std::vector<std::string> before;
    const std::string line = "received " + platform::ToUtf8(name) + " (" + std::to_string(wParam) +
                             ", " + std::to_string(lParam) + ")";
    if (!ReadUntil(line, &before)) return std::nullopt;
    return before;
  }

  // Waits for the end and gives the exit code.
  std::optional<std::uint32_t> Finish() { return child_.Finish(); }
  platform::ProcessHandle& process() { return child_.process(); }

 private:
  static constexpr std::string_view kReady = "ready: window ";
  platform::testing::ProbeChild child_;
  std::vector<std::string> lines_;
  platform::HWnd window_ = platform::kNoWindow;
};

}  // namespace qv::qvapp::testing
