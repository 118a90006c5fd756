/*
 * Exercises named mutexes within one process, against child processes, and at the level of their
 * lock files. The process tests read the child's "held" or "exists" line before going on, which
 * fixes the order in which the two sides ask for the name. The file tests compare MutexFileName
 * with what CreateMutex leaves in the run folder, and check that refused names and a planted link
 * yield no handle.
 */
#include "common/platform/windows/mutex.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/text.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using qv::platform::testing::ProbeChild;
using namespace std::chrono_literals;

class MutexTest : public qv::testing::DeviceTest {};

TEST_F(MutexTest, SecondHandleOfAHeldNameSeesItExists) {
  MutexHandle first = CreateMutex(u"Quorvane.Find");
  ASSERT_TRUE(first) << LastErrorText();
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(first.Holds());

  MutexHandle second = CreateMutex(u"QUORVANE.find");
  ASSERT_TRUE(second);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(second.Holds());
  // A handle that does not hold the name cannot free it for others; `first` still holds it
  // afterwards.
  EXPECT_FALSE(ReleaseMutex(second));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

  MutexHandle other = CreateMutex(u"Quorvane.Tools");
  ASSERT_TRUE(other);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "another name is another mutex";

  ASSERT_TRUE(ReleaseMutex(first));
  MutexHandle third = CreateMutex(u"quorvane.find");
  ASSERT_TRUE(third);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "released by ReleaseMutex";
  ASSERT_TRUE(CloseHandle(third));
  EXPECT_FALSE(CloseHandle(third));
  MutexHandle fourth = CreateMutex(u"quorvane.find");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "released by closing";
}

TEST_F(MutexTest, HeldAcrossProcessesAndFreedWhenTheHolderIsKilled) {
  ProbeChild holder;
  ASSERT_TRUE(holder.Start(u"mutex SingleInstance")) << LastErrorText();
  // Waiting for this line makes sure the child has the name before this process asks for it.
  ASSERT_EQ(holder.ReadLine(), "held");

  MutexHandle mine = CreateMutex(u"singleinstance");
  ASSERT_TRUE(mine);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(mine.Holds());
  // This handle never held the name, so closing it frees nothing; the child's hold lasts until the
  // kill below.
  mine.Close();

  ASSERT_EQ(kill(holder.process().ProcessId(), SIGKILL), 0);
  // The lock goes only when the process has ended, so asking again before this wait could still
  // find the name held. A death by SIGKILL (9) is reported as 128 + 9 = 137.
  ASSERT_EQ(holder.process().Wait(30s), 128u + SIGKILL);
  mine = CreateMutex(u"SingleInstance");
  ASSERT_TRUE(mine);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(mine.Holds());

  // The roles are now reversed: this process holds the name and the child must find it taken.
  ProbeChild second;
  ASSERT_TRUE(second.Start(u"mutex SINGLEINSTANCE")) << LastErrorText();
  EXPECT_EQ(second.ReadLine(), "exists");
  EXPECT_EQ(second.Finish(), 0u);

  mine.Close();
  ProbeChild third;
  ASSERT_TRUE(third.Start(u"mutex SingleInstance")) << LastErrorText();
  EXPECT_EQ(third.ReadLine(), "held");
  EXPECT_EQ(third.Finish(), 0u);
}

TEST_F(MutexTest, NamesBecomeSafeDistinctFileNames) {
  // Names with a special meaning in paths, or that a careless encoding would merge: ".." becomes
  // "mutex-%2E%2E", "a/b" becomes "mutex-a%2Fb" and "a%2Fb" becomes "mutex-a%252fb".
  const std::u16string names[] = {
      u"plain", u"a/b",   u"a%2Fb",   u"a\\b",   u"..",         u".",      u"a b",
      u"a.b",   u"A_B-c", u"Ünïcode", u"日本語", u"\U0001F600", u"*?<>|:", u"x\n",
  };
  std::set<std::string> files;
  for (const std::u16string& name : names) {
    SCOPED_TRACE(ToUtf8(name));
    const std::string file = MutexFileName(name);
    ASSERT_FALSE(file.empty());
    // Capitals A to F can come only from escapes, since the name is folded to lower case before it
    // is encoded.
    EXPECT_EQ(file.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-%ABCDEF"),
              std::string::npos);
    EXPECT_TRUE(files.insert(file).second) << file << " is taken by another name";
    MutexHandle mutex = CreateMutex(name);
    ASSERT_TRUE(mutex) << LastErrorText();
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  }
  EXPECT_EQ(MutexFileName(u"ÜNÏCODE"), MutexFileName(u"ünïcode"));
  // Every lock file lies directly in the run folder, one per name.
  std::set<std::string> inRunFolder;
  for (const auto& entry : std::filesystem::directory_iterator(RunFolder(root()))) {
    if (entry.path().filename().string().starts_with("mutex-")) {
      EXPECT_TRUE(entry.is_regular_file());
      inRunFolder.insert(entry.path().filename().string());
    }
  }
  // Each handle above closed at the end of its pass, yet its file must still be here, because
  // closing does not remove it.
  EXPECT_EQ(inRunFolder, files);
}

TEST_F(MutexTest, RefusedNamesAndLinksGiveNoHandle) {
  struct Case {
    std::u16string name;
    ErrorCode error;
  };
  // The two long names reach the same length by different ways: 6 + 300 letters, and 6 + 100
  // slashes at three bytes each, both 306 against a limit of 255.
  const Case cases[] = {
      {u"", ERROR_INVALID_NAME},
      {std::u16string(u"a\0b", 3), ERROR_INVALID_NAME},
      {std::u16string(300, u'x'), ERROR_FILENAME_EXCED_RANGE},
      {std::u16string(100, u'/'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    MutexHandle mutex = CreateMutex(c.name);
    EXPECT_FALSE(mutex);
    EXPECT_EQ(GetLastError(), c.error);
  }

  // A link planted in the run folder is not followed: its target is neither made nor
  // locked.
  const std::filesystem::path target = root() / "planted-target";
  // The cases above were refused before any file was opened, so the run folder may not exist yet,
  // and the link needs it.
  std::filesystem::create_directories(RunFolder(root()));
  std::filesystem::create_symlink(target, RunFolder(root()) / MutexFileName(u"Linked"));
  MutexHandle linked = CreateMutex(u"Linked");
  EXPECT_FALSE(linked);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The link dangles, so an open that followed it and created the file would make the target
  // appear here.
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace qv::platform
