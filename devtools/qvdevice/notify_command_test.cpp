/*
 * Tests the notify commands at two levels: "list" and "run-due" run inside the test process
 * through the fixture, while "service" runs as a process of its own that is watched through its
 * output. Notifications are put on the device directly with Add, and the programs they start are a
 * recorder whose arguments Launches collects. So a firing is checked from three sides: the printed
 * line, the recorded launch and the notification's absence from the list afterwards.
 */
#include "devtools/qvdevice/notify_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/notifications/notification_test_support.h"
#include "common/platform/notifications/notifications.h"
#include "devtools/qvdevice/command_test_fixture.h"
#include "testing/spawned_program.h"

namespace qv::devtools {
namespace {

using namespace qv::platform;
using namespace qv::platform::testing;

// Formats the handle without NotificationHandleText, so a change in that function's form shows up
// as a failing test.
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

// The later notification is added first, so the expected order can come from the times and not
// from the order of adding.
TEST_F(NotifyCommandTest, ListsByTimeInBothForms) {
  EXPECT_EQ(Run({"notify", "list"}).out, "");
  // The seconds are cut off, not rounded: 08:05:59 is listed as 08:05. The quotes in the arguments
  // show that the plain form prints them as they are.
  const NotificationHandle late = Add(Local(2005, 1, 2, 8, 5, 59), u"OpenAlarmNote \"x\"");
  // The third argument names the program; without it the expected lines show
  // qv_launch_recorder.exe.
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
  // The line is parsed before it is compared, so the order of the keys and the way characters are
  // escaped do not matter.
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

// With the clock at noon, the times 11:59, 12:00 and 12:01 test the limit: the current minute is
// due, the next is not.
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
  // The started programs run on their own after the command has returned, so the test waits for
  // their records.
  EXPECT_EQ(launches.WaitFor(2), (std::vector<std::string>{"OpenAlarmNote a", "OpenAlarmNote b"}));

  // The first run removed what it fired, so a second run at the same time finds nothing and still
  // succeeds.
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
  // The one left is the notification for 12:01; the failed one is not kept for another try.
  EXPECT_EQ(ListNotifications().value().size(), 1u);
}

// The service as the unit file runs it: a separate qvdevice process, stopped by SIGTERM.
// It is given its device by --device alone.
TEST_F(NotifyCommandTest, ServiceFiresMissedAndNewOnesAndEndsOnSigterm) {
  ASSERT_NE(std::getenv("QV_BIN_DIR"), nullptr) << "QV_BIN_DIR is not set";
  Launches launches;
  SystemTime now;
  // The times are taken relative to the device's current time, since the service is another
  // process and runs by the clock it finds.
  GetLocalTime(&now);
  Add(AddMinutes(now, -10), u"OpenAlarmNote missed");

  // Without $QV_DEVICE: the programs it starts find the device given by --device.
  const std::string device = root().string();
  qv::testing::Spawned service({"qvdevice", "--device", device, "notify", "service"},
                               {"QV_DEVICE"});
  ASSERT_TRUE(service.started());
  // The count is the total since the service started, not the number of new lines, hence 2, 3 and
  // 4 below.
  const auto readLines = [&service](std::size_t count) { return service.ReadLines(count); };
  const std::string& output = service.output();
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
  // "live" stands first although it was fired second: this list is not in the order of launching.
  EXPECT_EQ(launches.WaitFor(2),
            (std::vector<std::string>{"OpenAlarmNote live", "OpenAlarmNote missed"}));

  // The service handles the signal and returns normally, so its exit status is 0 and not a death
  // by signal.
  EXPECT_EQ(service.Stop(), 0);
  lines = readLines(4);
  ASSERT_EQ(lines.size(), 4u) << output;
  // The first 30 characters are the fixed part; the count of wake-ups after them may differ from
  // run to run.
  EXPECT_EQ(lines[3].substr(0, 30), "notify service: stopped after ") << lines[3];
  EXPECT_EQ(ListNotifications().value(), std::vector<NotificationInfo>{});
}

}  // namespace
}  // namespace qv::devtools
