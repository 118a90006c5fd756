/*
 * Checks the window table through its public functions: which names match, what an entry holds,
 * how handles grow, and that an entry goes when its owner does. The first test holds its entries
 * in the test process; the second lets a child process own the window and ends it by a kill and
 * then normally. The socket paths are plain texts here, since nothing is posted.
 */
#include "common/platform/windows/window_table.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using qv::platform::testing::ProbeChild;
using namespace std::chrono_literals;

class WindowTableTest : public qv::testing::DeviceTest {};

TEST_F(WindowTableTest, FindWindowMatchesClassAndTitle) {
  // Each result is kept in a variable, because a handle that is destroyed takes its entry out of
  // the table.
  WindowEntryHandle app = AddTopLevelWindow(u"QuorvaneApp", u"Quorvane App", "/run/app");
  WindowEntryHandle other = AddTopLevelWindow(u"QuorvaneApp", u"Other", "/run/other");
  WindowEntryHandle dialog = AddTopLevelWindow(u"Dialog", u"Quorvane App", "/run/dialog");
  ASSERT_TRUE(app && other && dialog) << LastErrorText();
  EXPECT_LT(ToUint(app.window()), ToUint(other.window()));
  EXPECT_LT(ToUint(other.window()), ToUint(dialog.window()));

  struct Case {
    std::optional<std::u16string_view> className;
    std::optional<std::u16string_view> title;
    HWnd expected;
  };
  // The rows cover a change of case, each name left out, and both left out, which finds the dialog
  // as the newest window. The last two show that the start of a name is not a match.
  const Case cases[] = {
      {u"QuorvaneApp", u"Quorvane App", app.window()},
      {u"QUORVANEAPP", u"quorvane app", app.window()},
      {u"QuorvaneApp", std::nullopt, other.window()},  // the newer of two
      {std::nullopt, u"Quorvane App", dialog.window()},
      {std::nullopt, std::nullopt, dialog.window()},
      {u"QuorvaneApp", u"Quorvane", kNoWindow},
      {u"Quorvane", std::nullopt, kNoWindow},
  };
  for (const Case& c : cases) {
    // The reset keeps an error left by the row before from passing for this row's result.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindWindow(c.className, c.title), c.expected);
    EXPECT_EQ(GetLastError(), c.expected == kNoWindow ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
  }

  const auto entry = GetWindowEntry(other.window());
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->className, u"QuorvaneApp");
  EXPECT_EQ(entry->title, u"Other");
  EXPECT_EQ(entry->processId, getpid());
  EXPECT_EQ(entry->socketPath, "/run/other");

  // Copied first, because Remove sets the handle's window back to kNoWindow.
  const HWnd removed = app.window();
  ASSERT_TRUE(app.Remove());
  EXPECT_EQ(FindWindow(u"QuorvaneApp", u"Quorvane App"), kNoWindow);
  EXPECT_EQ(GetWindowEntry(removed), std::nullopt);
  WindowEntryHandle again = AddTopLevelWindow(u"QuorvaneApp", u"Quorvane App", "/run/app");
  EXPECT_GT(ToUint(again.window()), ToUint(dialog.window())) << "handles are not reused";
  // The three are other, dialog and again; app was removed.
  EXPECT_EQ(ListTopLevelWindows().size(), 3u);
}

TEST_F(WindowTableTest, WindowOfAKilledProcessIsNotFound) {
  ProbeChild owner;
  ASSERT_TRUE(owner.Start(u"window QuorvaneApp Main")) << LastErrorText();
  // The child prints the handle of its window, so once the line is here the entry can be searched
  // for.
  const auto printed = owner.ReadLine();
  ASSERT_TRUE(printed.has_value());
  const HWnd window{std::stoull(*printed)};
  ASSERT_NE(window, kNoWindow);

  EXPECT_EQ(FindWindow(u"QuorvaneApp", u"Main"), window);
  const auto entry = GetWindowEntry(window);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->processId, owner.process().ProcessId());

  ASSERT_EQ(kill(owner.process().ProcessId(), SIGKILL), 0);
  // The entry's lock is held until the process has ended, so a search before this point could
  // still find the window.
  ASSERT_EQ(owner.process().Wait(30s), 128u + SIGKILL);
  // This search is also what deletes the file, so it has to come before the check that the file is
  // gone.
  EXPECT_EQ(FindWindow(u"QuorvaneApp", u"Main"), kNoWindow);
  EXPECT_FALSE(
      std::filesystem::exists(RunFolder(root()) / ("window-" + std::to_string(ToUint(window)))))
      << "the entry of an ended window is removed by the search";

  // A window entered by a process that ends normally goes with it too.
  ProbeChild polite;
  ASSERT_TRUE(polite.Start(u"window QuorvaneApp Main")) << LastErrorText();
  const auto second = polite.ReadLine();
  ASSERT_TRUE(second.has_value());
  // The counter outlives the killed owner, so the second window gets a higher handle although
  // class and title are the same.
  EXPECT_GT(std::stoull(*second), ToUint(window));
  EXPECT_EQ(ToUint(FindWindow(u"QuorvaneApp", u"Main")), std::stoull(*second));
  EXPECT_EQ(polite.Finish(), 0u);
  EXPECT_EQ(FindWindow(u"QuorvaneApp", std::nullopt), kNoWindow);
}

}  // namespace
}  // namespace qv::platform
