/*
 * Runs RunFindCli in process against a temporary device filled with demo data, and checks its exit
 * status, its hits on one string stream and its errors on the other. The fixture clears both
 * streams before a run, so each check sees one run's text alone. Besides hit lines and JSON, the
 * cases cover options stored on the device, refused arguments, a missing or damaged store and the
 * limits on the search text. The last test starts the installed program through a shell instead,
 * to cover its main function too.
 */
#include "find/cli/find_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "common/platform/time.h"
#include "find/options/search_options.h"
#include "testing/demo_data.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using qv::testing::ScopedEnv;

class FindCliTest : public qv::testing::DeviceTest {
 protected:
  // The base fixture goes first, so that the import has a device to fill. A failed import is a
  // fatal failure here, and GoogleTest then skips the test body.
  void SetUp() override {
    DeviceTest::SetUp();
    std::string error;
    ASSERT_TRUE(qv::testing::ImportDemoData(&error)) << error;
  }

  // Clears what the previous run wrote, so a test that needs earlier output must copy it first.
  // The terminal flag keeps its default of false, which is why a successful run leaves err_ empty.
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
  // Kind 2 is a contact. The record identifier that follows is left unchecked.
  EXPECT_EQ(line.substr(0, 2), "2\t");
  // The leading tab and the closing newline pin these as the last three fields: title, label and
  // right side.
  EXPECT_NE(line.find("\tSmith, John\tContact\t+1 (555) 010-0100\n"), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_TRUE(err_.str().empty());
}

TEST_F(FindCliTest, JsonLinesAndTypeAheadGiveTheSameHits) {
  ASSERT_EQ(Run({"--json", "--kinds", "tasks,alarmnotes", "a"}), 0) << err_.str();
  // A copy, because the second run below clears out_.
  const std::string plain = out_.str();
  std::istringstream lines(plain);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    auto hit = nlohmann::json::parse(line);
    // "when" is not in this list because a hit without a date, such as an alarm note, has no such
    // member.
    for (const char* key : {"oid", "kind", "ref", "date", "title", "left", "right"}) {
      EXPECT_TRUE(hit.contains(key)) << key << " missing in " << line;
    }
    // The two kinds asked for: 0 is an alarm note, 3 a task.
    EXPECT_TRUE(hit["kind"] == 0 || hit["kind"] == 3) << line;
    ++count;
  }
  EXPECT_GT(count, 2);
  // The text "a" has a single prefix, itself, so the engine gets one prefetch of "a" and then the
  // search for the same text. The prefetch must neither add hits nor swallow them.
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

TEST_F(FindCliTest, JsonHitsNameTheirKindAndGiveTheirDateAsLocalText) {
  // A zone without daylight time: hits convert by today's rules, whatever the year.
  platform::ScopedDeviceTimeZone zone(u"Asia/Tokyo");
  ASSERT_TRUE(zone.ok());
  const struct {
    const char* kinds;
    const char* text;
    int kind;
    const char* kindName;
    std::optional<std::string> when;  // none: the member is absent
  } cases[] = {
      // Stored 14:00 UTC; Tokyo is nine hours ahead.
      {"appointments", "dentist", 1, "appointment", "2004-03-14T23:00:00"},
      // An all-day start is the local date as stored.
      {"appointments", "birthday", 4, "all-day appointment", "2004-04-02T00:00:00"},
      {"tasks", "acme", 3, "task", "2004-03-15T00:00:00"},
      {"tasks", "holiday", 3, "task", std::nullopt},  // the no-date value
      {"contacts", "smith", 2, "contact", std::nullopt},
      {"alarmnotes", "bank", 0, "alarm note", std::nullopt},  // its time is the title
  };
  // Each text matches exactly one demo record of its kind, so the whole output is one JSON object
  // and can be parsed as it stands.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Run({"--json", "--kinds", c.kinds, c.text}), 0) << err_.str();
    const std::string line = out_.str();
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    const auto hit = nlohmann::json::parse(line);
    EXPECT_EQ(hit["kind"], c.kind);
    EXPECT_EQ(hit["kindName"], c.kindName);
    if (c.when) {
      // The fallback "" turns a missing member into an ordinary mismatch instead of an exception.
      EXPECT_EQ(hit.value("when", ""), *c.when) << line;
    } else {
      EXPECT_FALSE(hit.contains("when")) << line;
    }
  }
}

