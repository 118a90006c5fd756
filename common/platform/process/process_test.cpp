#include "common/platform/process/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using qv::platform::testing::ProbeChild;
using namespace std::chrono_literals;

class ProcessTest : public qv::testing::DeviceTest {};

TEST_F(ProcessTest, CommandLineArrivesUnchanged) {
  const std::u16string lines[] = {
      u"",
      u"plain",
      u"  leading, doubled  and trailing blanks  ",
      u"\"quoted words\" 'single' \\back\\slash \"unbalanced",
      u"$HOME `id` ; | & > out * ?",  // no shell: nothing is expanded or redirected
      u"Grüße Привет 日本語 \U0001F600",
      u"OpenAlarmNote \\My Documents\\Note 1.pwi NoActivate",
  };
  for (const std::u16string& line : lines) {
    SCOPED_TRACE(ToUtf8(line));
    ProbeChild child;
    ASSERT_TRUE(child.Start(line)) << LastErrorText();
    EXPECT_EQ(child.ReadLine(), ToUtf8(line));
    EXPECT_EQ(child.Finish(), 0u);
  }
}

TEST_F(ProcessTest, ProgramIsFoundByDevicePathOrBareName) {
  const std::u16string names[] = {
      u"\\Program Files\\Quorvane\\qv_process_probe.exe",
      u"\\program files\\QUORVANE\\qv_process_probe.exe",
      u"\\Windows\\qv_process_probe.exe",
      u"qv_process_probe.exe",
      u"QV_Process_Probe.EXE",
      u"qv_process_probe",
  };
  for (const std::u16string& name : names) {
    SCOPED_TRACE(ToUtf8(name));
    ProbeChild child;
    ASSERT_TRUE(child.Start(u"started by name", name)) << LastErrorText();
    EXPECT_EQ(child.ReadLine(), "started by name");
    EXPECT_EQ(child.Finish(), 0u);
  }
}

TEST_F(ProcessTest, ProgramThatCannotBeStartedIsAnError) {
  struct Case {
    std::u16string application;
    std::u16string commandLine;
    ErrorCode error;
  };
  const Case cases[] = {
      {u"nosuchprogram.exe", u"", ERROR_FILE_NOT_FOUND},
      {u"\\Program Files\\Quorvane\\nosuchprogram.exe", u"", ERROR_FILE_NOT_FOUND},
      {u"\\My Documents\\qv_process_probe.exe", u"", ERROR_FILE_NOT_FOUND},
      {u"\\Windows\\Sub\\qv_process_probe.exe", u"", ERROR_FILE_NOT_FOUND},
      {u"../bin/qv_process_probe", u"", ERROR_INVALID_NAME},
      {u"..", u"", ERROR_INVALID_NAME},
      {u".exe", u"", ERROR_INVALID_NAME},
      {u"", u"", ERROR_INVALID_NAME},
      {u"qv_process_probe.exe", std::u16string(u"a\0b", 3), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.application));
    ProcessInformation info;
    info.processId = 4242;
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CreateProcess(c.application, c.commandLine, &info));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(info.process.Valid());
    EXPECT_EQ(info.processId, 4242);
  }
}

// A second thread's first registry call opens a connection of its own. The writes of the
// first thread's connection must still reach other processes after that, also when a
// process that opened the registry after it closes last (and, finding no one else, would
// remove the write-ahead log).
TEST_F(ProcessTest, AnotherThreadsConnectionLeavesThisThreadsWritesVisible) {
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Probe", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegWriteDword(key, u"Value", 1), ERROR_SUCCESS);
  std::thread([] {
    HKey other;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Probe", &other), ERROR_SUCCESS);
    EXPECT_EQ(RegReadDword(other, u"Value"), 1u);
  }).join();
  for (const std::uint32_t value : {1u, 2u, 3u}) {
    SCOPED_TRACE(value);
    if (value > 1) {
      ASSERT_EQ(RegWriteDword(key, u"Value", value), ERROR_SUCCESS);
    }
    ProbeChild child;
    ASSERT_TRUE(child.Start(u"dword Value")) << LastErrorText();
    EXPECT_EQ(child.ReadLine(), std::to_string(value));
    EXPECT_EQ(child.Finish(), 0u);
  }
}

TEST_F(ProcessTest, NoDescriptorOfTheParentReachesTheChild) {
  // Descriptors opened without close-on-exec, as a library might leave them; the registry
  // connection of the fixture's device is open as well.
  const int plain = open("/dev/null", O_RDONLY);
  int pipeEnds[2];
  ASSERT_GE(plain, 0);
  ASSERT_EQ(pipe(pipeEnds), 0);
  ProbeChild child;
  ASSERT_TRUE(child.Start(u"list")) << LastErrorText();
  EXPECT_EQ(child.ReadLine(), "list");
  EXPECT_EQ(child.ReadLine(), "0 1 2");
  EXPECT_EQ(child.Finish(), 0u);
  close(plain);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST_F(ProcessTest, WaitGivesTheExitCodeOrTimesOut) {
  ProbeChild child;
  // In this mode the probe runs until its input ends.
  ASSERT_TRUE(child.Start(u"mutex WaitTest")) << LastErrorText();
  ASSERT_EQ(child.ReadLine(), "held");
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(child.process().Wait(20ms), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
  EXPECT_EQ(child.Finish(), 0u);
  EXPECT_EQ(child.process().Wait(0ms), 0u) << "an ended program keeps its code";

  ProbeChild killed;
  ASSERT_TRUE(killed.Start(u"mutex WaitTest2")) << LastErrorText();
  ASSERT_EQ(killed.ReadLine(), "held");
  ASSERT_EQ(kill(killed.process().ProcessId(), SIGKILL), 0);
  EXPECT_EQ(killed.process().Wait(30s), 128u + SIGKILL);

  ProcessHandle none;
  EXPECT_EQ(none.Wait(0ms), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// True once `pid` is gone from the process table, i.e. reaped; false after `limit`.
// Reaping has no event to wait on, so this looks every few milliseconds.
bool ReapedWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

TEST_F(ProcessTest, ProgramLetGoOfIsReaped) {
  ProbeChild child;
  ASSERT_TRUE(child.Start(u"mutex LetGo")) << LastErrorText();
  ASSERT_EQ(child.ReadLine(), "held");
  const pid_t pid = child.process().ProcessId();
  child.process().Close();
  child.CloseInput();  // now the probe ends
  EXPECT_TRUE(ReapedWithin(pid, 30s)) << "the child stayed a zombie";
}

}  // namespace
}  // namespace qv::platform
