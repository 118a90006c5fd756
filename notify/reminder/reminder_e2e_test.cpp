// The alarm of a note from end to end, with every program a real process on a temporary
// device: `qvdevice notes add` makes the note, `qvdevice notify service` fires it when the
// device clock passes its time, the launcher hands it to the running qvapp, qvapp starts
// qvnotify, which shows it (offscreen) and plays its sound on the capture device; a
// snooze posted to the window moves and re-arms the note, and it rings again.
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
#include "common/platform/message_box.h"
#include "common/platform/notifications/notifications.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "find/app/find_window.h"
#include "notify/reminder/reminder_dialog.h"
#include "notify/store/note_files.h"
#include "resources/notify/notify_resources.h"
#include "standins/qvapp/qvapp_child.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

extern char** environ;

namespace qv::notify {
namespace {

using namespace qv::platform;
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
bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

SystemTime At(int hour, int minute, int second = 0) {
  SystemTime time;
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 17;
  time.wHour = static_cast<std::uint16_t>(hour);
  time.wMinute = static_cast<std::uint16_t>(minute);
  time.wSecond = static_cast<std::uint16_t>(second);
  return time;
}

class ReminderEndToEndTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, kAudioDeviceValue, u"capture"), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, kAudioCapturePaceValue, u"instant"), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(SetDeviceLocalTime(At(9, 0)), ERROR_SUCCESS);
  }

  static HWnd ReminderWindow() { return FindWindow(kReminderWindowClass, std::nullopt); }

  std::string CaptureLog() const {
    std::ifstream in(root() / ".system/run/audio-capture.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  qv::testing::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(ReminderEndToEndTest, ANoteRingsIsSnoozedAndRingsAgain) {
  const std::string device = root().string();
  std::string notePath;
  {
    Spawned add({"qvdevice", "--device", device, "notes", "add", "--at", "2026-12-17 09:01",
                 "--name", "Dentist", "--text", "Call the dentist"});
    const std::vector<std::string> out = add.ReadLines(1);
    ASSERT_EQ(add.Finish(), 0);
    ASSERT_EQ(out.size(), 1u);
    notePath = out[0];
  }
  EXPECT_TRUE(notePath.starts_with("\\My Documents\\QuorvaneAlarmNotes\\202612170901]"))
      << notePath;
  EXPECT_TRUE(notePath.ends_with("]Dentist.pwi")) << notePath;

  qvapp::testing::QvAppChild app;
  ASSERT_TRUE(app.Start(u""));
  Spawned service({"qvdevice", "--device", device, "notify", "service"});
  ASSERT_EQ(service.ReadLines(1).size(), 1u);

  // The clock passes the note's time: the service wakes, and the chain ends in a window.
  ASSERT_EQ(SetDeviceLocalTime(At(9, 1, 20)), ERROR_SUCCESS);
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() != kNoWindow; }));
  std::vector<std::string> before;
  ASSERT_TRUE(app.ReadUntil("stays behind: NoActivate", &before));
  EXPECT_EQ(before, (std::vector<std::string>{
                        "handed over: OpenAlarmNote " + notePath + " NoActivate",
                        "started the reminder: ViewAlarmNote " + notePath,
                    }));
  // The sound streams: the chime is longer than three chunks.
  ASSERT_TRUE(WaitUntil([this] { return CaptureLog().find("done buffer=3") != std::string::npos; }))
      << CaptureLog();
  const std::string log = CaptureLog();
  EXPECT_NE(log.find("1 open channels=1 rate=22050 bits=16"), std::string::npos) << log;
  EXPECT_NE(log.find("1 write buffer=1 bytes=4096"), std::string::npos) << log;
  EXPECT_TRUE(ListNotifications().value().empty());  // fired, so gone

  // "Snooze" > "10 minutes", chosen by a command posted to the window.
  const HWnd window = ReminderWindow();
  ASSERT_TRUE(PostMessage(window, WM_COMMAND, 42027, 0));
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() == kNoWindow; }));
  std::vector<std::string> told;
  ASSERT_TRUE(app.ReadUntil("received QuorvaneAlarmNoteInfoChange (0, 0)", &told));
  EXPECT_TRUE(told.empty());
  EXPECT_NE(CaptureLog().find("1 pause"), std::string::npos);

  const std::vector<NotificationInfo> pending = ListNotifications().value();
  ASSERT_EQ(pending.size(), 1u);
  const std::optional<NoteFileInfo> moved = ParseNotePath(pending[0].arguments);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->name, u"Dentist");
  EXPECT_EQ(moved->time.wHour, 9);
  EXPECT_EQ(moved->time.wMinute, 11);
  EXPECT_EQ(moved->handle, pending[0].handle);
  const std::u16string movedPath = BuildNotePath(u"Dentist", moved->time, moved->handle).value();
  EXPECT_EQ(pending[0].arguments, u"OpenAlarmNote " + movedPath);
  EXPECT_TRUE(FileExists(movedPath));
  EXPECT_FALSE(FileExists(ToUtf16(notePath)));

  // Ten minutes later by the device clock it rings again.
  ASSERT_EQ(SetDeviceLocalTime(At(9, 11, 10)), ERROR_SUCCESS);
  ASSERT_TRUE(app.ReadUntil("started the reminder: ViewAlarmNote " + ToUtf8(movedPath)))
      << ::testing::PrintToString(service.ReadLines(10));
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() != kNoWindow; }));
  ASSERT_TRUE(PostMessage(ReminderWindow(), WM_COMMAND, IDCANCEL, 0));
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() == kNoWindow; }));
  EXPECT_TRUE(FileExists(movedPath));  // cancel leaves the note as it is
}

// Find opens a note of the database: its record leads to its file, which qvnotify shows.
TEST_F(ReminderEndToEndTest, FindOpensTheNoteOfARecordInTheReminder) {
  {
    Spawned add({"qvdevice", "--device", root().string(), "notes", "add", "--at",
                 "2026-12-17 10:00", "--name", "Errand", "--text", "post office"});
    ASSERT_EQ(add.ReadLines(1).size(), 1u);
    ASSERT_EQ(add.Finish(), 0);
  }
  find::OpenAlarmNoteFromFind(kNoWindow, 1);
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() != kNoWindow; }));
  // Its window enters the table before it opens: the sound follows.
  EXPECT_TRUE(WaitUntil([this] { return CaptureLog().find("1 open ") != std::string::npos; }));
  ASSERT_TRUE(PostMessage(ReminderWindow(), WM_COMMAND, IDCANCEL, 0));
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() == kNoWindow; }));

  // A number without a record opens nothing.
  find::OpenAlarmNoteFromFind(kNoWindow, 2);
  EXPECT_EQ(ReminderWindow(), kNoWindow);
}

}  // namespace
}  // namespace qv::notify
