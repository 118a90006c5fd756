/*
 * Drives Application through its public calls on a real Qt event loop, with messages from the
 * test's own thread, a second thread and a child process. The fixture builds a fresh application
 * for each test, and its default handler records the numbers of each message it gets and whether
 * it ran on the UI thread. Run() blocks until a WM_QUIT is taken, so tests that call it arrange
 * one from the test body, the handler, the thread or the child. A quit that got lost would hang
 * the test rather than fail an expectation.
 */
#include "common/platform/ui/app/application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/process/process.h"
#include "common/platform/text.h"
#include "common/platform/windows/window_host.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

constexpr std::uint32_t kFirst = WM_USER + 1;
constexpr std::uint32_t kSecond = WM_USER + 2;

using Seen = std::tuple<std::uint32_t, std::uint64_t, std::int64_t>;

// An application on a fresh device, started with a command line that Qt would take for
// its own options ("-platform nothing" would make it give up).
class ApplicationTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    // Must come before the application is made: Qt picks its platform plugin while QApplication is
    // being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    DeviceTest::SetUp();
    app_.emplace(3, argv_);
    // Every test starts with an empty UI queue.
    while (PeekMessage(nullptr, true)) {
    }
    app_->SetMessageHandler([this](Message& m) {
      // Once false it stays false, so a single call on a wrong thread still shows at the end of
      // the test.
      onUiThread_ = onUiThread_ && GetCurrentThreadId() == app_->UiThread() &&
                    QThread::currentThread() == qApp->thread();
      seen_.emplace_back(m.message, m.wParam, m.lParam);
    });
  }
  void TearDown() override {
    // Reverse order of SetUp: the application goes while the device is still there. Widgets local
    // to a test are already destroyed by then, as Qt requires.
    app_.reset();
    DeviceTest::TearDown();
  }

  // Lets Qt deliver what the window system queued (activation, state changes).
  static void Settle() {
    // One pass is not always enough, because handling an event can queue further ones.
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents();
  }

  // Writable arrays, since main's argv is char**. They are declared before app_ and so outlive it.
  char program_[12] = "ui_app_test";
  char option_[10] = "-platform";
  char value_[8] = "nothing";
  char* argv_[4] = {program_, option_, value_, nullptr};
  std::optional<Application> app_;
  std::vector<Seen> seen_;
  bool onUiThread_ = true;
};

TEST_F(ApplicationTest, TheCommandLineIsTheProgramsNotQts) {
  EXPECT_EQ(GetCommandLine(), u"-platform nothing");
  EXPECT_EQ(QCoreApplication::arguments(), QStringList{"ui_app_test"});
  EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

TEST_F(ApplicationTest, ThreadMessagesKeepTheirOrderAmongQtEvents) {
  constexpr int kRounds = 200;
  QObject target;
  std::vector<std::string> order;
  app_->SetMessageHandler([&](Message& m) {
    // A message that lost its payload is logged as "m-1", which breaks the comparison below.
    const int* payload = m.Get<int>();
    order.push_back("m" + std::to_string(payload != nullptr ? *payload : -1));
  });
  const ThreadId ui = app_->UiThread();
  Thread poster = Thread::Create(
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          if (!PostThreadMessage(ui, Message{kFirst, 0, 0, MakePayload(i)})) return 1;
          // The queued lambda runs on the thread of target, the UI thread, so order is touched by
          // that thread alone and needs no lock.
          QMetaObject::invokeMethod(
              &target, [&order, i] { order.push_back("q" + std::to_string(i)); },
              Qt::QueuedConnection);
        }
        // Posted behind all the rounds, so both entries of each round are logged before Run()
        // returns.
        return PostThreadMessage(ui, Message{WM_QUIT, 7, 0, nullptr}) ? 0 : 1;
      },
      false);
  ASSERT_TRUE(poster.Valid());
  EXPECT_EQ(app_->Run(), 7);
  ASSERT_TRUE(poster.Join());
  EXPECT_EQ(poster.ExitCode(), 0);
  std::vector<std::string> expected;
  for (int i = 0; i < kRounds; ++i) {
    expected.push_back("m" + std::to_string(i));
    expected.push_back("q" + std::to_string(i));
  }
  EXPECT_EQ(order, expected);
}

TEST_F(ApplicationTest, MessagesFromAnotherProcessReachTheHandler) {
  WindowHost host = CreateTopLevelWindow(u"Loop Test", u"Loop", app_->UiThread());
  ASSERT_TRUE(host) << LastErrorText();
  // The child gets the handle in decimal, then groups of message:wParam:lParam: 1025:1:-1 arrives
  // as {1025, 1, -1}, and 18:5:0 is the quit with code 5.
  const std::string handle = std::to_string(ToUint(host.window()));
  testing::ProbeChild child;
  // The last one, WM_QUIT, ends the loop with its code.
  ASSERT_TRUE(
      child.Start(ToUtf16(handle + " 1025:1:-1 49152:0:0 1026:3:4 18:5:0"), u"qv_post_probe.exe"))
      << LastErrorText();
  EXPECT_EQ(app_->Run(), 5);
  EXPECT_EQ(child.Finish(), 0u) << child.ReadLine(std::chrono::milliseconds(0)).value_or("");
  EXPECT_EQ(seen_, (std::vector<Seen>{{1025, 1, -1}, {49152, 0, 0}, {1026, 3, 4}}));
  EXPECT_TRUE(onUiThread_);
}