// The count and time are for a person: only a terminal gets them, after the hits.
TEST_F(FindCliTest, ATerminalGetsTheCountAndTimeAsTheLastLine) {
  // regex_match has to cover the whole string, so this also proves that nothing else was written
  // to the error stream. "1 hit in 0.04 s" and "0 hits in 0.01 s" both fit.
  const std::regex summary(R"(^(\d+) hits? in \d+\.\d\d s\n$)");
  const struct {
    std::vector<std::string> args;
    const char* count;
  } cases[] = {
      {{"--kinds", "contacts", "smith"}, "1"},
      {{"--kinds", "contacts", "no such text"}, "0"},
      {{"--json", "--kinds", "alarmnotes", "the"}, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    out_.str("");
    err_.str("");
    // Called directly, since Run cannot pass the terminal flag; hence the clearing by hand above.
    ASSERT_EQ(RunFindCli(c.args, out_, err_, true), 0) << err_.str();
    // A named string, because the match results point into it and are read below.
    const std::string error = err_.str();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(error, match, summary)) << error;
    EXPECT_EQ(match[1], c.count);
    const std::string hits = out_.str();
    EXPECT_EQ(std::to_string(std::count(hits.begin(), hits.end(), '\n')), c.count) << hits;
  }
  // A failure is its one line, with no count after it.
  out_.str("");
  err_.str("");
  EXPECT_EQ(RunFindCli({"--kinds", "people", "x"}, out_, err_, true), 2);
  const std::string failure = err_.str();
  EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << failure;
}

TEST_F(FindCliTest, HelpDescribesThePlainColumns) {
  // Help succeeds although the required TEXT is absent, and it goes to the output stream, not the
  // error stream.
  ASSERT_EQ(Run({"--help"}), 0);
  for (const char* part : {"five fields separated by tabs", "1. kind: 0 alarm note",
                           "2. record identifier", "3. title", "4. the kind's label",
                           "5. the second line's right side", "when (local date and time)"}) {
    EXPECT_NE(out_.str().find(part), std::string::npos) << part << "\n" << out_.str();
  }
}

