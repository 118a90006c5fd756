/*
 * Tests AskSaveFileName against a scripted dialog and a temporary device. The fixture's Ask
 * installs the answer, makes the call and keeps the result path and the recorded requests for the
 * test to check. The tests cover what the dialog is asked, how its answer is cleaned up, and what
 * happens to a file or folder already at the path.
 */
#include "common/files/ask_save_file_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/files/journal.h"
#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/resources.h"
#include "standins/hvfiledlg/hvfiledlg.h"
#include "standins/hvfiledlg/scripted_file_dialog.h"
#include "testing/temp_device.h"

namespace qv::files {
namespace {

using namespace qv::platform;
using namespace qv::standins;

// Any three texts of the resource library will do: what matters is that each arrives
// where it belongs.
constexpr std::uint32_t kDescription = kStrJournalMenu;
constexpr std::uint32_t kPattern = kStrJournalView;
constexpr std::uint32_t kExtension = 63502;

using qv::standins::testing::ScriptedDialog;

class AskSaveFileNameTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before the device is used.
    if (HasFatalFailure()) return;
    extension_ = SuiteString(kExtension);
    // With an empty extension the cases that expect one to be appended would prove nothing.
    ASSERT_FALSE(extension_.empty());
  }
  // Asks with the answer given; the path is "unchanged" until the call sets it.
  bool Ask(std::optional<std::u16string> answer) {
    ScriptedDialog dialog(std::move(answer));
    // The marker shows whether the call wrote to the path: it must survive each call that gives
    // false.
    path_ = u"unchanged";
    const bool chosen = AskSaveFileName(HWnd{7}, &path_, kDescription, kPattern, kExtension);
    // Copied out because `dialog` ends with this function.
    requests_ = dialog.requests;
    return chosen;
  }
  std::filesystem::path Host(std::u16string_view devicePath) {
    return *DeviceToHostPath(devicePath);
  }

  std::u16string extension_;
  std::u16string path_;
  std::vector<FileDialogRequest> requests_;
};

TEST_F(AskSaveFileNameTest, AsksTheSaveDialogAndGivesFalseOnCancel) {
  EXPECT_FALSE(Ask(std::nullopt));
  EXPECT_EQ(path_, u"unchanged");
  ASSERT_EQ(requests_.size(), 1u);
  const FileDialogRequest& asked = requests_[0];
  EXPECT_EQ(asked.kind, FileDialogKind::Save);
  EXPECT_EQ(asked.owner, HWnd{7});
  EXPECT_EQ(asked.filters,
            (std::vector<FileFilter>{{SuiteString(kDescription), SuiteString(kPattern)}}));
  EXPECT_EQ(asked.defaultExtension, extension_);
  EXPECT_EQ(asked.flags, OFN_OVERWRITEPROMPT);
  // The file name is empty because the buffer is handed over zeroed.
  EXPECT_EQ(asked.fileName, u"");
}

TEST_F(AskSaveFileNameTest, TheAnswerIsCleanedUp) {
  struct Case {
    std::u16string answer;
    // No value means that the call must give false and leave the path alone.
    std::optional<std::u16string> path;
  };
  const std::u16string dotted = u"\\My Documents\\name.";
  // The last case is 1 + 257 + 1 = 259 characters, which just fits the buffer. Its final "." then
  // calls for the extension, which makes the path at least 260 long, so it is refused.
  const Case cases[] = {
      {u"\\My Documents\\plain.txt", u"\\My Documents\\plain.txt"},
      {u"\\\\My Documents\\a.txt", u"\\My Documents\\a.txt"},
      {u"\\\\\\My Documents\\a.txt", u"\\\\My Documents\\a.txt"},  // only the first goes
      {dotted, dotted + extension_},
      {u"\\" + dotted, dotted + extension_},
      // No "." at all: the dialog itself completes the name.
      {u"\\My Documents\\name", u"\\My Documents\\name." + extension_},
      // The buffer holds 259 characters; the extension must still fit.
      {u"\\" + std::u16string(kMaxPath - 2, u'x'), std::nullopt},
      {u"\\" + std::u16string(kMaxPath - 3, u'x') + u".", std::nullopt},
  };
  for (const Case& c : cases) {
    const bool chosen = Ask(c.answer);
    EXPECT_EQ(chosen, c.path.has_value()) << c.answer.size();
    EXPECT_EQ(path_, c.path.value_or(u"unchanged")) << c.answer.size();
  }
}

TEST_F(AskSaveFileNameTest, AnExistingFileIsDeletedFirst) {
  const std::u16string target = u"\\My Documents\\Export.txt";
  std::ofstream(Host(target)) << "old";
  ASSERT_TRUE(FileExists(target));
  ASSERT_TRUE(Ask(target));
  EXPECT_EQ(path_, target);
  EXPECT_FALSE(std::filesystem::exists(Host(target)));
  // Also under the name the doubled "\" stood for.
  std::ofstream(Host(target)) << "old";
  ASSERT_TRUE(Ask(u"\\" + target));
  EXPECT_FALSE(std::filesystem::exists(Host(target)));
}

// Both an empty and a filled folder are tried, so that a deletion able to remove empty folders
// would be noticed.
TEST_F(AskSaveFileNameTest, WhatCannotBeDeletedGivesFalse) {
  const std::u16string empty = u"\\My Documents\\Folder.txt";
  const std::u16string full = u"\\My Documents\\Full.txt";
  ASSERT_TRUE(CreateDirectory(empty));
  ASSERT_TRUE(CreateDirectory(full));
  std::ofstream(Host(full) / "inner") << "x";
  for (const std::u16string& target : {empty, full}) {
    EXPECT_FALSE(Ask(target));
    EXPECT_EQ(path_, u"unchanged");
    EXPECT_TRUE(DirectoryExists(target));
  }
}

}  // namespace
}  // namespace qv::files
