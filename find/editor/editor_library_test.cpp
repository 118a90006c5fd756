// Find's openings against the stand-in editor library, read back from its call log.
#include "find/editor/editor_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/files/journal.h"
#include "common/settings/settings_test_util.h"
#include "find/editor/option_records.h"
#include "standins/quorvaneeditor/test_items.h"
#include "testing/scoped_env.h"

namespace qv::find {
namespace {

using platform::HWnd;
using platform::Oid;
using platform::SystemTime;
using settings::Settings;

// One logged call: the function's name and its arguments as text. The fields sit in a map, so a
// comparison against a whole map ignores the order in which they were logged but fails on a
// missing or an extra one.
struct LogLine {
  std::string function;
  std::map<std::string, std::string> fields;
};

// Gives two lowercase digits for each byte, so the length of the result is twice the byte count;
// the size checks below rely on that.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string hex;
  // Room for two digits and the terminator that snprintf writes; a shorter array would lose the
  // second digit.
  char digits[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

class EditorLibraryTest : public settings::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // code below would go on with a root that may not be ready.
    if (HasFatalFailure()) return;
    log_ = root() / "editor.log";
    // The variable can be set only once root() is known, hence an optional that is filled here and
    // not in a constructor.
    logEnv_.emplace("QV_EDITOR_LOG", log_.string());
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the override goes first, while the base fixture still stands.
    logEnv_.reset();
    SettingsTest::TearDown();
  }

  // Reads the whole file anew at each call, and gives an empty list when there is no log. Words
  // are split at white space: "QuorvaneEditor_HandleActivationChange state=1" becomes that
  // function name and one field, "state" with "1". A value holding a space would break apart and
  // fail the check below.
  std::vector<LogLine> Log() const {
    std::vector<LogLine> lines;
    std::ifstream in(log_);
    std::string text;
    while (std::getline(in, text)) {
      std::istringstream words(text);
      LogLine line;
      words >> line.function;
      std::string word;
      while (words >> word) {
        // Only the first equals sign splits, so a value may hold more of them. Without one the
        // failure is recorded and the loop goes on: npos + 1 wraps to 0, and the word is stored
        // under itself.
        const std::size_t equals = word.find('=');
        EXPECT_NE(equals, std::string::npos) << text;
        line.fields[word.substr(0, equals)] = word.substr(equals + 1);
      }
      lines.push_back(std::move(line));
    }
    return lines;
  }
  static std::vector<std::string> Functions(const std::vector<LogLine>& lines) {
    std::vector<std::string> names;
    for (const LogLine& line : lines)
      names.push_back(line.function);
    return names;
  }
  // Removing a file that does not exist is no error, so a loop may clear the log before its first
  // opening too.
  void ClearLog() { std::filesystem::remove(log_); }

