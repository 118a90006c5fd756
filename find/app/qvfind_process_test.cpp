// qvfind as a real process on a temporary device, offscreen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "find/app/find_window.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using namespace qv::platform;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing log fails in the searches made
// on it.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Looks in the window table every 20 ms, because the child process starts at its own pace; after
// 30 seconds it gives up and returns kNoWindow.
HWnd WaitForFindWindow() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const HWnd window = FindWindow(kFindWindowClass, std::nullopt);
    if (window != kNoWindow) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return kNoWindow;
}

class QvFindProcessTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Set here and not in the member's initialiser, since the path needs the device folder that
    // the base SetUp prepares.
    log_.emplace("QV_EDITOR_LOG", EditorLog().string());
  }
  fs::path EditorLog() const { return root() / "editor.log"; }

  qv::testing::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
  std::optional<qv::testing::ScopedEnv> log_;
};

TEST_F(QvFindProcessTest, ASecondStartLeavesTheFirstRunningAndEndsWithZero) {
  platform::testing::ProbeChild first;
  ASSERT_TRUE(first.Start(u"Contacts Tasks", u"qvfind.exe")) << LastErrorText();
  // The second start has to wait for this window: a start that finds the mutex held but no window
  // runs on as a first copy and would not end by itself.
  const HWnd window = WaitForFindWindow();
  ASSERT_NE(window, kNoWindow) << "qvfind shows no main window";

  platform::testing::ProbeChild second;
  ASSERT_TRUE(second.Start(u"AlarmNotes", u"qvfind.exe"));
  EXPECT_EQ(second.Finish(), 0u);
  EXPECT_EQ(FindWindow(kFindWindowClass, std::nullopt), window) << "still the first copy";

  // WM_CLOSE from outside ends it with 0, releasing the editor on the way.
  ASSERT_TRUE(PostMessage(window, WM_CLOSE, 0, 0)) << LastErrorText();
  EXPECT_EQ(first.Finish(), 0u);
  // Read only after the first process has ended, so the lines of its teardown are in the file.
  const std::string log = ReadAll(EditorLog());
  const std::size_t dialer = log.find("QuorvaneDialer_Initialize");
  const std::size_t initialize = log.find("QuorvaneEditor_Initialize");
  const std::size_t destroy = log.find("QuorvaneEditor_Destroy");
  // A missing name gives npos, the largest size_t, so without these checks "initialize before
  // destroy" would hold even if destroy was never logged.
  ASSERT_NE(dialer, std::string::npos) << log;
  ASSERT_NE(initialize, std::string::npos) << log;
  ASSERT_NE(destroy, std::string::npos) << log;
  EXPECT_LT(dialer, initialize) << "the dialer first, then the editor";
  EXPECT_LT(initialize, destroy);
  // Searching from one past the first match skips that match and finds only a repeated call, from
  // either process.
  EXPECT_EQ(log.find("QuorvaneEditor_Initialize", initialize + 1), std::string::npos)
      << "the second start initialised nothing";
}

TEST_F(QvFindProcessTest, WithoutTheResourceLibraryItSaysSoAndEndsWithZero) {
  // A copy of the program alone in a folder: its resource library is not beside it.
  const char* bin = std::getenv("QV_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const fs::path alone = root() / "alone";
  fs::create_directories(alone);
  fs::copy_file(fs::path(bin) / "qvfind", alone / "qvfind");
  const fs::path errors = root() / "errors.txt";
  // QV_BIN_DIR would point it back at the build's folder.
  const std::string command =
      "env -u QV_BIN_DIR " + (alone / "qvfind").string() + " 2>" + errors.string() + " >/dev/null";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit with 1 comes back as
  // 256, so it is unpacked before comparing.
  ASSERT_TRUE(WIFEXITED(status));
  // A missing resource library ends with 0, unlike a missing device, which ends with 1.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(ReadAll(errors).find(
                "Error: Unable to load Quorvane resource DLL.\n\nPlease re-install Quorvane."),
            std::string::npos)
      << ReadAll(errors);
  // The library is checked before the program object is made, so no main window may have been
  // entered in the table.
  EXPECT_EQ(FindWindow(kFindWindowClass, std::nullopt), kNoWindow);
}

TEST_F(QvFindProcessTest, WithoutADeviceItSaysWhereItLookedAndEndsWithOne) {
  const fs::path missing = root() / "no-such-device";
  const fs::path errors = root() / "errors.txt";
  // The assignment in front of the path holds for this one command, so the test process keeps its
  // own temporary device.
  const std::string command = "QV_DEVICE=" + missing.string() + " " +
                              (fs::path(std::getenv("QV_BIN_DIR")) / "qvfind").string() + " 2>" +
                              errors.string() + " >/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The message must name the very folder that was tried, which shows that QV_DEVICE was followed.
  EXPECT_NE(ReadAll(errors).find("There is no Quorvane device at " + missing.string()),
            std::string::npos)
      << ReadAll(errors);
  EXPECT_FALSE(fs::exists(missing)) << "nothing made on the way";
}

}  // namespace
}  // namespace qv::find
