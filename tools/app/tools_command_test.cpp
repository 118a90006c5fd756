/*
 * Runs RunToolsCommand in-process against RecordedOperations and compares the exit status, both
 * output streams and the list of calls. The fixture's Run builds a fresh context for each command
 * and logs the closing of the main application into the same list as the operations, so one
 * comparison proves both what ran and in which order. No archive is read or written: the results
 * are those a test sets on operations_.
 */
#include "tools/app/tools_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_device.h"
#include "tools/app/recorded_operations.h"

namespace qv::tools {
namespace {

using testing::Calls;
using testing::RecordedOperations;

class ToolsCommandTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The recorder has no list of its own, so it needs this before the first Run.
    operations_.calls = &calls_;
  }

  // Streams and calls are emptied first, so a test that runs several commands sees only the
  // latest. The results set on operations_ and deviceThere_ carry over from one run to the next.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    calls_.clear();
    const CommandContext context{operations_,
                                 [this](std::ostream& err) {
                                   // The command adds no text of its own when the device is
                                   // missing, so the reason has to be written here.
                                   if (!deviceThere_) err << "qvtools: no device\n";
                                   return deviceThere_;
                                 },
                                 [this] { calls_.push_back("close main application"); }};
    return RunToolsCommand(args, context, out_, err_);
  }

  Calls calls_;
  RecordedOperations operations_;
  bool deviceThere_ = true;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ToolsCommandTest, BackupPrintsTheReportAndFailsWhenAnyItemFailed) {
  // Backed up, unresolved, files not found: the zero at the end leaves no trace in the expected
  // report.
  operations_.linkCounts = {4, 1, 0};
  EXPECT_EQ(Run({"--backup", "\\My Documents"}), kCommandOk);
  EXPECT_EQ(out_.str(),
            "Backup results:\n\nColors:  Success\nSettings:  Success\nLinks:  Success\n"
            "(4 links backed up, 1 unresolved)\n");
  EXPECT_EQ(calls_,
            (Calls{"close main application", "backup colors \\My Documents\\QuorvaneColors.qvc",
                   "backup settings \\My Documents\\QuorvaneSettings.qvs",
                   "backup links \\My Documents\\QuorvaneLinks.qvl"}));
  EXPECT_EQ(err_.str(), "");

  operations_.settingsResult = 1;
  // Settings are named first, yet colours lead the report. The second line break at its end is the
  // command's own, after the one that closes the settings line.
  EXPECT_EQ(Run({"--backup", "\\My Documents", "--items", "settings,colors"}), kCommandFailed);
  EXPECT_EQ(out_.str(), "Backup results:\n\nColors:  Success\nSettings: Error in backup\n\n");
}

TEST_F(ToolsCommandTest, TheCategoryQuestionIsAnsweredByTheFlagAndNoWithoutIt) {
  operations_.askCategoryColors = true;
  ASSERT_EQ(Run({"--backup", "\\My Documents", "--items", "colors"}), kCommandOk);
  // The recorder logs the answer after the archive, which makes it the last call.
  EXPECT_EQ(calls_.back(), "asked: no");
  ASSERT_EQ(Run({"--restore", "\\My Documents\\QuorvaneColors.qvc", "--item", "colors",
                 "--category-colors", "yes"}),
            kCommandOk);
  EXPECT_EQ(calls_.back(), "asked: yes");
  EXPECT_EQ(out_.str(), "Quorvane colors restored.\n");
}

TEST_F(ToolsCommandTest, RestorePrintsTheOutcomeAndSaysWhyItFailed) {
  operations_.linksResult = 0;
  EXPECT_EQ(Run({"--restore", "\\My Documents\\QuorvaneLinks.qvl", "--item", "links"}), kCommandOk);
  EXPECT_EQ(calls_, (Calls{"close main application",
                           "restore links \\My Documents\\QuorvaneLinks.qvl clearing"}));
  EXPECT_EQ(out_.str(), "Quorvane links restored.\n");

  // 2 is the code for an archive of the wrong kind. The recorder opens no file, so the name x.qvc
  // plays no part, and "settings" in the message comes from --item.
  operations_.settingsResult = 2;
  EXPECT_EQ(Run({"--restore", "\\My Documents\\x.qvc", "--item", "settings"}), kCommandFailed);
  EXPECT_EQ(out_.str(), "Error.  Unable to restore settings.\n");
  EXPECT_EQ(err_.str(),
            "qvtools: \\My Documents\\x.qvc: the file is not a Quorvane settings "
            "archive\n");
}

