#include "devtools/qvdevice/notify_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/notifications/notification_test_support.h"
#include "common/platform/notifications/notifications.h"
#include "devtools/qvdevice/command_test_fixture.h"

extern char** environ;

namespace qv::devtools {
namespace {

using namespace qv::platform;
using namespace qv::platform::testing;

std::string Hex8(NotificationHandle handle) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned{ToUint(handle)});
  return text;
}

class NotifyCommandTest : public CommandTest {
 protected:
  ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  SystemTime noon_ = Local(2004, 12, 31, 12, 0);
};

TEST_F(NotifyCommandTest, ListsByTimeInBothForms) {
  EXPECT_EQ(Run({"notify", "list"}).out, "");
  const NotificationHandle late = Add(Local(2005, 1, 2, 8, 5, 59), u"OpenAlarmNote \"x\"");
  const NotificationHandle early = Add(noon_, u"OpenAlarmNote 7", u"QuorvaneNotesLauncher.exe");

  const CommandResult plain = Run({"notify", "list"});
  EXPECT_EQ(plain.status, kExitOk) << plain.err;
  EXPECT_EQ(Lines(plain.out),
            (std::vector<std::string>{
                Hex8(early) + "  2004-12-31 12:00  QuorvaneNotesLauncher.exe  OpenAlarmNote 7",
                Hex8(late) + "  2005-01-02 08:05  qv_launch_recorder.exe  OpenAlarmNote \"x\""}));

  const CommandResult json = Run({"notify", "list", "--json"});
  EXPECT_EQ(json.status, kExitOk) << json.err;
  const auto lines = Lines(json.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[0]),
            (nlohmann::json{{"handle", ToUint(early)},
                            {"time", "2004-12-31 12:00"},
                            {"program", "QuorvaneNotesLauncher.exe"},
                            {"arguments", "OpenAlarmNote 7"}}));
  EXPECT_EQ(nlohmann::json::parse(lines[1]),
            (nlohmann::json{{"handle", ToUint(late)},
                            {"time", "2005-01-02 08:05"},
                            {"program", "qv_launch_recorder.exe"},
                            {"arguments", "OpenAlarmNote \"x\""}}));
}

TEST_F(NotifyCommandTest, RunDueStartsTheDueOnesOnce) {
  ScopedClockOverride clock(UtcOf(noon_));
  Launches launches;
  Add(AddMinutes(noon_, -1), u"OpenAlarmNote a");
  Add(noon_, u"OpenAlarmNote b");
  const NotificationHandle later = Add(AddMinutes(noon_, 1), u"OpenAlarmNote c");

  const CommandResult first = Run({"notify", "run-due"});
  EXPECT_EQ(first.status, kExitOk) << first.err;
  const auto fired = Lines(first.out);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_NE(fired[0].find("2004-12-31 11:59  qv_launch_recorder.exe  OpenAlarmNote a"),
            std::string::npos)
      << fired[0];
  EXPECT_EQ(fired[0].substr(0, 6), "fired ");
  EXPECT_EQ(launches.WaitFor(2), (std::vector<std::string>{"OpenAlarmNote a", "OpenAlarmNote b"}));

  const CommandResult second = Run({"notify", "run-due"});
  EXPECT_EQ(second.status, kExitOk) << second.err;
  EXPECT_EQ(second.out, "");
  const auto left = ListNotifications().value();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].handle, later);

  // A program that cannot start is reported and its notification is gone all the same.
  Add(noon_, u"x", u"NoSuchProgram.exe");
  const CommandResult failed = Run({"notify", "run-due"});
  EXPECT_EQ(failed.status, kExitFailure);
  EXPECT_NE(failed.err.find("NoSuchProgram.exe did not start"), std::string::npos) << failed.err;
  EXPECT_EQ(ListNotifications().value().size(), 1u);
}

// The service as the unit file runs it: a separate qvdevice process, stopped by SIGTERM.
// It is given its device by --device alone.
TEST_F(NotifyCommandTest, ServiceFiresMissedAndNewOnesAndEndsOnSigterm) {
  const char* binDir = std::getenv("QV_BIN_DIR");
  ASSERT_NE(binDir, nullptr) << "QV_BIN_DIR is not set";
  Launches launches;
  SystemTime now;
  GetLocalTime(&now);
  Add(AddMinutes(now, -10), u"OpenAlarmNote missed");

  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  const std::string program = std::string(binDir) + "/qvdevice";
  const std::string device = root().string();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--device"),
                          const_cast<char*>(device.c_str()),  const_cast<char*>("notify"),
                          const_cast<char*>("service"),       nullptr};
  // Without $QV_DEVICE: the programs it starts find the device given by --device.
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string_view(*entry).substr(0, 10) != "QV_DEVICE=") env.push_back(*entry);
  }
  env.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  ASSERT_EQ(spawned, 0);

  // Reads lines until `count` have come (the guard only ends a hang).
  std::string output;
  const auto readLines = [&](std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Lines(output).size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{ends[0], POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) continue;
      char chunk[512];
      const ssize_t got = read(ends[0], chunk, sizeof chunk);
      if (got <= 0) break;
      output.append(chunk, static_cast<std::size_t>(got));
    }
    return Lines(output);
  };
  auto lines = readLines(2);
  ASSERT_GE(lines.size(), 2u) << output;
  EXPECT_EQ(lines[0], "notify service: running on " + device);
  EXPECT_NE(lines[1].find("fired "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("OpenAlarmNote missed"), std::string::npos) << lines[1];
  EXPECT_EQ(launches.WaitFor(1), std::vector<std::string>{"OpenAlarmNote missed"});

  // Written by this process while the service sleeps: the service wakes and fires it.
  Add(AddMinutes(now, -1), u"OpenAlarmNote live");
  lines = readLines(3);
  ASSERT_GE(lines.size(), 3u) << output;
  EXPECT_NE(lines[2].find("OpenAlarmNote live"), std::string::npos) << lines[2];
  EXPECT_EQ(launches.WaitFor(2),
            (std::vector<std::string>{"OpenAlarmNote live", "OpenAlarmNote missed"}));

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  lines = readLines(4);
  close(ends[0]);
  ASSERT_EQ(lines.size(), 4u) << output;
  EXPECT_EQ(lines[3].substr(0, 30), "notify service: stopped after ") << lines[3];
  EXPECT_EQ(ListNotifications().value(), std::vector<NotificationInfo>{});
}

}  // namespace
}  // namespace qv::devtools