TEST_F(ApplicationTest, QuitEndsRunWithItsCodeAndLeavesTheRestForTheNextRun) {
  const ThreadId ui = app_->UiThread();
  ASSERT_TRUE(PostThreadMessage(ui, Message{kFirst, 1, 0, nullptr}));
  PostQuitMessage(3);
  ASSERT_TRUE(PostThreadMessage(ui, Message{kFirst, 2, 0, nullptr}));
  // The negative code checks the way back from the unsigned wParam: TakeOne casts it through a
  // signed 64-bit value to int.
  PostQuitMessage(-2);
  EXPECT_EQ(app_->Run(), 3);
  EXPECT_EQ(seen_, (std::vector<Seen>{{kFirst, 1, 0}}));
  // Qt events delivered after the first quit took no message and were only counted in heldBack.
  // This Run() posts them again, which brings message 2 and then the quit.
  EXPECT_EQ(app_->Run(), -2);
  EXPECT_EQ(seen_, (std::vector<Seen>{{kFirst, 1, 0}, {kFirst, 2, 0}}));

  // From the handler itself, as a program quits when its window goes.
  app_->SetMessageHandler([&](Message& m) {
    seen_.emplace_back(m.message, m.wParam, m.lParam);
    PostQuitMessage(static_cast<int>(m.wParam));
  });
  ASSERT_TRUE(PostThreadMessage(ui, Message{kSecond, 11, 0, nullptr}));
  EXPECT_EQ(app_->Run(), 11);
  EXPECT_EQ(seen_.back(), (Seen{kSecond, 11, 0}));

  // Taken by Qt before the loop runs: the next Run ends at once with it.
  PostQuitMessage(9);
  // The quitting flag is still set from the previous Run(), so TakeOne leaves this quit queued and
  // counts it in heldBack. The next Run() clears the flag, posts the event again and takes the 9
  // inside its loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(app_->Run(), 9);
  EXPECT_TRUE(onUiThread_);
}

TEST_F(ApplicationTest, AHandlerInANestedLoopKeepsGettingMessages) {
  QEventLoop nested;
  std::vector<std::uint64_t> order;
  app_->SetMessageHandler([&](Message& m) {
    order.push_back(m.wParam);
    if (m.wParam == 1) nested.exec();  // as a modal dialog does
    if (m.wParam == 2) nested.quit();
    order.push_back(m.wParam + 10);
  });
  const ThreadId ui = app_->UiThread();
  ASSERT_TRUE(PostThreadMessage(ui, Message{kFirst, 1, 0, nullptr}));
  ASSERT_TRUE(PostThreadMessage(ui, Message{kFirst, 2, 0, nullptr}));
  PostQuitMessage(4);
  EXPECT_EQ(app_->Run(), 4);
  // Message 1 blocks in the nested loop, message 2 is handled there from start to end (2, 12), and
  // only then does message 1 resume with 11. If the nested loop got no messages, it would never
  // return.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 12, 11}));
}

TEST_F(ApplicationTest, SetForegroundRaisesAndActivatesTheRegisteredWidget) {
  const ThreadId ui = app_->UiThread();
  WindowHost hostA = CreateTopLevelWindow(u"Loop A", u"A", ui);
  WindowHost hostB = CreateTopLevelWindow(u"Loop B", u"B", ui);
  WindowHost hostGone = CreateTopLevelWindow(u"Loop Gone", u"Gone", ui);
  ASSERT_TRUE(hostA && hostB && hostGone) << LastErrorText();
  QWidget a;
  QWidget b;
  auto gone = std::make_unique<QWidget>();
  app_->RegisterWindow(hostA.window(), &a);
  app_->RegisterWindow(hostB.window(), &b);
  app_->RegisterWindow(hostGone.window(), gone.get());
  // The handle stays registered, but the QPointer kept for it turns null, so Raise finds the entry
  // and does nothing.
  gone.reset();
  a.show();
  b.showMinimized();
  a.activateWindow();
  Settle();
  // With a active first, b being active later can only come from the foreground request.
  ASSERT_EQ(QApplication::activeWindow(), &a);

  // From this process: the minimised window comes back and to the front.
  ASSERT_TRUE(SetForegroundWindow(hostGone.window()));
  ASSERT_TRUE(SetForegroundWindow(hostB.window()));
  PostQuitMessage(0);
  EXPECT_EQ(app_->Run(), 0);
  Settle();
  EXPECT_FALSE(b.isMinimized());
  EXPECT_TRUE(b.isVisible());
  EXPECT_EQ(QApplication::activeWindow(), &b);

  // From another process, which knows only the handle number.
  testing::ProbeChild child;
  // The handle is also the wParam, because Raise looks the widget up by that value.
  const std::string message =
      std::to_string(WM_QV_SETFOREGROUND) + ":" + std::to_string(ToUint(hostA.window())) + ":0";
  ASSERT_TRUE(child.Start(ToUtf16(std::to_string(ToUint(hostA.window())) + " " + message + " " +
                                  std::to_string(WM_QUIT) + ":0:0"),
                          u"qv_post_probe.exe"))
      << LastErrorText();
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_EQ(child.Finish(), 0u);
  Settle();
  EXPECT_EQ(QApplication::activeWindow(), &a);
  EXPECT_EQ(seen_, std::vector<Seen>{});  // none of it reached the handler
}

}  // namespace
}  // namespace qv::platform
