#include "find/cli/find_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "find/options/search_options.h"
#include "testing/demo_data.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

class FindCliTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    std::string error;
    ASSERT_TRUE(qv::testing::ImportDemoData(&error)) << error;
  }

  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunFindCli(args, out_, err_);
  }

  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(FindCliTest, PrintsOneTabSeparatedLinePerHit) {
  ASSERT_EQ(Run({"--device", root().string(), "--kinds", "contacts", "smith"}), 0) << err_.str();
  const std::string line = out_.str();
  EXPECT_EQ(line.substr(0, 2), "2\t");
  EXPECT_NE(line.find("\tSmith, John\tContact\t+1 (555) 010-0100\n"), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_TRUE(err_.str().empty());
}

TEST_F(FindCliTest, JsonLinesAndTypeAheadGiveTheSameHits) {
  ASSERT_EQ(Run({"--json", "--kinds", "tasks,alarmnotes", "a"}), 0) << err_.str();
  const std::string plain = out_.str();
  std::istringstream lines(plain);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    auto hit = nlohmann::json::parse(line);
    for (const char* key : {"oid", "kind", "ref", "date", "title", "left", "right"}) {
      EXPECT_TRUE(hit.contains(key)) << key << " missing in " << line;
    }
    EXPECT_TRUE(hit["kind"] == 0 || hit["kind"] == 3) << line;
    ++count;
  }
  EXPECT_GT(count, 2);
  ASSERT_EQ(Run({"--json", "--type-ahead", "--kinds", "tasks,alarmnotes", "a"}), 0);
  // The blocks of two kinds come in the order the workers finish: compare the lines.
  auto sortedLines = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
      out.push_back(l);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(sortedLines(out_.str()), sortedLines(plain));
}

TEST_F(FindCliTest, SearchOptionsFromTheCommandLine) {
  ASSERT_EQ(Run({"--kinds", "contacts", "hamburg"}), 0);
  EXPECT_EQ(out_.str(), "") << "notes are not searched by default";
  ASSERT_EQ(Run({"--kinds", "contacts", "--search-type", "2", "hamburg"}), 0);
  EXPECT_NE(out_.str().find("Smith, John"), std::string::npos);
  ASSERT_EQ(Run({"--kinds", "contacts", "--case-sensitive", "SMITH"}), 0);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(FindCliTest, StoredOptionsApplyUnlessTheFlagsOverrideThem) {
  SearchOptions stored;
  stored.SetSearchType(kSearchNotesOnly);
  stored.SetSearchCase(kCaseSensitive);
  stored.AddToHistory(u"hamburg");
  stored.Save();
  ASSERT_EQ(Run({"--kinds", "contacts", "hamburg"}), 0);
  EXPECT_EQ(out_.str(), "") << "case-sensitive: the note says Hamburg";
  ASSERT_EQ(Run({"--kinds", "contacts", "Hamburg"}), 0);
  EXPECT_NE(out_.str().find("Smith, John"), std::string::npos) << "notes only";
  ASSERT_EQ(Run({"--kinds", "contacts", "--search-type", "1", "Hamburg"}), 0);
  EXPECT_EQ(out_.str(), "");

  // Nothing of a run reaches the registry.
  SearchOptions after;
  after.Load();
  EXPECT_EQ(after.searchType(), kSearchNotesOnly);
  EXPECT_EQ(after.searchCase(), kCaseSensitive);
  EXPECT_EQ(after.history(), std::vector<std::u16string>{u"hamburg"});
}

TEST_F(FindCliTest, BadArgumentsAndMissingDevice) {
  const std::vector<std::vector<std::string>> bad = {
      {}, {"--kinds", "people", "x"}, {"--search-type", "3", "x"}, {"--bogus", "x"}, {""},
  };
  for (const auto& args : bad) {
    EXPECT_EQ(Run(args), 2) << (args.empty() ? "(none)" : args[0]);
    const std::string error = err_.str();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(out_.str(), "");
  }
  EXPECT_EQ(Run({"--device", (root() / "nowhere").string(), "x"}), 1);
  EXPECT_NE(err_.str().find("no device"), std::string::npos);
}

TEST_F(FindCliTest, TheBuiltProgramSearches) {
  const char* bin = std::getenv("QV_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string command = std::string(bin) + "/qvfind-cli --device '" + root().string() +
                              "' --kinds appointments dentist";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    output += buffer;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_NE(output.find("\tDentist\tAppointment\t"), std::string::npos) << output;
}

}  // namespace
}  // namespace qv::find
