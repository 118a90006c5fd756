/*
 * Checks how messages travel to a window, from a thread of the same process and from another
 * process, over the socket that the window's table entry names. Each test makes a window, posts to
 * its handle, and reads the result either from the test thread's own queue through NextMessage or
 * from the lines a child prints through ChildWindow. Posted and Line give both routes one form to
 * compare. Tests that expect a failure set the last error to ERROR_SUCCESS first, so the code they
 * check afterwards was set by the call under test.
 */
#include "common/platform/windows/window_host.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/windows/window_table.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using qv::platform::testing::ProbeChild;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Tests compare the very first message they read, so one left over from an earlier test would fail
// them.
class WindowHostTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The test thread's queue outlives a test; start each one with it empty.
    while (PeekMessage(nullptr, true)) {
    }
  }
};

// The plain fields of a message, without its payload. The defaulted equality compares all three,
// so a single check covers the whole message.
struct Posted {
  std::uint32_t message;
  std::uint64_t wParam;
  std::int64_t lParam;
  bool operator==(const Posted&) const = default;
};

// Values that show a field cut short, swapped or sign-extended wrongly on the way.
std::vector<Posted> MessagesToPost(int count) {
  std::vector<Posted> posted;
  for (int i = 0; i < count; ++i) {
    const auto n = static_cast<std::uint64_t>(i);
    // The index goes into wParam twice, at bit 0 and at bit 40, so a loss in either half shows: i
    // = 1 gives 0xF0E1D3C3B4A59686. lParam changes sign each time: i = 0 gives
    // -0x0102030405060708, i = 1 gives +0x0102030405060709.
    posted.push_back({WM_USER + static_cast<std::uint32_t>(i % 7),
                      0xF0E1D2C3B4A59687ull ^ (n << 40) ^ n,
                      (i % 2 == 0 ? -1 : 1) * static_cast<std::int64_t>(0x0102030405060708ll + i)});
  }
  // The extremes of each field come last, so the result holds count + 1 messages.
  posted.push_back({0xFFFFFFFFu, ~0ull, INT64_MIN});
  return posted;
}

// Must stay equal to the form the child prints: three decimal numbers with single spaces between,
// so {5, 11, -11} becomes "5 11 -11".
std::string Line(const Posted& p) {
  return std::to_string(p.message) + " " + std::to_string(p.wParam) + " " +
         std::to_string(p.lParam);
}

// The next message of this thread's queue, waited for with a generous limit so that a
// lost message fails the test instead of hanging it.
std::optional<Message> NextMessage(std::chrono::milliseconds limit = 30s) {
  // The steady clock keeps a change of the system time from shortening or stretching the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Message message;
  // The queue is looked at before the clock, so a message already waiting is returned even when
  // the limit has passed.
  while (!PeekMessage(&message, true)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::yield();
  }
  return message;
}

// A host window in a child process, and the lines it prints for what it receives.
class ChildWindow {
 public:
  // The child's first line is its window handle, and 0 there counts as a failed start. Reading it
  // here also keeps it out of the lines that Received returns later.
  bool Start(const std::u16string& className) {
    if (!child_.Start(u"host " + className + u" Child")) return false;
    const auto printed = child_.ReadLine();
    if (!printed || std::stoull(*printed) == 0) return false;
    window_ = HWnd{std::stoull(*printed)};
    return true;
  }
  HWnd window() const { return window_; }
  // Lines come in the order the child printed them, so a test has to read one for each message it
  // expects before it looks for the next.
  std::optional<std::string> Received() { return child_.ReadLine(); }
  ProbeChild& child() { return child_; }

 private:
  ProbeChild child_;
  HWnd window_ = kNoWindow;
};

