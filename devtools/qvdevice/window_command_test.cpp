/*
 * Runs the window commands against windows that the test thread creates itself. A posted command
 * therefore lands in this thread's own queue, where PeekMessage can read it back without a running
 * message loop.
 */
#include "devtools/qvdevice/window_command.h"

#include <gtest/gtest.h>

#include "common/platform/threads.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/window_host.h"
#include "devtools/qvdevice/command_test_fixture.h"

namespace qv::devtools {
namespace {

using namespace qv::platform;

using WindowCommandTest = CommandTest;

TEST_F(WindowCommandTest, ListsWindowsAndPostsACommandToTheNewestOfAClass) {
  const WindowHost older = CreateTopLevelWindow(u"Reminder", u"first", GetCurrentThreadId());
  const WindowHost newer = CreateTopLevelWindow(u"Reminder", u"second", GetCurrentThreadId());
  ASSERT_TRUE(older && newer);

  const CommandResult list = Run({"window", "list"});
  EXPECT_EQ(list.status, kExitOk) << list.err;
  EXPECT_NE(list.out.find("Reminder  first"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Reminder  second"), std::string::npos) << list.out;

  // The class is written in lower case here on purpose: "reminder" has to find windows of class
  // "Reminder".
  const CommandResult posted = Run({"window", "command", "reminder", "42027"});
  EXPECT_EQ(posted.status, kExitOk) << posted.err;
  Message message;
  ASSERT_TRUE(PeekMessage(&message, true));
  EXPECT_EQ(message.message, WM_COMMAND);
  // The whole wParam equals the identifier, so the notification code in its high bits is 0, as for
  // a menu command.
  EXPECT_EQ(message.wParam, 42027u);
  EXPECT_EQ(message.lParam, 0);
}

TEST_F(WindowCommandTest, NoSuchWindowOrABadNumberIsAnError) {
  // 1 is a valid number, so this failure comes from the window lookup.
  const CommandResult missing = Run({"window", "command", "Nobody", "1"});
  EXPECT_EQ(missing.status, kExitFailure);
  EXPECT_EQ(missing.err, "qvdevice: window command: no window of class \"Nobody\" runs\n");
  // 70000 is above 65535, the upper end of the option's range.
  EXPECT_NE(Run({"window", "command", "Nobody", "70000"}).status, kExitOk);
  Message message;
  // Neither failed command may leave a message in the queue.
  EXPECT_FALSE(PeekMessage(&message, true));
}

}  // namespace
}  // namespace qv::devtools