TEST_F(ToolsCommandTest, ResetNeedsYesAndPrintsTheFinishedText) {
  EXPECT_EQ(Run({"--reset", "colors,links"}), kCommandUsage);
  // An empty list also shows that the main application was not asked to close.
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(err_.str(), "qvtools: a reset cannot be undone: add --yes to reset colors,links\n");

  EXPECT_EQ(Run({"--reset", "colors,links", "--yes"}), kCommandOk);
  // Flags are set before links are removed, and settings, not chosen, are absent.
  EXPECT_EQ(calls_, (Calls{"close main application", "reset flags colors", "remove links"}));
  EXPECT_EQ(out_.str(), "Finished.  Please re-start Quorvane to complete the reset operation.\n");
}

TEST_F(ToolsCommandTest, HostPathsInsideTheDeviceBecomeDevicePaths) {
  // A host path has no leading backslash, so it goes through the conversion that the other tests'
  // device paths skip.
  ASSERT_EQ(Run({"--backup", HostPath("My Documents").string(), "--items", "settings"}),
            kCommandOk);
  EXPECT_EQ(calls_.back(), "backup settings \\My Documents\\QuorvaneSettings.qvs");
}

TEST_F(ToolsCommandTest, HelpNeedsNoDeviceButEveryActionDoes) {
  // Help returns from the parse, before the device is asked for.
  deviceThere_ = false;
  EXPECT_EQ(Run({"--help"}), kCommandOk);
  EXPECT_NE(out_.str().find("--backup FOLDER"), std::string::npos) << out_.str();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--backup", "\\My Documents"},
        std::vector<std::string>{"--restore", "\\x.qvs", "--item", "settings"},
        std::vector<std::string>{"--reset", "links", "--yes"}}) {
    EXPECT_EQ(Run(args), kCommandFailed);
    // The device is asked for before the main application is closed, so not even the closing is
    // recorded.
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(err_.str(), "qvtools: no device\n");
  }
  // Bad arguments are told first.
  EXPECT_EQ(Run({"--reset", "links"}), kCommandUsage);
}

TEST_F(ToolsCommandTest, BadArgumentsAreOneLineOnStandardErrorAndRunNothing) {
  // The cases stop at different stages: CLI11 itself refuses a missing value, two actions together
  // or "maybe", while item words such as "colours", stray arguments and a host path outside the
  // device are refused after the parse. The empty case falls through to the final message.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--backup"},
      {"--backup", ""},
      {"--backup", "\\My Documents", "--items", "colours"},
      {"--backup", "\\My Documents", "--items", ""},
      {"--backup", "\\My Documents", "--restore", "\\x.qvs"},
      {"--restore", "\\My Documents\\x.qvs"},
      {"--restore", "\\x.qvs", "--item", "notes"},
      {"--reset", "everything", "--yes"},
      {"--items", "links"},
      {"--backup", "/definitely/not/on/the/device"},
      {"--backup", "\\My Documents", "--category-colors", "maybe"},
      {"--bakup", "\\My Documents"},
      {"backup", "\\My Documents"},
      {"--backup", "\\My Documents", "\\Other"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& arg : args)
      line += arg + " ";
    // Names the arguments in the output when a check in this round fails.
    SCOPED_TRACE(line);
    EXPECT_EQ(Run(args), kCommandUsage);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(out_.str(), "");
    const std::string error = err_.str();
    ASSERT_FALSE(error.empty());
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(error.rfind("qvtools: ", 0), 0u) << error;
    // The first line break being the last character proves that there is exactly one line.
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
  }
}

}  // namespace
}  // namespace qv::tools