TEST_F(FindCliTest, SearchOptionsFromTheCommandLine) {
  // Hamburg stands only in the notes of Smith's record. The default type does not look there,
  // while type 2 looks at nothing else.
  ASSERT_EQ(Run({"--kinds", "contacts", "hamburg"}), 0);
  EXPECT_EQ(out_.str(), "") << "notes are not searched by default";
  ASSERT_EQ(Run({"--kinds", "contacts", "--search-type", "2", "hamburg"}), 0);
  EXPECT_NE(out_.str().find("Smith, John"), std::string::npos);
  // The record says "Smith", so "SMITH" finds it only when case is ignored.
  ASSERT_EQ(Run({"--kinds", "contacts", "--case-sensitive", "SMITH"}), 0);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(FindCliTest, StoredOptionsApplyUnlessTheFlagsOverrideThem) {
  // Saved to the device before the runs, each of which loads the options afresh.
  SearchOptions stored;
  stored.SetSearchType(kSearchNotesOnly);
  stored.SetSearchCase(kCaseSensitive);
  stored.AddToHistory(u"hamburg");
  stored.Save();
  ASSERT_EQ(Run({"--kinds", "contacts", "hamburg"}), 0);
  EXPECT_EQ(out_.str(), "") << "case-sensitive: the note says Hamburg";
  ASSERT_EQ(Run({"--kinds", "contacts", "Hamburg"}), 0);
  EXPECT_NE(out_.str().find("Smith, John"), std::string::npos) << "notes only";
  // The flag replaces the stored type alone; case stays sensitive. The spelling is right, so the
  // empty result comes from leaving out the notes.
  ASSERT_EQ(Run({"--kinds", "contacts", "--search-type", "1", "Hamburg"}), 0);
  EXPECT_EQ(out_.str(), "");

  // Nothing of a run reaches the registry.
  SearchOptions after;
  // The run with type 1 must not have changed the stored type, and the searches for "Hamburg" must
  // not have joined the history.
  after.Load();
  EXPECT_EQ(after.searchType(), kSearchNotesOnly);
  EXPECT_EQ(after.searchCase(), kCaseSensitive);
  EXPECT_EQ(after.history(), std::vector<std::u16string>{u"hamburg"});
}

TEST_F(FindCliTest, BadArgumentsAndMissingDevice) {
  // In order: no TEXT, an unknown kind, a type outside 0 to 2, an unknown option and an empty
  // TEXT. Some are refused by the parser and others by later checks, but all must give status 2
  // and a single line.
  const std::vector<std::vector<std::string>> bad = {
      {}, {"--kinds", "people", "x"}, {"--search-type", "3", "x"}, {"--bogus", "x"}, {""},
  };
  for (const auto& args : bad) {
    EXPECT_EQ(Run(args), 2) << (args.empty() ? "(none)" : args[0]);
    const std::string error = err_.str();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(out_.str(), "");
  }
  // Status 1, not 2: the arguments are well formed, but the folder holds no device.
  EXPECT_EQ(Run({"--device", (root() / "nowhere").string(), "x"}), 1);
  EXPECT_NE(err_.str().find("no device"), std::string::npos);
  // The way out: how a device is chosen, and how one is made.
  EXPECT_NE(err_.str().find("--device DIR or $QV_DEVICE"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("qvdevice init --device DIR"), std::string::npos) << err_.str();
}

// The engine answers a missing database with no hits; a store that cannot be read is
// an error, not a search that found nothing.
TEST_F(FindCliTest, AnUnreadableStoreIsAnError) {
  qv::testing::TempDevice::ReleaseConnections();
  const auto store = device().StoreFile();
  // Cutting the file in half leaves a store that exists but fails the device check, so the run
  // ends before the engine starts.
  std::filesystem::resize_file(store, std::filesystem::file_size(store) / 2);
  EXPECT_EQ(Run({"smith"}), 1);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(),
            "qvfind-cli: " + store.string() + ": damaged (database disk image is malformed)\n");
}

// QV_DEVICE names the fixture's device: an empty --device used to fall back to it.
TEST_F(FindCliTest, AnEmptyDeviceIsRefused) {
  // The first two reach the parser, which leaves a present option with an empty value. The third
  // is caught by the scan before parsing, as the parser could take "smith" for the folder. Both
  // paths must give the same message.
  const std::vector<std::vector<std::string>> cases = {
      {"--device", "", "smith"}, {"smith", "--device", ""}, {"--device=", "smith"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(Run(args), 2);
    EXPECT_EQ(err_.str(),
              "qvfind-cli: --device is empty: give the device folder, or leave --device out for "
              "$QV_DEVICE, else the default device\n");
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(FindCliTest, AnEmptyQvDeviceCountsAsUnset) {
  const auto xdg = root() / "xdg";
  // With no --device and an empty QV_DEVICE, the default folder is derived from XDG_DATA_HOME,
  // which points at a place without a device.
  ScopedEnv device("QV_DEVICE", "");
  ScopedEnv data("XDG_DATA_HOME", xdg.string());
  EXPECT_EQ(Run({"smith"}), 1);
  const std::string expected = "qvfind-cli: no device at " + (xdg / "quorvane" / "device").string();
  // rfind from position 0 tests for a prefix; the advice that follows the path is not compared.
  EXPECT_EQ(err_.str().rfind(expected, 0), 0u) << err_.str();
}

TEST_F(FindCliTest, SearchTextsAreValidUtf8OfAtMost255Units) {
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
  std::string faces;
  // 127 faces make 254 units. One "q" more gives 255, the longest text allowed, and one face more
  // gives 256. The limit counts UTF-16 units, not bytes: the accepted text is 509 bytes long.
  for (int i = 0; i < 127; ++i)
    faces += face;
  const std::string tooLong =
      "qvfind-cli: the search text is longer than 255 characters (UTF-16 units)\n";
  const std::string malformed = "qvfind-cli: the search text is not valid UTF-8\n";
  const struct {
    const char* name;
    std::string text;
    int status;
    std::string error;
  } cases[] = {
      {"255 units", std::string(255, 'q'), 0, ""},
      {"256 units", std::string(256, 'q'), 2, tooLong},
      {"pairs and one more, 255 units", faces + "q", 0, ""},
      {"pairs, 256 units", faces + face, 2, tooLong},
      {"100,000 characters", std::string(100'000, 'q'), 2, tooLong},
      {"malformed", "sm\xFFith", 2, malformed},
      {"cut short", "smit\xC3", 2, malformed},
      {"a lone surrogate encoded", "sm\xED\xA0\x80ith", 2, malformed},
  };
  // The accepted texts need not find anything; a finished search without hits is also status 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run({"--kinds", "contacts", c.text}), c.status);
    EXPECT_EQ(err_.str(), c.error);
  }
  // Typing a long text would have posted a prefetch for each of its prefixes first.
  EXPECT_EQ(Run({"--type-ahead", std::string(256, 'q')}), 2);
  EXPECT_EQ(err_.str(), tooLong);
}

TEST_F(FindCliTest, TheBuiltProgramSearches) {
  const char* bin = std::getenv("QV_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  // The quotes keep a device path with spaces in one piece, and 2>&1 brings errors into the same
  // pipe, so they show up in the checks below.
  const std::string command = std::string(bin) + "/qvfind-cli --device '" + root().string() +
                              "' --kinds appointments dentist 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    output += buffer;
  // Closed only after reading to the end, so the program is not cut off while writing. The result
  // is a wait status, which is 0 only for a normal exit with status 0.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_NE(output.find("\tDentist\tAppointment\t"), std::string::npos) << output;
  // Standard error is a pipe here, not a terminal: no count follows the hit.
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

}  // namespace
}  // namespace qv::find
