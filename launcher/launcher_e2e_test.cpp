// The launcher end to end: the real QuorvaneNotesLauncher and the stand-in main
// application qvapp as separate processes on a temporary device, offscreen.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/process/process.h"
#include "common/platform/registry/registry.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/atoms.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "launcher/main_app.h"
#include "standins/qvapp/qvapp_child.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::launcher {
namespace {

using namespace qv::platform;
using qv::qvapp::testing::QvAppChild;

class LauncherEndToEnd : public qv::testing::DeviceTest {
 protected:
  // Runs the launcher with its output on a pipe and reads the pipe to its end: whatever
  // it started inherits that output, so the end comes only once every program it started
  // has ended too. False when that did not happen.
  static bool LaunchAndAllEnd(std::u16string_view commandLine) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    StartupInfo startup;
    startup.stdOutput = ends[1];
    ProcessInformation info;
    const bool started = CreateProcess(u"QuorvaneNotesLauncher.exe", commandLine, &info, &startup);
    close(ends[1]);
    EXPECT_TRUE(started) << LastErrorText();
    bool allEnded = false;
    if (started) {
      allEnded = ReadToEnd(ends[0]);
      EXPECT_EQ(info.process.Wait(std::chrono::seconds(30)), 0u);
    }
    close(ends[0]);
    return allEnded;
  }

  static bool ReadToEnd(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got == 0) return true;
      if (got < 0) return false;
    }
  }

  // Whatever the running copy recorded before a mark posted now, it had received first.
  static std::vector<std::string> LinesBeforeMark(QvAppChild& app) {
    auto before = app.LinesBeforeMark(kAlarmNoteInfoChangeMessage, 5, 6);
    EXPECT_TRUE(before) << LastErrorText();
    return before.value_or(std::vector<std::string>{});
  }

  qv::testing::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(LauncherEndToEnd, TheRunningMainApplicationGetsTheAlarmWithoutComingToTheFront) {
  QvAppChild app;
  ASSERT_TRUE(app.Start(u"")) << LastErrorText();
  // The device is as the installer leaves it: AppLocation names qvapp.
  ASSERT_TRUE(LaunchAndAllEnd(u"OpenAlarmNote \\My Documents\\x.pwi"));
  EXPECT_EQ(LinesBeforeMark(app), (std::vector<std::string>{
                                      "handed over: OpenAlarmNote \\My Documents\\x.pwi NoActivate",
                                      "reminder not started: no note file \\My Documents\\x.pwi",
                                      "stays behind: NoActivate",
                                  }));
  EXPECT_EQ(FindWindow(kMainAppWindowClass, std::nullopt), app.window());
}

TEST_F(LauncherEndToEnd, NothingStartsWithoutTheMainApplication) {
  // A qvapp started now would become the running copy and never end.
  EXPECT_TRUE(LaunchAndAllEnd(u"OpenAlarmNote \\My Documents\\x.pwi"));
  const HWnd stray = FindWindow(kMainAppWindowClass, std::nullopt);
  EXPECT_EQ(stray, kNoWindow);
  if (stray != kNoWindow) PostMessage(stray, WM_CLOSE, 0, 0);  // leave no copy running
}

TEST_F(LauncherEndToEnd, NothingStartsWithoutAppLocation) {
  QvAppChild app;
  ASSERT_TRUE(app.Start(u""));
  HKey suite;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &suite), ERROR_SUCCESS);
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"missing", [&] { ASSERT_EQ(RegDeleteValue(suite, kAppLocationValue), ERROR_SUCCESS); }},
      {"empty", [&] { ASSERT_EQ(RegWriteString(suite, kAppLocationValue, u""), ERROR_SUCCESS); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ASSERT_TRUE(LaunchAndAllEnd(u"OpenAlarmNote \\My Documents\\x.pwi"));
    EXPECT_EQ(LinesBeforeMark(app), std::vector<std::string>{});
  }
  RegCloseKey(suite);
}

}  // namespace
}  // namespace qv::launcher
