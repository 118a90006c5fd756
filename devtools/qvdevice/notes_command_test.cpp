/*
 * Runs "notes add" and "notes list" through the fixture and checks what they leave behind in three
 * places: the note folder, the device's notifications and the alarm-note store. The path that
 * "add" prints is the thread through the checks: the handle is read out of it, and the
 * notification and the record are then compared with that handle. The refusal tests look at the
 * same three places and expect no trace of the refused note. Zone and clock are fixed for each
 * test, so the dates in the cases lie before or after "now" in a known way.
 */
#include "devtools/qvdevice/notes_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/ink/ink.h"
#include "common/platform/notifications/notification_test_support.h"
#include "common/platform/notifications/notifications.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/command_test_fixture.h"
#include "notify/store/alarm_note_store.h"
#include "notify/store/note_files.h"

namespace qv::devtools {
namespace {

using namespace qv::platform;
using namespace qv::platform::testing;

// The device clock reads 2004-12-31 10:00:30 in Berlin, an hour off UTC: a note armed
// or stored at the UTC time instead of the local one shows up.
class NotesCommandTest : public CommandTest {
 protected:
  static std::vector<std::u16string> NoteFiles() {
    std::vector<std::u16string> names;
    for (const auto& found : FindFiles(notify::NoteFolderPath() + u"\\*"))
      names.push_back(found.fileName);
    return names;
  }
  // A listing that fails counts as an empty one here.
  static std::vector<NotificationInfo> Notifications() {
    return ListNotifications().value_or(std::vector<NotificationInfo>{});
  }
  // The bytes are read through the host's path, so the device path is mapped first; a path without
  // a host counterpart becomes an empty path.
  std::string FileBytes(const std::u16string& devicePath) {
    return ReadFile(DeviceToHostPath(devicePath).value_or(""));
  }

  // Members are initialised in the order they are declared: the zone has to be in force before
  // UtcOf turns the local time into the clock's UTC time, 09:00:30.
  ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  // The 30 seconds past the minute let a refusal case ask for 10:00, a minute that has begun but
  // is not over.
  SystemTime now_ = Local(2004, 12, 31, 10, 0, 30);
  ScopedClockOverride clock_{UtcOf(now_)};
};

// Both notes go to the same device one after the other, so the second round also shows that the
// first note was kept.
TEST_F(NotesCommandTest, AddMakesAnArmedNoteFileAndItsRecord) {
  struct Case {
    std::vector<std::string> args;
    std::u16string name;
    std::u16string text;
    SystemTime at;
  };
  const Case cases[] = {
      {{"--at", "2004-12-31 12:30", "--name", "Shopping", "--text", "Milk, eggs"},
       u"Shopping",
       u"Milk, eggs",
       Local(2004, 12, 31, 12, 30)},
      {{"--name", "Ärzte & Co", "--at", "2005-07-01 08:05"},
       u"Ärzte & Co",
       u"",
       Local(2005, 7, 1, 8, 5)},  // summer time; no text gives an empty note
  };
  // Notes made so far: the expected count of notifications and of records, and also the number of
  // the newest record.
  std::size_t made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    std::vector<std::string> args{"notes", "add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult result = Run(args);
    ASSERT_EQ(result.status, kExitOk) << result.err;
    EXPECT_EQ(result.err, "");
    ++made;

    // The note file, armed, holding the text as an ink note.
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 1u);
    const std::u16string path = ToUtf16(lines[0]);
    // The handle is not known beforehand, so it is taken from the printed path, and the checks
    // below rest on it.
    const std::optional<notify::NoteFileInfo> info = notify::ReadNotePath(path);
    ASSERT_TRUE(info.has_value()) << lines[0];
    // Building the path again from the name, the time and that handle must give the same text,
    // which shows that the printed path carries the right name and time.
    EXPECT_EQ(notify::BuildNotePath(c.name, c.at, info->handle), path);
    ASSERT_NE(info->handle, kNoNotification);
    // The same expected bytes serve for the file here and for the record further down; for the
    // second case they are the ink form of an empty text.
    const std::vector<std::uint8_t> ink = MakeInkNote(c.text);
    EXPECT_EQ(FileBytes(path), std::string(ink.begin(), ink.end()));

    // One notification per note, all of them the launcher's for a note file.
    const auto list = Notifications();
    ASSERT_EQ(list.size(), made);
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const auto& n) { return n.handle == info->handle; });
    ASSERT_NE(it, list.end());
    // The whole entry is compared: the program is the notes launcher and its argument is the
    // note's path. The listed time carries its weekday, so WithDayOfWeek adds it to the expected
    // one.
    EXPECT_EQ(*it, (NotificationInfo{info->handle, WithDayOfWeek(c.at),
                                     std::u16string(notify::kNotesLauncherName),
                                     u"OpenAlarmNote " + path}));

    // The record: the same time and bytes, its handle the file's.
    notify::AlarmNoteStore store;
    EXPECT_EQ(store.CountNotes(), made);
    notify::AlarmNoteRecord record;
    // Records are numbered in the order of adding, from 1: the first note is record 1, the second
    // record 2.
    ASSERT_TRUE(store.FindNote(static_cast<std::uint32_t>(made), record));
    EXPECT_EQ(record.handle, info->handle);
    EXPECT_EQ(record.alarmTime, WithDayOfWeek(c.at));
    EXPECT_EQ(record.data, ink);
  }
}

