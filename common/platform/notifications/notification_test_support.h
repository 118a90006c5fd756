// Helpers of the notification tests: local times, a pinned clock at a local time, and the
// starts of the recording program (qv_launch_recorder), which writes each command line it
// was started with to "\My Documents\Launched\<process id>.txt".
//
// Threading: used by the test's main thread only.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/notifications/notifications.h"
#include "common/platform/time.h"

namespace qv::platform::testing {

inline constexpr std::u16string_view kRecorder = u"qv_launch_recorder.exe";

inline SystemTime Local(int year, int month, int day, int hour, int minute, int second = 0) {
  SystemTime t;
  t.wYear = static_cast<std::uint16_t>(year);
  t.wMonth = static_cast<std::uint16_t>(month);
  t.wDay = static_cast<std::uint16_t>(day);
  t.wHour = static_cast<std::uint16_t>(hour);
  t.wMinute = static_cast<std::uint16_t>(minute);
  t.wSecond = static_cast<std::uint16_t>(second);
  return t;
}

// `t` as the table gives it back: with its day of week.
inline SystemTime WithDayOfWeek(SystemTime t) {
  FileTime f;
  EXPECT_TRUE(SystemTimeToFileTime(t, &f));
  EXPECT_TRUE(FileTimeToSystemTime(f, &t));
  return t;
}

// The UTC file time at which the device's local clock reads `local`.
inline FileTime UtcOf(const SystemTime& local) {
  FileTime localFileTime;
  FileTime utc;
  EXPECT_TRUE(SystemTimeToFileTime(local, &localFileTime));
  EXPECT_TRUE(LocalFileTimeToFileTime(localFileTime, &utc));
  return utc;
}

inline SystemTime AddMinutes(SystemTime t, std::int64_t minutes) {
  FileTime f;
  EXPECT_TRUE(SystemTimeToFileTime(t, &f));
  f.value += static_cast<std::uint64_t>(minutes * static_cast<std::int64_t>(kFileTimePerMinute));
  SystemTime out;
  EXPECT_TRUE(FileTimeToSystemTime(f, &out));
  return out;
}

inline NotificationHandle Set(NotificationHandle handle, const SystemTime& at,
                              std::u16string program, std::u16string arguments) {
  CeNotificationTrigger trigger;
  trigger.dwType = CNT_TIME;
  trigger.lpszApplication = std::move(program);
  trigger.lpszArguments = std::move(arguments);
  trigger.stStartTime = at;
  return CeSetUserNotificationEx(handle, &trigger);
}

inline NotificationHandle Add(const SystemTime& at, std::u16string arguments,
                              std::u16string program = std::u16string(kRecorder)) {
  return Set(kNoNotification, at, std::move(program), std::move(arguments));
}

// The command lines the recorder was started with, sorted. Watches its folder from the
// moment it is made, so that WaitFor misses no start.
class Launches {
 public:
  Launches() {
    folder_ = DeviceToHostPath(u"\\My Documents\\Launched").value_or("");
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, folder_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~Launches() {
    if (fd_ >= 0) close(fd_);
  }
  Launches(const Launches&) = delete;
  Launches& operator=(const Launches&) = delete;

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().extension() != ".txt") continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      lines.push_back(text.str());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Waits until at least `count` starts are recorded; the time-out only guards against a
  // hang.
  std::vector<std::string> WaitFor(std::size_t count,
                                   std::chrono::seconds guard = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
      auto lines = Lines();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (lines.size() >= count || left.count() <= 0) return lines;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
        char buffer[4096];
        while (read(fd_, buffer, sizeof buffer) > 0) {
        }
      }
    }
  }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
};

}  // namespace qv::platform::testing