  std::filesystem::path log_;
  std::optional<qv::testing::ScopedEnv> logEnv_;
};

TEST_F(EditorLibraryTest, OpeningAContactSetsFiveRecordsInOrderThenEditsAndJournals) {
  Settings settings = Loaded();
  EditorLibrary editor(settings);
  ASSERT_TRUE(editor.loaded());
  const Oid contact = standins::test::AddContact(u"Ada Lovelace", u"555 0100");

  editor.OpenContact(HWnd{42}, contact);

  const std::vector<LogLine> log = Log();
  // An ASSERT and not an EXPECT: the indexes 0 to 6 used below are valid only when all seven calls
  // were logged.
  ASSERT_EQ(Functions(log),
            (std::vector<std::string>{
                "QuorvaneEditor_SetDisplayOptions", "QuorvaneEditor_SetEditorOptions",
                "QuorvaneEditor_SetNoteOptions", "QuorvaneEditor_SetContactOptions",
                "QuorvaneEditor_SetJournalOptions", "QuorvaneEditor_EditContact",
                "QuorvaneEditor_JournalEntry"}));
  // Built from the same settings and listed in the order of the calls, because the loop pairs them
  // with the log by index. The comparison shows that the bytes arrive unchanged; whether the
  // layout itself is right is tested with the option records.
  const std::string records[] = {
      Hex(DisplayOptionsRecord(settings, pim::ItemType::Contact)),
      Hex(EditorOptionsRecord(settings)), Hex(NoteOptionsRecord(settings)),
      Hex(ContactOptionsRecord(settings)), Hex(JournalOptionsRecord(settings))};
  for (std::size_t i = 0; i < std::size(records); ++i) {
    SCOPED_TRACE(log[i].function);
    EXPECT_EQ(log[i].fields.at("bytes"), records[i]);
    // The contact options, for example, are 28 bytes: 56 digits in the log and a size of "28".
    EXPECT_EQ(log[i].fields.at("size"), std::to_string(records[i].size() / 2));
  }
  const std::string oid = std::to_string(platform::ToUint(contact));
  EXPECT_EQ(log[5].fields,
            (std::map<std::string, std::string>{{"owner", "42"},
                                                {"oid", oid},
                                                {"mode", std::to_string(EditorMode(settings))},
                                                {"arg4", "0"},
                                                {"arg5", "0"}}));
  EXPECT_EQ(log[6].fields,
            (std::map<std::string, std::string>{{"oid", oid}, {"type", "3"}, {"arg3", "0"}}));
}

TEST_F(EditorLibraryTest, AppointmentsAndTasksSetFourRecordsOfTheirTypeAndPassTheDate) {
  // What differs between the two types. The journal type is text because logged fields are
  // compared as text.
  struct Case {
    const char* edit;
    pim::ItemType type;
    const char* journalType;
    std::function<Oid()> add;
    std::function<void(EditorLibrary&, Oid, const SystemTime&)> open;
  };
  const Case cases[] = {
      {"QuorvaneEditor_EditAppointment", pim::ItemType::Appointment, "4",
       [] { return standins::test::AddAppointment(u"Review", u"Room 4"); },
       [](EditorLibrary& e, Oid oid, const SystemTime& date) {
         e.OpenAppointment(HWnd{7}, oid, date);
       }},
      {"QuorvaneEditor_EditTask", pim::ItemType::Task, "5",
       [] { return standins::test::AddTask(u"Write report"); },
       [](EditorLibrary& e, Oid oid, const SystemTime& date) { e.OpenTask(HWnd{7}, oid, date); }},
  };
  Settings settings = Loaded();
  // The mode is 1 when nothing is stored, so the 3 expected in the log can only come from this
  // setting.
  settings.coreDisplay.SetU32(settings::core_display::kEditorMode, 3);
  EditorLibrary editor(settings);
  ASSERT_TRUE(editor.loaded());
  // The third value is the weekday and the fourth the day: 4 March 2026, a Wednesday, at 10:30:05
  // and 9 milliseconds. The log must show it as 2026-03-04T10:30:05.009 with weekday 3.
  const SystemTime date{2026, 3, 3, 4, 10, 30, 5, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    // Each case starts with an empty log, so the indexes 0 to 5 belong to its own opening.
    ClearLog();
    const Oid oid = c.add();
    c.open(editor, oid, date);
    const std::vector<LogLine> log = Log();
    ASSERT_EQ(Functions(log),
              (std::vector<std::string>{
                  "QuorvaneEditor_SetDisplayOptions", "QuorvaneEditor_SetEditorOptions",
                  "QuorvaneEditor_SetNoteOptions", "QuorvaneEditor_SetJournalOptions", c.edit,
                  "QuorvaneEditor_JournalEntry"}));
    EXPECT_EQ(log[0].fields.at("bytes"), Hex(DisplayOptionsRecord(settings, c.type)));
    // Without contact options the journal options come fourth, at index 3; for a contact they are
    // at index 4.
    EXPECT_EQ(log[3].fields.at("bytes"), Hex(JournalOptionsRecord(settings)));
    const std::string id = std::to_string(platform::ToUint(oid));
    EXPECT_EQ(log[4].fields,
              (std::map<std::string, std::string>{{"owner", "7"},
                                                  {"date", "2026-03-04T10:30:05.009"},
                                                  {"weekday", "3"},
                                                  {"oid", id},
                                                  {"mode", "3"},
                                                  {"arg5", "0"},
                                                  {"arg6", "0"}}));
    EXPECT_EQ(log[5].fields, (std::map<std::string, std::string>{
                                 {"oid", id}, {"type", c.journalType}, {"arg3", "0"}}));
  }
}

// A setting changed between two openings reaches the editor at the second.
TEST_F(EditorLibraryTest, RecordsAreBuiltAfreshAtEveryOpening) {
  Settings settings = Loaded();
  EditorLibrary editor(settings);
  ASSERT_TRUE(editor.loaded());
  const Oid contact = standins::test::AddContact(u"Ada", u"1");
  editor.OpenContact(HWnd{1}, contact);
  // Changed after the editor was made: it holds a reference to these settings, so a copy taken in
  // its constructor or at the first opening would show up here as old bytes.
  settings::SetDisplayFontFace(settings, u"Courier");
  settings.coreJournalFile.Set(u"\\My Documents\\other.jnl");
  // Drops the first opening, so the seven lines expected next are those of the second alone.
  ClearLog();
  editor.OpenContact(HWnd{1}, contact);
  const std::vector<LogLine> log = Log();
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[0].fields.at("bytes"), Hex(DisplayOptionsRecord(settings, pim::ItemType::Contact)));
  // Looks for the new face name itself, since the comparison above would also pass if both sides
  // had missed the change.
  EXPECT_NE(log[0].fields.at("bytes").find(Hex(settings::Utf16Bytes(u"Courier"))),
            std::string::npos);
  EXPECT_EQ(log[4].fields.at("bytes"), Hex(JournalOptionsRecord(settings)));
}