// The three places are checked inside the loop, so a case that leaves something behind is the one
// named in the trace, not a later one.
TEST_F(NotesCommandTest, AddRefusesAndMakesNothing) {
  const std::string at = "2004-12-31 12:30";
  // The first two cases leave out one of the required options. The last has the byte 0xFF, which
  // occurs nowhere in valid UTF-8.
  const std::vector<std::string> cases[] = {
      {"--name", "x"},
      {"--at", at},
      {"--at", "2004-13-01 10:00", "--name", "x"},
      {"--at", "2004-12-31", "--name", "x"},
      {"--at", "tomorrow", "--name", "x"},
      {"--at", "2004-12-31 10:00", "--name", "x"},  // this minute has begun already
      {"--at", "2004-12-30 12:00", "--name", "x"},
      {"--at", "3000-01-01 00:00", "--name", "x"},
      {"--at", at, "--name", ""},
      {"--at", at, "--name", std::string(193, 'n')},
      {"--at", at, "--name", std::string(187, 'n')},  // its launcher text would not fit
      {"--at", at, "--name", "a/b"},
      {"--at", at, "--name", "a\\b"},
      {"--at", at, "--name", "."},
      {"--at", at, "--name", ".."},
      {"--at", at, "--name", "a.b"},
      {"--at", at, "--name", "bad \xff utf-8"},
  };
  for (const auto& words : cases) {
    std::vector<std::string> args{"notes", "add"};
    args.insert(args.end(), words.begin(), words.end());
    // The trace shows the last word, cut to 40 characters so that the names of 187 and 193 letters
    // do not flood the log.
    SCOPED_TRACE(words.back().substr(0, 40));
    const CommandResult result = Run(args);
    EXPECT_EQ(result.status, kExitFailure);
    EXPECT_EQ(result.out, "");
    // A search backwards from position 0 can match at the start alone, so this is a test for the
    // prefix.
    EXPECT_EQ(result.err.rfind("qvdevice: notes add: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(NoteFiles().empty());
    EXPECT_TRUE(Notifications().empty());
    EXPECT_EQ(notify::AlarmNoteStore().CountNotes(), 0u);
  }
}

// The file in the way has the unarmed form of the name, time and "]" without a handle, and still
// has to stop an "add" for the same minute and name.
TEST_F(NotesCommandTest, AddLeavesAnExistingNoteFileAlone) {
  ASSERT_TRUE(notify::CreateNoteFolder());
  const std::u16string taken = notify::NoteFolderPath() + u"\\200412311230]Shopping.pwi";
  {
    // The inner block closes the handle before the command runs, so the refusal comes from the
    // file being there and not from it being held open.
    FileHandle file = CreateFile(taken, GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_TRUE(file.IsValid());
    ASSERT_TRUE(platform::WriteFile(file, "old", 3, nullptr));
  }
  const CommandResult result =
      Run({"notes", "add", "--at", "2004-12-31 12:30", "--name", "Shopping", "--text", "new"});
  EXPECT_EQ(result.status, kExitFailure);
  EXPECT_NE(result.err.find("exists"), std::string::npos) << result.err;
  EXPECT_EQ(NoteFiles(), std::vector<std::u16string>{u"200412311230]Shopping.pwi"});
  EXPECT_EQ(FileBytes(taken), "old");
  EXPECT_TRUE(Notifications().empty());
  EXPECT_EQ(notify::AlarmNoteStore().CountNotes(), 0u);
}

TEST_F(NotesCommandTest, ListReadsNamesWithoutArming) {
  const CommandResult added = Run({"notes", "add", "--at", "2004-12-31 12:30", "--name", "Armed"});
  ASSERT_EQ(added.status, kExitOk) << added.err;
  const std::string armedPath = Lines(added.out).at(0);
  const NotificationHandle handle = notify::ReadNotePath(ToUtf16(armedPath))->handle;
  // An unarmed note whose time lies ahead: reading its name must not arm it.
  const std::u16string unarmed = notify::NoteFolderPath() + u"\\200501011200]Later.pwi";
  // The handle is a temporary and closes at the end of the statement; what stays is an empty file.
  ASSERT_TRUE(CreateFile(unarmed, GENERIC_WRITE, 0, CREATE_NEW).IsValid());
  ASSERT_TRUE(CreateFile(notify::NoteFolderPath() + u"\\readme.pwi", GENERIC_WRITE, 0, CREATE_NEW)
                  .IsValid());

  const CommandResult json = Run({"notes", "list", "--json"});
  ASSERT_EQ(json.status, kExitOk) << json.err;
  const auto lines = Lines(json.out);
  // Three files lie in the folder, but readme.pwi has no time in front of its name and is left
  // out.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[0]), (nlohmann::json{{"path", armedPath},
                                                             {"name", "Armed"},
                                                             {"time", "2004-12-31 12:30"},
                                                             {"handle", ToUint(handle)}}));
  EXPECT_EQ(nlohmann::json::parse(lines[1]), (nlohmann::json{{"path", ToUtf8(unarmed)},
                                                             {"name", "Later"},
                                                             {"time", "2005-01-01 12:00"},
                                                             {"handle", 0}}));
  // Arming would have put a handle into the file name and made a second notification; neither has
  // happened.
  EXPECT_TRUE(FileExists(unarmed));
  EXPECT_EQ(Notifications().size(), 1u);

  const CommandResult plain = Run({"notes", "list"});
  ASSERT_EQ(plain.status, kExitOk) << plain.err;
  char hex[16];
  // Eight digits and two blanks take ten columns, as does "unarmed" with its three blanks, so the
  // paths line up.
  std::snprintf(hex, sizeof hex, "%08X", unsigned{ToUint(handle)});
  EXPECT_EQ(Lines(plain.out),
            (std::vector<std::string>{"2004-12-31 12:30  " + std::string(hex) + "  " + armedPath,
                                      "2005-01-01 12:00  unarmed   " + ToUtf8(unarmed)}));
}

}  // namespace
}  // namespace qv::devtools
