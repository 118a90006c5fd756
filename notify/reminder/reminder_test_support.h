// Test support for the reminder's end-to-end tests: the suite's programs run as real
// processes on the test's device, and waits with a guard that only ends a hang.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/audio/audio_capture.h"
#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/registry/registry.h"
#include "common/platform/windows/window_table.h"
#include "notify/reminder/reminder_dialog.h"
#include "testing/temp_device.h"

extern char** environ;

namespace qv::notify::testing {

using namespace std::chrono_literals;

// A program of the build run with its own arguments, its standard output on a pipe;
// ended with SIGTERM (then SIGKILL) when the test is done with it.
class Spawned {
 public:
  explicit Spawned(const std::vector<std::string>& args) {
    const char* binDir = std::getenv("QV_BIN_DIR");
    if (binDir == nullptr) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    const std::string program = std::string(binDir) + "/" + args[0];
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::size_t i = 1; i < args.size(); ++i)
      argv.push_back(const_cast<char*>(args[i].c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    out_ = ends[0];
  }
  ~Spawned() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGTERM);
      if (!WaitEnd(10s)) kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  bool running() const { return pid_ > 0 && !ended_; }

  // Its output up to the first `count` lines; the guard only ends a hang.
  std::vector<std::string> ReadLines(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (Lines().size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 500) <= 0) continue;
      char chunk[1024];
      const ssize_t got = read(out_, chunk, sizeof chunk);
      if (got <= 0) break;
      output_.append(chunk, static_cast<std::size_t>(got));
    }
    return Lines();
  }

  // Waits for the end; its exit status, or nothing within the guard.
  std::optional<int> Finish() {
    if (!WaitEnd(30s)) return std::nullopt;
    return status_;
  }

 private:
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(output_);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  bool WaitEnd(std::chrono::seconds guard) {
    if (ended_) return true;
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
  int status_ = -1;
  std::string output_;
};

// Polls `done` until it holds; the guard only ends a hang (the programs answer within
// a second).
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

inline platform::SystemTime At(int hour, int minute, int second = 0) {
  platform::SystemTime time;
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 17;
  time.wHour = static_cast<std::uint16_t>(hour);
  time.wMinute = static_cast<std::uint16_t>(minute);
  time.wSecond = static_cast<std::uint16_t>(second);
  return time;
}

// A device whose clock reads 2026-12-17 09:00 and whose sound goes to the capture device,
// returned at once.
class ReminderFlowTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    using namespace qv::platform;
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, kAudioDeviceValue, u"capture"), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, kAudioCapturePaceValue, u"instant"), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(SetDeviceLocalTime(At(9, 0)), ERROR_SUCCESS);
  }

  static platform::HWnd ReminderWindow() {
    return platform::FindWindow(kReminderWindowClass, std::nullopt);
  }

  std::string CaptureLog() const {
    std::ifstream in(root() / ".system/run/audio-capture.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // `qvdevice notes add` for HH:MM that day; the note file's device path it printed, or
  // nothing when it failed.
  std::string AddNote(const std::string& hhmm, const std::string& name, const std::string& text) {
    Spawned add({"qvdevice", "--device", root().string(), "notes", "add", "--at",
                 "2026-12-17 " + hhmm, "--name", name, "--text", text});
    const std::vector<std::string> out = add.ReadLines(1);
    if (add.Finish() != 0 || out.size() != 1) return {};
    return out[0];
  }
};

}  // namespace qv::notify::testing