TEST_F(EditorLibraryTest, StartUpCallsAreLoggedAndActivationIsNeverHandled) {
  Settings settings = Loaded();
  EditorLibrary editor(settings);
  DialerLibrary dialer;
  ASSERT_TRUE(editor.loaded());
  ASSERT_TRUE(dialer.loaded());
  // Any address will do as the resource instance, as the log says only that one was set.
  const int resources = 0;
  editor.Initialize(HWnd{9}, &resources, platform::Rect{0, 26, 240, 320});
  dialer.Initialize(&resources);
  EXPECT_FALSE(editor.HandleActivationChange(1));
  editor.Destroy();

  // Compares raw lines instead of using Log(): both libraries write to one file, and this way the
  // order of their calls and of the arguments within a line counts as well.
  std::vector<std::string> lines;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "QuorvaneEditor_Initialize window=9 resources=set rect=0,26,240,320 mode=2",
                       "QuorvaneDialer_Initialize resources=set",
                       "QuorvaneEditor_HandleActivationChange state=1", "QuorvaneEditor_Destroy"}));
}

// Without the library, or with a library that lacks the functions, every call is
// skipped: nothing is logged, nothing crashes, activation is not handled.
TEST_F(EditorLibraryTest, AMissingLibraryOrFunctionSkipsTheCalls) {
  Settings settings = Loaded();
  const Oid contact = standins::test::AddContact(u"Ada", u"1");
  // Makes each call the two classes offer besides loaded(). The contact's id serves for the
  // appointment and the task too, because no opening should get as far as using it.
  const auto exercise = [&](EditorLibrary& editor, DialerLibrary& dialer) {
    const int resources = 0;
    editor.Initialize(HWnd{1}, &resources, platform::Rect{});
    EXPECT_FALSE(editor.HandleActivationChange(1));
    editor.OpenContact(HWnd{1}, contact);
    editor.OpenAppointment(HWnd{1}, contact, SystemTime{});
    editor.OpenTask(HWnd{1}, contact, SystemTime{});
    editor.Destroy();
    dialer.Initialize(&resources);
  };
  {
    // The dialer has none of the editor's functions and the editor not the dialer's.
    EditorLibrary editor(settings, abi::kDialerLibrary);
    // With the names swapped both libraries load but no function is found, which tests the
    // skipping per function apart from the missing library.
    DialerLibrary dialer(abi::kEditorLibrary);
    ASSERT_TRUE(editor.loaded());
    ASSERT_TRUE(dialer.loaded());
    exercise(editor, dialer);
  }
  const std::filesystem::path empty = root() / "no-programs";
  std::filesystem::create_directory(empty);
  // Must be set before the two objects below are made, as their constructors load the libraries.
  // The pair above is already gone with its block.
  qv::testing::ScopedEnv bin("QV_BIN_DIR", empty.string());
  EditorLibrary editor(settings);
  DialerLibrary dialer;
  EXPECT_FALSE(editor.loaded());
  EXPECT_FALSE(dialer.loaded());
  exercise(editor, dialer);
  // Covers both halves of the test, since nothing removes the log between them.
  EXPECT_FALSE(std::filesystem::exists(log_));
}

