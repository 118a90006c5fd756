/*
 * Runs the settings load command and checks its text and JSON output against the field and colour
 * tables of the settings code. The tests work through the command line: they store registry values
 * with reg set, run load, then search the output or read the registry back. A load also writes to
 * the registry, so the order of runs within a test is part of what is checked.
 */
#include "devtools/qvdevice/settings_view.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "common/colours/colours.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/settings/settings_fields.h"
#include "devtools/qvdevice/command_test_fixture.h"

namespace qv::devtools {
namespace {

using namespace qv::platform;
using namespace qv::settings;

// The hive is spelled out because this form goes to the reg command; Dword opens its key under
// HKEY_LOCAL_MACHINE instead.
const std::string kSuite = "HKLM\\SOFTWARE\\Halvorsk, Inc.\\Quorvane";

class SettingsCommandTest : public CommandTest {
 protected:
  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after a hit, not past the whole hit. Two equal lines in a
    // row share a newline, so "\nA\nA\n" counts as two of "\nA\n"; skipping the full length would
    // miss the repeat.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++count;
    return count;
  }
  static std::optional<std::uint32_t> Dword(std::u16string_view key, std::u16string_view name) {
    HKey handle;
    // A key that does not open gives nullopt, which equals no expected number, so the comparison
    // in the test fails.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, &handle) != ERROR_SUCCESS) return std::nullopt;
    return RegReadDword(handle, name);
  }
};

TEST_F(SettingsCommandTest, LoadPrintsEveryFieldOfEveryBlockOnce) {
  const CommandResult result = Run({"settings", "load"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string out = "\n" + result.out;  // every line starts after a newline
  for (const BlockInfo& block : SettingsBlocks()) {
    for (const FieldInfo& field : block.fields) {
      // The " = " closes the name, so a field whose name merely begins with this one does not add
      // to the count.
      const std::string name = ToUtf8(block.valueName) + "." + std::string(field.name) + " = ";
      EXPECT_EQ(Count(out, "\n" + name), 1u) << name;
    }
  }
  for (const char* line : {
           "\nApplication.StartView = 100\n",
           "\nCore.Global.WorkingHours = Sun 0-0, Mon 480-1020, Tue 480-1020, Wed 480-1020, "
           "Thu 480-1020, Fri 480-1020, Sat 0-0\n",
           "\nCore.Global.Word92 = 0\n",
           "\nCore.Display.FontFace = \"Tahoma\"\n",
           "\nCore.Notes.Half24 = 10\n",
           "\nTasks.State.Filter = word 0x00000004 categories none\n",
           "\nViewOrder.Entries = 100 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
           "\nCore.JournalFile = \"\\\\My Documents\\\\Quorvane.jnl\"\n",
           "\nContacts.Groupname = \"Contacts\"\n",
           "\nLineIndex = 101\n",
           "\nTaskOpt.WrapTasks = 1\n",
           "\nInternalFormats = none\n",
       }) {
    EXPECT_EQ(Count(out, line), 1u) << line;
  }
  // Every colour with its id and value, and the date picker.
  for (int table = 0; table < colours::ColorTableCount(); ++table) {
    const auto& block = colours::StoredBlocks()[colours::ColorTables()[table].block];
    for (int entry = 0; entry < colours::ColorCount(table); ++entry) {
      const std::string line = "\n" + ToUtf8(block.valueName) + "[" + std::to_string(entry) + "] " +
                               std::to_string(colours::ColorId(table, entry)) + " = ";
      EXPECT_EQ(Count(out, line), 1u) << line;
    }
  }
  EXPECT_EQ(Count(out, "\nDatePicker.Colors["), 6u);
}

TEST_F(SettingsCommandTest, LoadActsAsAStartingProgram) {
  ASSERT_EQ(Run({"reg", "set", kSuite, "ResetSettings", "--type", "dword", "1"}).status, 0);
  // Zero differs from the 1 that a load prints when nothing is stored, so the output tells whether
  // the stored value or the reset won.
  ASSERT_EQ(Run({"reg", "set", kSuite, "TaskOpt.WrapTasks", "--type", "dword", "0"}).status, 0);
  ASSERT_EQ(Run({"reg", "set", "HKLM\\SYSTEM\\GDI\\GLYPHCACHE", "limit", "--type", "dword", "8192"})
                .status,
            0);
  const CommandResult result = Run({"settings", "load"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Count(result.out, "\nTaskOpt.WrapTasks = 1\n"), 1u);  // the reset was honoured
  EXPECT_EQ(Dword(kSuiteKey, u"ResetSettings"), 0u);
  // The limit set above is kept under PSGGCV, while 16384 takes its place in the glyph cache key.
  EXPECT_EQ(Dword(kSuiteKey, u"PSGGCV"), 8192u);
  EXPECT_EQ(Dword(kGlyphCacheKey, u"limit"), 16384u);
  // The next load reads the stored value again.
  EXPECT_EQ(Count(Run({"settings", "load"}).out, "\nTaskOpt.WrapTasks = 0\n"), 1u);
}

TEST_F(SettingsCommandTest, TheJsonFormHoldsTheSameRecord) {
  // Word 0x81001 and category 2.
  std::string filter = "01 10 08 00 04";
  // The 04 above is already the first byte after the four-byte word, so the loop starts at 1 and
  // the value ends up 4 + 128 = 132 bytes long.
  for (int i = 1; i < 128; ++i)
    filter += " 00";
  ASSERT_EQ(Run({"reg", "set", kSuite, "CatFilter.Week", "--type", "binary", filter}).status, 0);
  const CommandResult result = Run({"settings", "load", "--json"});
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json doc = nlohmann::json::parse(result.out);
  for (const BlockInfo& block : SettingsBlocks()) {
    const std::string name = ToUtf8(block.valueName);
    // The document is const, and operator[] on a const object needs the key to exist, so the test
    // stops here when the block is absent.
    ASSERT_TRUE(doc["blocks"].contains(name)) << name;
    EXPECT_EQ(doc["blocks"][name].size(), block.fields.size()) << name;
  }
  EXPECT_EQ(doc["blocks"]["Application"]["StartView"], 100);
  EXPECT_EQ(doc["blocks"]["Core.Global"]["WorkingHours"][1],
            (nlohmann::json{{"start", 480}, {"end", 1020}}));
  // What was stored as CatFilter.Week comes back as the Filter field of Week.State. The bytes 01
  // 10 08 00 are read lowest first, and bit 2 of the 04 gives category 2.
  EXPECT_EQ(doc["blocks"]["Week.State"]["Filter"]["word"], 0x81001);
  EXPECT_EQ(doc["blocks"]["Week.State"]["Filter"]["categories"], (nlohmann::json{2}));
  EXPECT_EQ(doc["blocks"]["Core.Notes"]["FontFace"], "Tahoma");
  EXPECT_EQ(doc["strings"]["Contacts.Groupname"], "Contacts");
  EXPECT_EQ(doc["values"]["LineIndex"], 101);
  EXPECT_EQ(doc["values"]["CurrentVersion"], true);
  ASSERT_EQ(doc["colours"]["tables"].size(), static_cast<std::size_t>(colours::ColorTableCount()));
  EXPECT_EQ(doc["colours"]["tables"][0]["colours"][0]["id"], colours::ColorId(0, 0));
  EXPECT_EQ(doc["colours"]["tables"][0]["colours"][0]["value"], colours::ColorValue(0, 0));
  EXPECT_EQ(doc["colours"]["datePicker"].size(), 6u);
}

TEST_F(SettingsCommandTest, LoadNeedsADevice) {
  std::ostringstream out;
  std::ostringstream err;
  // Calls RunQvdevice directly with a device path that this test does not create, and keeps both
  // streams apart to check that the failure reaches only the error stream.
  EXPECT_EQ(RunQvdevice({"settings", "load", "--device", (root() / "none").string()}, out, err),
            kExitFailure);
  EXPECT_NE(err.str().find("qvdevice: settings load: no device"), std::string::npos) << err.str();
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
}  // namespace qv::devtools
