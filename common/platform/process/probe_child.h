// Test support: the probe program (process_probe.cpp) run as a child with pipes to its
// standard input and output. Found in $QV_BIN_DIR, which ctest sets.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/process/process.h"

namespace qv::platform::testing {

inline constexpr char16_t kProbeProgram[] = u"qv_process_probe.exe";

class ProbeChild {
 public:
  ProbeChild() = default;
  ProbeChild(const ProbeChild&) = delete;
  ProbeChild& operator=(const ProbeChild&) = delete;
  ~ProbeChild() {
    CloseInput();
    if (fromChild_ >= 0) close(fromChild_);
    if (info_.process) info_.process.Wait(std::chrono::seconds(30));
  }

  // Starts the probe; false, with the last error of CreateProcess, when it cannot.
  bool Start(std::u16string_view commandLine, std::u16string_view program = kProbeProgram) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    StartupInfo startup;
    startup.stdInput = in[0];
    startup.stdOutput = out[1];
    const bool started = CreateProcess(program, commandLine, &info_, &startup);
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    return started;
  }

  // The next line the child wrote, without its newline; nothing when it wrote none within
  // `timeout` or ended first.
  std::optional<std::string> ReadLine(
      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fromChild_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t got = read(fromChild_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  bool Send(char byte) { return toChild_ >= 0 && write(toChild_, &byte, 1) == 1; }
  void CloseInput() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
  }
  // Closes the child's input and waits for its exit code.
  std::optional<std::uint32_t> Finish() {
    CloseInput();
    return info_.process.Wait(std::chrono::seconds(30));
  }
  ProcessHandle& process() { return info_.process; }

 private:
  ProcessInformation info_;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string buffer_;
};

}  // namespace qv::platform::testing
