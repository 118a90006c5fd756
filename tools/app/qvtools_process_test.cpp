// qvtools as a real process on a temporary device: the command from a shell, and the
// dialog offscreen with the main application stand-in beside it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/registry/registry.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "launcher/main_app.h"
#include "standins/qvapp/qvapp_child.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"
#include "tools/app/tools_actions.h"
#include "tools/app/tools_program.h"

namespace qv::tools {
namespace {

using namespace qv::platform;
namespace fs = std::filesystem;

// The status stays -1 when the shell could not be started or did not exit normally.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs qvtools from a shell with `args`, each quoted, and collects what it printed.
Ran RunQvtools(const std::vector<std::string>& args, const fs::path& scratch) {
  // Single quotes keep the backslashes of device paths literal. An argument must not contain a
  // single quote itself, as that would end the quoting.
  std::string command = "'" + std::string(std::getenv("QV_BIN_DIR")) + "/qvtools'";
  for (const std::string& arg : args)
    command += " '" + arg + "'";
  // popen gives a pipe for standard output only, so standard error goes to a file, which keeps the
  // two apart. The tests pass the device root as scratch, so the file disappears with the device.
  const fs::path errFile = scratch / "qvtools.err";
  command += " 2>'" + errFile.string() + "'";
  Ran ran;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 512> chunk;
    // Read to the end before pclose, so that the program cannot block on a full pipe while this
    // process waits for it.
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr)
      ran.out += chunk.data();
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Opened only after pclose has waited for the shell, when the error text is complete.
  if (FILE* err = std::fopen(errFile.c_str(), "r")) {
    std::array<char, 512> chunk;
    while (std::fgets(chunk.data(), chunk.size(), err) != nullptr)
      ran.err += chunk.data();
    std::fclose(err);
  }
  return ran;
}

// Polls every 20 ms, for up to 30 seconds, until a window of the class exists or, with `present`
// false, until none does. Success when waiting for absence is therefore kNoWindow, while a
// time-out returns the window that is still there.
HWnd WaitForWindow(std::u16string_view className, bool present) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const HWnd window = FindWindow(className, std::nullopt);
    if ((window != kNoWindow) == present) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return present ? kNoWindow : FindWindow(className, std::nullopt);
}

class QvtoolsProcessTest : public qv::testing::DeviceTest {
 protected:
  // Constructed before SetUp() and destroyed after TearDown(), so every program a test starts
  // inherits it.
  qv::testing::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
};

// The backup folder is given as a host path and the archives to restore as device paths, so both
// forms are exercised. The steps build on each other: the restores read the archives that the
// backup wrote.
TEST_F(QvtoolsProcessTest, TheCommandBacksUpRestoresAndResetsTheDevice) {
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\Backups"));
  const Ran backup = RunQvtools(
      {"--backup", HostPath("My Documents/Backups").string(), "--items", "settings,colors"},
      root());
  EXPECT_EQ(backup.status, 0) << backup.err;
  // Colors comes first although the items were asked for as settings,colors.
  EXPECT_EQ(backup.out, "Backup results:\n\nColors:  Success\nSettings:  Success\n\n");
  EXPECT_TRUE(FileExists(u"\\My Documents\\Backups\\QuorvaneSettings.qvs"));
  EXPECT_TRUE(FileExists(u"\\My Documents\\Backups\\QuorvaneColors.qvc"));

  const Ran restore = RunQvtools(
      {"--restore", "\\My Documents\\Backups\\QuorvaneSettings.qvs", "--item", "settings"}, root());
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(restore.out, "Quorvane settings restored.\n");

  // The colours archive is not a settings archive.
  const Ran wrongKind = RunQvtools(
      {"--restore", "\\My Documents\\Backups\\QuorvaneColors.qvc", "--item", "settings"}, root());
  EXPECT_EQ(wrongKind.status, 1);
  // Standard output carries just the general failure; the reason is expected on standard error.
  EXPECT_EQ(wrongKind.out, "Error.  Unable to restore settings.\n");
  EXPECT_NE(wrongKind.err.find("not a Quorvane settings archive"), std::string::npos)
      << wrongKind.err;

  const Ran reset = RunQvtools({"--reset", "colors", "--yes"}, root());
  EXPECT_EQ(reset.status, 0) << reset.err;
  HKey suite;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, launcher::kSuiteKey, &suite), ERROR_SUCCESS);
  // The child process wrote this value, and it is visible here because both use the same device
  // registry.
  EXPECT_EQ(RegReadDword(suite, u"ResetColors"), 1u);
  RegCloseKey(suite);
}

TEST_F(QvtoolsProcessTest, ABackupIntoAMissingFolderFailsWithOne) {
  const Ran ran =
      RunQvtools({"--backup", "\\My Documents\\Nowhere", "--items", "settings"}, root());
  // A failed item shows both in the printed results and in the exit status.
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "Backup results:\n\nSettings: Error in backup\n\n");
}

TEST_F(QvtoolsProcessTest, WithoutADeviceTheCommandSaysWhereItLooked) {
  // Only the variable changes; the fixture's folder still exists and can take the error file. The
  // old value returns at the end of the test body, before the fixture removes its device.
  qv::testing::ScopedEnv elsewhere("QV_DEVICE", (root() / "no-such-device").string());
  const Ran ran = RunQvtools({"--reset", "colors", "--yes"}, root());
  EXPECT_EQ(ran.status, 1);
  EXPECT_NE(ran.err.find("no-such-device"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("qvdevice init"), std::string::npos) << ran.err;
}

// The order matters. The main application must be running before the first copy opens, or there
// would be nothing to close, and the first copy must still be running when the second starts.
TEST_F(QvtoolsProcessTest, TheDialogClosesTheMainApplicationRunsOnceAndEndsOnWmClose) {
  qvapp::testing::QvAppChild app;
  ASSERT_TRUE(app.Start(u"")) << LastErrorText();

  platform::testing::ProbeChild first;
  ASSERT_TRUE(first.Start(u"", u"qvtools.exe")) << LastErrorText();
  const HWnd window = WaitForWindow(kToolsWindowClass, true);
  ASSERT_NE(window, kNoWindow) << "qvtools shows no main window";
  const std::optional<WindowEntry> entry = GetWindowEntry(window);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->title, u"Quorvane Toolbox");
  // Opening the dialog asked the main application to close.
  EXPECT_EQ(app.Finish(), 0u);
  // Waits for absence, so kNoWindow is the success value here.
  EXPECT_EQ(WaitForWindow(launcher::kMainAppWindowClass, false), kNoWindow);

  platform::testing::ProbeChild second;
  ASSERT_TRUE(second.Start(u"", u"qvtools.exe"));
  // The second copy finds the first one's window by class and title, brings it forward and returns
  // 0 without opening a dialog.
  EXPECT_EQ(second.Finish(), 0u);
  EXPECT_EQ(FindWindow(kToolsWindowClass, std::nullopt), window) << "still the first copy";

  // Posting does not wait for the window to react, so Finish() must confirm the end before the
  // stored values are read.
  ASSERT_TRUE(PostMessage(window, WM_CLOSE, 0, 0)) << LastErrorText();
  EXPECT_EQ(first.Finish(), 0u);
  // Closing stored the (empty) folder field.
  EXPECT_EQ(ReadLastFolder(), u"");
  HKey tools;
  // An empty folder text says little by itself, so the key must exist as well.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kToolsKey, &tools), ERROR_SUCCESS);
}

}  // namespace
}  // namespace qv::tools