TEST_F(WindowHostTest, MessagesReachAnotherProcessInOrder) {
  ChildWindow owner;
  ASSERT_TRUE(owner.Start(u"QvPostTarget")) << LastErrorText();
  // The window was made as "QvPostTarget" and "Child"; searching in lower case shows that another
  // process finds it without regard to case.
  ASSERT_EQ(FindWindow(u"qvposttarget", u"child"), owner.window());

  // More than the socket's queue holds at once (net.unix.max_dgram_qlen is often 10),
  // so senders also wait for the receiver on the way.
  const std::vector<Posted> posted = MessagesToPost(300);
  // All 301 messages are posted before the first line is read, so the senders cannot rely on the
  // test to pace them.
  for (const Posted& p : posted) {
    ASSERT_TRUE(PostMessage(owner.window(), p.message, p.wParam, p.lParam)) << LastErrorText();
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  }
  for (const Posted& p : posted) {
    // The assertions stop at the first difference, because after one lost message every later line
    // would be compared with the wrong entry.
    const auto line = owner.Received();
    ASSERT_TRUE(line.has_value()) << "lost after " << Line(p);
    ASSERT_EQ(*line, Line(p));
  }

  ASSERT_TRUE(SetForegroundWindow(owner.window())) << LastErrorText();
  // The request to come to the front travels as an ordinary message, with the window's own handle
  // in wParam and 0 in lParam.
  EXPECT_EQ(owner.Received(), Line({WM_QV_SETFOREGROUND, ToUint(owner.window()), 0}));
  EXPECT_EQ(owner.child().Finish(), 0u);
}

