#include "launcher/launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/process/process.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/windows/window_table.h"
#include "testing/temp_device.h"

namespace qv::launcher {
namespace {

namespace fs = std::filesystem;
using namespace qv::platform;

constexpr char16_t kSuite[] = u"Software\\Halvorsk, Inc.\\Quorvane";
constexpr char16_t kRecorder[] = u"\\Program Files\\Quorvane\\qv_launch_recorder.exe";
constexpr char16_t kAlarmCommand[] = u"OpenAlarmNote \\My Documents\\x.pwi";

// A recorder under a name that makes "\Windows\NAME.exe" exactly `length` characters.
std::string LongRecorderName(std::size_t length) {
  return "qv_launch_recorder_" + std::string(length - 13 - 19, 'x');
}
std::u16string LongRecorderPath(std::size_t length) {
  return u"\\Windows\\" + ToUtf16(LongRecorderName(length)) + u".exe";
}

struct LauncherRun {
  std::optional<std::uint32_t> exitCode;
  // The launcher and every program it started have ended: all let go of its output.
  bool allEnded = false;
};

// Runs the launcher with the programs' folder of the fixture: the launcher itself, the
// recorder and, for the long names, links to the recorder.
class LauncherTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    const char* bin = std::getenv("QV_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "QV_BIN_DIR names the built programs (ctest sets it)";
    built_ = bin;
    programs_ = root() / "host-programs";
    fs::create_directories(programs_);
    AddProgram("QuorvaneNotesLauncher", "QuorvaneNotesLauncher");
    AddProgram("qv_launch_recorder", "qv_launch_recorder");
    AddProgram("qv_launch_recorder", LongRecorderName(129));
    AddProgram("qv_launch_recorder", LongRecorderName(130));
    setenv("QV_BIN_DIR", programs_.c_str(), 1);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuite, &suite_), ERROR_SUCCESS);
  }
  void TearDown() override {
    if (!built_.empty()) setenv("QV_BIN_DIR", built_.c_str(), 1);
    DeviceTest::TearDown();
  }

  void AddProgram(const std::string& built, const std::string& name) {
    fs::create_symlink(built_ / built, programs_ / name);
  }

  void SetAppLocation(std::u16string_view text, bool terminated = true,
                      std::uint32_t type = REG_SZ) {
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
      bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    ASSERT_EQ(RegSetValueEx(suite_, u"AppLocation", type, bytes.data(),
                            static_cast<std::uint32_t>(bytes.size())),
              ERROR_SUCCESS);
  }

  WindowEntryHandle EnterMainAppWindow() {
    return AddTopLevelWindow(u"Quorvane App", u"Quorvane", "/nowhere");
  }

  // Starts the real launcher program with its output on a pipe and reads the pipe to its
  // end: the started programs inherit that output, so the end comes only when every one
  // of them has ended too.
  LauncherRun Launch(std::u16string_view commandLine) {
    LauncherRun run;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return run;
    StartupInfo startup;
    startup.stdOutput = ends[1];
    ProcessInformation info;
    const bool started = CreateProcess(u"QuorvaneNotesLauncher.exe", commandLine, &info, &startup);
    close(ends[1]);
    EXPECT_TRUE(started) << LastErrorText();
    if (started) {
      run.allEnded = ReadToEnd(ends[0], std::chrono::seconds(30));
      run.exitCode = info.process.Wait(std::chrono::seconds(30));
    }
    close(ends[0]);
    return run;
  }

  static bool ReadToEnd(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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

  // The command lines the recorder was started with, one per start.
  std::vector<std::string> Recorded() const {
    std::vector<std::string> lines;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(HostPath("My Documents/Launched"), ec)) {
      if (entry.path().extension() != ".txt") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      lines.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return lines;
  }

  fs::path built_;
  fs::path programs_;
  HKey suite_;
};

TEST_F(LauncherTest, HandsTheCommandLineOnWithNoActivate) {
  const std::u16string longLine =
      u"OpenAlarmNote \\My Documents\\" + std::u16string(368, u'n') + u".pwi";
  ASSERT_EQ(longLine.size(), 400u);
  struct Case {
    std::u16string appLocation;
    bool terminated;
    std::u16string commandLine;
    std::string received;
  };
  const Case cases[] = {
      {kRecorder, true, kAlarmCommand, "OpenAlarmNote \\My Documents\\x.pwi NoActivate"},
      // The blank before NoActivate is kept even with nothing in front of it.
      {kRecorder, true, u"", " NoActivate"},
      // Longer than 359 characters: handed on whole, not cut.
      {kRecorder, true, longLine, ToUtf8(longLine) + " NoActivate"},
      {u"qv_launch_recorder.exe", true, kAlarmCommand,
       "OpenAlarmNote \\My Documents\\x.pwi NoActivate"},
      // 129 characters is the longest program path that fits, with or without terminator.
      {LongRecorderPath(129), true, u"x", "x NoActivate"},
      {LongRecorderPath(129), false, u"x", "x NoActivate"},
  };
  WindowEntryHandle window = EnterMainAppWindow();
  ASSERT_TRUE(window) << LastErrorText();
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.appLocation) + " <- " + ToUtf8(c.commandLine));
    fs::remove_all(HostPath("My Documents/Launched"));
    SetAppLocation(c.appLocation, c.terminated);
    const LauncherRun run = Launch(c.commandLine);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_TRUE(run.allEnded);
    EXPECT_EQ(Recorded(), std::vector<std::string>{c.received});
  }
}

TEST_F(LauncherTest, StartsNothingWithoutWindowOrProgram) {
  struct Case {
    const char* name;
    bool window;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no main application window", false, [] {}},
      {"AppLocation missing", true,
       [this] { ASSERT_EQ(RegDeleteValue(suite_, u"AppLocation"), ERROR_SUCCESS); }},
      {"AppLocation empty", true, [this] { SetAppLocation(u""); }},
      {"AppLocation not REG_SZ", true, [this] { SetAppLocation(kRecorder, true, REG_BINARY); }},
      {"AppLocation of 130 characters", true, [this] { SetAppLocation(LongRecorderPath(130)); }},
      {"AppLocation of 130 characters without terminator", true,
       [this] { SetAppLocation(LongRecorderPath(130), false); }},
      {"no suite key", true,
       [] { ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, kSuite), ERROR_SUCCESS); }},
  };
  // Found by class alone: a window of another class with the main application's title
  // never counts.
  WindowEntryHandle other = AddTopLevelWindow(u"Quorvane Find App", u"Quorvane App", "/x");
  ASSERT_TRUE(other) << LastErrorText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(HostPath("My Documents/Launched"));
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSuite, &suite_), ERROR_SUCCESS);
    SetAppLocation(kRecorder);
    c.arrange();
    WindowEntryHandle window;
    if (c.window) window = EnterMainAppWindow();
    const LauncherRun run = Launch(kAlarmCommand);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_TRUE(run.allEnded);
    EXPECT_EQ(Recorded(), std::vector<std::string>{});
  }
  // The 130-character path names a program that does start: only its length stopped it.
  ProcessInformation info;
  ASSERT_TRUE(CreateProcess(LongRecorderPath(130), u"direct", &info)) << LastErrorText();
  EXPECT_EQ(info.process.Wait(std::chrono::seconds(30)), 0u);
  EXPECT_EQ(Recorded(), std::vector<std::string>{"direct"});
}

}  // namespace
}  // namespace qv::launcher