// The editor writes the journal entry of an opening with the journal options Find gave
// it, through the suite's journal.
TEST_F(EditorLibraryTest, TheOpeningIsJournaledWhenTheGivenOptionsSwitchItOn) {
  // A contact needs both bits: the third case below passes the first without 0x08 and expects no
  // entry.
  constexpr std::uint32_t kContactsOn = files::kJournalOn | 0x08;
  struct Case {
    std::uint32_t storedFlags;  // in the registry, as the editor loads them
    std::uint32_t givenFlags;   // in Find's record, as passed with the opening
    bool journaled;
  };
  // Stored and given flags disagree in the last three cases, and the result follows the given ones
  // each time: 0 stored with both bits given is journaled, both bits stored with 0 given is not.
  const Case cases[] = {{kContactsOn, kContactsOn, true},
                        {0, kContactsOn, true},
                        {kContactsOn, files::kJournalOn, false},
                        {kContactsOn, 0, false}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(round);
    PutBinary(u"Core.Journal", {static_cast<std::uint8_t>(c.storedFlags), 0, 0, 0});
    Settings settings = Loaded();
    // Has to follow Loaded(), which fills the settings from the stored value; from here on the two
    // differ.
    settings.coreJournal.SetU32(settings::core_journal::kFlags, c.givenFlags);
    // A journal file for each round, round0.jnl to round3.jnl, keeps entries of earlier cases out
    // of the count. Adding to u'0' yields a single digit, so the scheme holds for ten cases at
    // most.
    const std::u16string path =
        u"\\My Documents\\round" + std::u16string(1, u'0' + round++) + u".jnl";
    settings.coreJournalFile.Set(path);
    EditorLibrary editor(settings);
    ASSERT_TRUE(editor.loaded());
    const Oid contact = standins::test::AddContact(u"Grace Hopper", u"2");
    editor.OpenContact(HWnd{1}, contact);

    files::Journal journal = files::JournalOpen(path);
    ASSERT_TRUE(journal.usable);
    ASSERT_TRUE(files::JournalReadAll(journal));
    if (!c.journaled) {
      EXPECT_TRUE(journal.entries.empty());
      // With no entries, entries[0] below would be out of range.
      continue;
    }
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].kind, files::kJournalContactEvent);
    EXPECT_EQ(journal.entries[0].record, contact);
    ASSERT_TRUE(journal.entries[0].text.has_value());
    EXPECT_NE(journal.entries[0].text->find(u"Grace Hopper"), std::u16string::npos);
  }
}

}  // namespace
}  // namespace qv::find