TEST_F(WindowHostTest, PayloadDoesNotCrossProcesses) {
  ChildWindow owner;
  ASSERT_TRUE(owner.Start(u"QvPayload")) << LastErrorText();
  // The use count tells whether the payload still holds its copy of the pointer: it falls back to
  // 1 once the message that was moved into PostMessage is destroyed.
  auto held = std::make_shared<int>(7);
  Message message;
  message.message = WM_USER + 1;
  message.payload = MakePayload(held);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(PostMessage(owner.window(), std::move(message)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(held.use_count(), 1) << "the refused payload is destroyed";

  // Nothing of the refused message arrived: the next line is the next message.
  ASSERT_TRUE(PostMessage(owner.window(), WM_USER + 2, 3, 4));
  EXPECT_EQ(owner.Received(), Line({WM_USER + 2, 3, 4}));
  EXPECT_EQ(owner.child().Finish(), 0u);
}

TEST_F(WindowHostTest, WindowOfAKilledProcessFailsCleanly) {
  ChildWindow owner;
  ASSERT_TRUE(owner.Start(u"QvDoomed")) << LastErrorText();
  // The entry is read while the owner lives, because afterwards the table no longer gives out its
  // socket path.
  const auto entry = GetWindowEntry(owner.window());
  ASSERT_TRUE(entry.has_value());
  const fs::path socket = entry->socketPath;
  ASSERT_TRUE(fs::is_socket(socket));
  ASSERT_TRUE(PostMessage(owner.window(), WM_USER, 1, 2));
  EXPECT_EQ(owner.Received(), Line({WM_USER, 1, 2}));

  // SIGKILL cannot be caught, so no destructor runs in the child, and its entry file and socket
  // stay behind for others to clear.
  ASSERT_EQ(kill(owner.child().process().ProcessId(), SIGKILL), 0);
  // The wait is needed before the next post: the entry's lock goes only when the process has
  // ended, and until then the window counts as live. The expected code is 128 + 9 = 137.
  ASSERT_EQ(owner.child().process().Wait(30s), 128u + SIGKILL);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(PostMessage(owner.window(), WM_USER, 1, 2));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(SetForegroundWindow(owner.window()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // symlink_status does not follow a link, so even a dangling link at this path would count as
  // still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket))) << "the dead window's socket is removed";
}

TEST_F(WindowHostTest, PostsWithinTheProcessKeepOrderAndPayload) {
  // The window delivers to the test thread, which is why NextMessage can read its messages below.
  WindowHost window = CreateTopLevelWindow(u"QvLocal", u"Local", GetCurrentThreadId());
  ASSERT_TRUE(window) << LastErrorText();
  ASSERT_EQ(FindWindow(u"QvLocal", u"Local"), window.window());

  const std::vector<Posted> posted = MessagesToPost(50);
  // The sender runs beside the reading loop, so order is checked while messages are still being
  // added.
  std::thread sender([&] {
    for (const Posted& p : posted)
      PostMessage(window.window(), p.message, p.wParam, p.lParam);
    Message last;
    last.message = WM_USER + 9;
    // Within one process a payload may go along with the message; PayloadDoesNotCrossProcesses
    // checks the refusal in the other case.
    last.payload = MakePayload(std::u16string(u"owned text"));
    PostMessage(window.window(), std::move(last));
  });
  for (const Posted& p : posted) {
    const auto got = NextMessage();
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ((Posted{got->message, got->wParam, got->lParam}), p);
  }
  const auto last = NextMessage();
  sender.join();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->message, WM_USER + 9);
  ASSERT_NE(last->Get<std::u16string>(), nullptr);
  EXPECT_EQ(*last->Get<std::u16string>(), u"owned text");

  ASSERT_TRUE(SetForegroundWindow(window.window()));
  const auto raise = NextMessage();
  ASSERT_TRUE(raise.has_value());
  EXPECT_EQ((Posted{raise->message, raise->wParam, raise->lParam}),
            (Posted{WM_QV_SETFOREGROUND, ToUint(window.window()), 0}));
}

// The record as another program would write it, byte by byte, into the window's socket.
TEST_F(WindowHostTest, SocketRecordLayout) {
  WindowHost window = CreateTopLevelWindow(u"QvRaw", u"Raw", GetCurrentThreadId());
  ASSERT_TRUE(window) << LastErrorText();
  const auto entry = GetWindowEntry(window.window());
  ASSERT_TRUE(entry.has_value());
  const std::string path = entry->socketPath;
  const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(sock, 0);
  // The path itself may be too long for an address; reach it from inside its folder.
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it is put back straight after connect,
  // before an assertion can leave the test.
  fs::current_path(fs::path(path).parent_path());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = fs::path(path).filename().string();
  // The strict comparison leaves room for a closing zero. copy does not write one; it comes from
  // the zeroed address.
  ASSERT_LT(name.size(), sizeof address.sun_path);
  name.copy(address.sun_path, name.size());
  const int connected = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  fs::current_path(previous);
  ASSERT_EQ(connected, 0);

  // Numbers are stored low byte first: 01 04 00 00 is 0x0401. The last wParam byte, 0x81, sets the
  // top bit, and the lParam is negative, so a wrong sign or width shows.
  const unsigned char good[kPostRecordSize] = {
      'Q',  'V',  'M',  '1',                           // mark
      0x01, 0x04, 0x00, 0x00,                          // message 0x0401
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81,  // wParam
      0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // lParam -2
  };
  unsigned char badMark[kPostRecordSize];
  std::copy(std::begin(good), std::end(good), badMark);
  badMark[3] = '2';
  // A good record with one byte too many: a receiver that read just kPostRecordSize bytes and
  // ignored the cut would take it for a message.
  unsigned char longer[kPostRecordSize + 1] = {};
  std::copy(std::begin(good), std::end(good), longer);
  // Only whole records with the mark are messages; the rest are dropped.
  ASSERT_EQ(send(sock, good, sizeof good - 1, 0), static_cast<ssize_t>(sizeof good - 1));
  ASSERT_EQ(send(sock, badMark, sizeof badMark, 0), static_cast<ssize_t>(sizeof badMark));
  ASSERT_EQ(send(sock, longer, sizeof longer, 0), static_cast<ssize_t>(sizeof longer));
  // The good record goes last, so anything made from the three before it would reach the queue
  // first and fail the comparison below. Each send is one datagram, so records cannot run
  // together.
  ASSERT_EQ(send(sock, good, sizeof good, 0), static_cast<ssize_t>(sizeof good));
  close(sock);

  const auto got = NextMessage();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((Posted{got->message, got->wParam, got->lParam}),
            (Posted{0x0401, 0x8102030405060708ull, -2}));
  // The next message is one posted after: nothing else came out of the dropped records.
  ASSERT_TRUE(PostMessage(window.window(), WM_USER + 5, 0, 0));
  const auto next = NextMessage();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->message, WM_USER + 5u);
}

TEST_F(WindowHostTest, DestroyedWindowIsGone) {
  WindowHost window = CreateTopLevelWindow(u"QvGone", u"Gone", GetCurrentThreadId());
  ASSERT_TRUE(window) << LastErrorText();
  const HWnd handle = window.window();
  const auto entry = GetWindowEntry(handle);
  ASSERT_TRUE(entry.has_value());
  ASSERT_TRUE(fs::is_socket(entry->socketPath));

  // After the move only the new object owns the window; the old one must not take it down when it
  // is destroyed.
  WindowHost moved = std::move(window);
  EXPECT_FALSE(window.Valid());
  EXPECT_EQ(moved.window(), handle);
  ASSERT_TRUE(moved.Destroy());
  // A second Destroy finds nothing to do and says so by returning false.
  EXPECT_FALSE(moved.Destroy());
  EXPECT_EQ(FindWindow(u"QvGone", std::nullopt), kNoWindow);
  EXPECT_FALSE(fs::exists(fs::symlink_status(entry->socketPath)));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(PostMessage(handle, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PeekMessage(nullptr, false)) << "nothing was queued for a destroyed window";
}

// Windows that cannot take a message, whatever the cause, fail the same clean way.
TEST_F(WindowHostTest, PostToUnreachableWindows) {
  const fs::path run = RunFolder(root());
  { std::ofstream(run / "wsock-plainfile") << "not a socket"; }
  // The handles stay in named variables because the entries must be live during the loop; these
  // posts have to fail at the socket, not at the search.
  WindowEntryHandle noSocket = AddTopLevelWindow(u"Qv", u"none", (run / "wsock-missing").string());
  WindowEntryHandle notSocket =
      AddTopLevelWindow(u"Qv", u"file", (run / "wsock-plainfile").string());
  // This entry names a path outside the run folder, which a post must refuse just like a missing
  // socket.
  WindowEntryHandle elsewhere = AddTopLevelWindow(u"Qv", u"outside", "/tmp/some.sock");
  ASSERT_TRUE(noSocket && notSocket && elsewhere) << LastErrorText();

  // Handles count up from 1 on a device, so 999999 stands for one that was never given out.
  const HWnd cases[] = {kNoWindow, HWnd{999999}, noSocket.window(), notSocket.window(),
                        elsewhere.window()};
  for (const HWnd window : cases) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(PostMessage(window, WM_USER, 1, 2)) << ToUint(window);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE) << ToUint(window);
  }
}

TEST_F(WindowHostTest, ReceiverThreadThatEnded) {
  ThreadId receiver{};
  std::thread worker([&] {
    receiver = GetCurrentThreadId();
    PeekMessage(nullptr, false);
  });
  // Joining makes sure the thread has ended before a window names it as its receiver.
  worker.join();
  // Making the window still succeeds for an ended thread; it is the post that fails. With
  // kNoThread, further down, the creation itself is refused.
  WindowHost window = CreateTopLevelWindow(u"QvOrphan", u"Orphan", receiver);
  ASSERT_TRUE(window) << LastErrorText();
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(PostMessage(window.window(), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CreateTopLevelWindow(u"QvOrphan", u"Orphan", kNoThread));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A run folder whose path is far longer than a socket address can hold still works.
TEST(WindowHostLongPathTest, RunFolderLongerThanASocketAddress) {
  const char* tmp = std::getenv("TMPDIR");
  // The value is copied because setenv may make the pointer from getenv invalid.
  const std::optional<std::string> previous =
      tmp != nullptr ? std::optional<std::string>(tmp) : std::nullopt;
  // The process id keeps runs at the same time apart, and the two names of 60 letters or more push
  // the path past the length of sun_path.
  const fs::path base = fs::temp_directory_path() /
                        ("qv-long-" + std::to_string(getpid()) + "-" + std::string(60, 'a')) /
                        std::string(60, 'b');
  fs::create_directories(base);
  setenv("TMPDIR", base.c_str(), 1);
  {
    // The device is made only after TMPDIR points to the long folder. The inner scope ends the
    // child, the window and the device, in that order, before the variable is put back and the
    // folder removed.
    qv::testing::TempDevice device;
    ASSERT_TRUE(device.ok()) << device.error();
    ASSERT_GT(RunFolder(device.root()).string().size(), sizeof(sockaddr_un::sun_path));

    WindowHost here = CreateTopLevelWindow(u"QvLong", u"Here", GetCurrentThreadId());
    ASSERT_TRUE(here) << LastErrorText();
    ChildWindow there;
    ASSERT_TRUE(there.Start(u"QvLongChild")) << LastErrorText();
    ASSERT_TRUE(PostMessage(there.window(), WM_USER, 11, -11)) << LastErrorText();
    EXPECT_EQ(there.Received(), Line({WM_USER, 11, -11}));
    EXPECT_EQ(there.child().Finish(), 0u);
  }
  // A variable that was not set is removed again rather than set to an empty text, which is a
  // different state.
  if (previous) {
    setenv("TMPDIR", previous->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  // The parent is the "qv-long-" folder made above; removing only base would leave it behind.
  fs::remove_all(base.parent_path());
}

}  // namespace
}  // namespace qv::platform
