/*
 * Pins the file name format and the life of an alarm note from arming through snoozing and
 * dismissing to deletion. One plain test covers the time field; the others use a fixture with a
 * fixed local clock, a time zone and an alarm-note folder. They create small files, call one
 * operation and then compare the complete folder listing or notification list, so a stray file or
 * a leftover notification fails a test just as a missing one does. Handles are known only at run
 * time, so expected armed names are put together from the handle returned.
 */
#include "notify/store/note_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/notifications/notification_test_support.h"
#include "common/platform/notifications/notifications.h"
#include "common/platform/text.h"
#include "testing/temp_device.h"

namespace qv::notify {
namespace {

using platform::testing::Local;
using platform::testing::UtcOf;
using platform::testing::WithDayOfWeek;

std::string Utf8(std::u16string_view text) {
  return platform::ToUtf8(text);
}

// Uses the same eight-digit upper-case form as BuildNotePath, so the expected file names match
// character for character.
std::string Hex8(NotificationHandle handle) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned{platform::ToUint(handle)});
  return text;
}

// Joins the path by hand instead of calling BuildNotePath, which keeps the expected values
// independent of the code they check.
std::u16string InFolder(std::u16string_view fileName) {
  return NoteFolderPath() + u"\\" + std::u16string(fileName);
}

// Berlin is an hour off UTC: a note armed at a UTC time instead of local time shows up.
// The device clock reads 2004-12-31 10:00 local.
class NoteFilesTest : public qv::testing::DeviceTest {
 protected:
  // The base class prepares the device first. The folder has to be made here because MakeFile does
  // not create it.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(zone_.ok());
    ASSERT_TRUE(CreateNoteFolder());
  }

  // CREATE_NEW refuses a file that already exists, so a name left over from an earlier step shows
  // up. A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
  static void MakeFile(std::u16string_view fileName) {
    platform::FileHandle file =
        platform::CreateFile(InFolder(fileName), platform::GENERIC_WRITE, 0, platform::CREATE_NEW);
    ASSERT_TRUE(file.IsValid()) << Utf8(fileName);
    ASSERT_TRUE(platform::WriteFile(file, "ink", 3, nullptr));
  }

  // The names in the alarm-note folder, sorted.
  static std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& found : platform::FindFiles(NoteFolderPath() + u"\\*"))
      names.push_back(Utf8(found.fileName));
    // Sorted so that comparisons do not depend on the order in which the search returns the files.
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::vector<platform::NotificationInfo> Notifications() {
    return platform::ListNotifications().value_or(std::vector<platform::NotificationInfo>{});
  }

  // The one notification a note armed at `time` under `fileName` must have.
  static platform::NotificationInfo LauncherFor(NotificationHandle handle, const SystemTime& time,
                                                std::u16string_view fileName) {
    // Compared as a whole: handle, start time, launcher and argument text must all match. The
    // start time is expected with its day of the week.
    return {handle, WithDayOfWeek(time), std::u16string(kNotesLauncherName),
            u"OpenAlarmNote " + InFolder(fileName)};
  }

  // Members are built in the order declared, and that order matters: the zone is in place before
  // UtcOf runs, and now_ has its value before clock_ uses it.
  platform::ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  SystemTime now_ = Local(2004, 12, 31, 10, 0);
  platform::ScopedClockOverride clock_{UtcOf(now_)};
  // Two and a half hours after the fixed clock, so a note at this time can be armed. Its time
  // field is "200412311230".
  SystemTime later_ = Local(2004, 12, 31, 12, 30);
};

TEST(ParseNoteTimeTest, AcceptsOnlyTwelveCharactersInRange) {
  struct Case {
    std::u16string field;
    std::optional<SystemTime> expected;  // day of week filled in below
  };
  // The table holds both ends of the year range and the first value outside it on each side, then
  // does the same above and below for month and day. The odd entries follow Wtol: in "2004
  // 1311230" the month " 1" reads as 1, in "2004-1311230" it reads as -1 and is refused, and
  // "abcd" reads as year 0.
  const Case cases[] = {
      {u"200412311230", Local(2004, 12, 31, 12, 30)},
      {u"190001010000", Local(1900, 1, 1, 0, 0)},
      {u"299912312359", Local(2999, 12, 31, 23, 59)},
      {u"20041231123", std::nullopt},
      {u"2004123112300", std::nullopt},
      {u"", std::nullopt},
      {u"189912311230", std::nullopt},
      {u"300001010000", std::nullopt},
      {u"200400311230", std::nullopt},
      {u"200413311230", std::nullopt},
      {u"200412001230", std::nullopt},
      {u"200412321230", std::nullopt},
      {u"200412312400", std::nullopt},
      {u"200412311260", std::nullopt},
      // The day is not checked against the month's length.
      {u"200411311230", Local(2004, 11, 31, 12, 30)},
      {u"200402301230", Local(2004, 2, 30, 12, 30)},
      // Each part is read as far as it has digits, after blanks and a sign.
      {u"20041231120a", Local(2004, 12, 31, 12, 0)},
      {u"2004 1311230", Local(2004, 1, 31, 12, 30)},
      {u"2004-1311230", std::nullopt},
      {u"2004123112-0", Local(2004, 12, 31, 12, 0)},
      {u"abcd12311230", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.field));
    const std::optional<SystemTime> got = ParseNoteTime(c.field);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    // Both sides are empty here, so there is nothing to compare and c.expected must not be
    // dereferenced.
    if (!got) continue;
    // The parts are compared one by one, leaving out the day of the week, which has its own checks
    // after the loop.
    SystemTime want = *c.expected;
    EXPECT_EQ(got->wYear, want.wYear);
    EXPECT_EQ(got->wMonth, want.wMonth);
    EXPECT_EQ(got->wDay, want.wDay);
    EXPECT_EQ(got->wHour, want.wHour);
    EXPECT_EQ(got->wMinute, want.wMinute);
    EXPECT_EQ(got->wSecond, 0);
    EXPECT_EQ(got->wMilliseconds, 0);
  }
  // 2004-12-31 was a Friday, 1900-01-01 a Monday.
  EXPECT_EQ(ParseNoteTime(u"200412311230")->wDayOfWeek, 5);
  EXPECT_EQ(ParseNoteTime(u"190001010000")->wDayOfWeek, 1);
}

TEST_F(NoteFilesTest, ParseNotePathReadsArmedNames) {
  struct Case {
    std::u16string path;
    std::optional<std::u16string> name;  // nullopt: not a note file name
    std::uint32_t handle = 0;
  };
  // Eight characters more than a name may have, to show that reading cuts the name where building
  // would refuse it.
  const std::u16string n200(200, u'n');
  // Paths of 259 and 260 characters whose file names are the same note.
  const std::u16string tail = u"\\200412311230]0000002A]x.pwi";
  // The tail has 28 characters, so one backslash and 230 letters bring the path to 259. The next
  // line uses 231 letters and reaches 260, which leaves no room for a terminator.
  const std::u16string fits = u"\\" + std::u16string(259 - 1 - tail.size(), u'f') + tail;
  const std::u16string tooLong = u"\\" + std::u16string(260 - 1 - tail.size(), u'f') + tail;
  // In "00000G2A" the G counts as 0, and of nine digits the first drops out, so both give 0x2A.
  // The last entry has a "\x" at its end: the file name is then just "x", which has no "]".
  const Case cases[] = {
      {u"200412311230]0000002A]Shopping.pwi", u"Shopping", 0x2A},
      {u"\\Any\\Folder\\200412311230]0000002a]Shopping.pwi", u"Shopping", 0x2A},
      {u"200412311230]0000002A]a.b.pwi", u"a", 0x2A},
      {u"200412311230]0000002A]" + n200 + u".pwi", std::u16string(192, u'n'), 0x2A},
      {u"200412311230]00000G2A]x.pwi", u"x", 0x2A},
      {u"200412311230]10000002A]x.pwi", u"x", 0x2A},
      {fits, u"x", 0x2A},
      {tooLong, std::nullopt},
      {u"Shopping.pwi", std::nullopt},
      {u"2004123112]0000002A]Shopping.pwi", std::nullopt},
      {u"200413311230]0000002A]Shopping.pwi", std::nullopt},
      {u"200412311230]0000002A]Shopping.pwi\\x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    const std::optional<NoteFileInfo> info = ParseNotePath(c.path);
    ASSERT_EQ(info.has_value(), c.name.has_value());
    if (!info) continue;
    EXPECT_EQ(info->name, *c.name);
    EXPECT_EQ(platform::ToUint(info->handle), c.handle);
    // Every accepted path carries the same time field, so one expected value serves them all.
    EXPECT_EQ(info->time, WithDayOfWeek(later_));
  }
  // The times lie ahead of the clock, but these names already have a handle, so reading them must
  // not arm anything.
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(NoteFilesTest, ParseNotePathArmsAnUnarmedNoteWhoseTimeLiesAhead) {
  MakeFile(u"200412311230]Shopping.pwi");
  // ReadNotePath only tells; ParseNotePath arms.
  const std::optional<NoteFileInfo> read = ReadNotePath(u"200412311230]Shopping.pwi");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->handle, platform::kNoNotification);
  // Checked before ParseNotePath runs, since afterwards a notification exists and could not be
  // told apart from one made by ReadNotePath.
  EXPECT_TRUE(Notifications().empty());

  // The path has no folder, yet the file is found, because arming builds the full path again from
  // the name and the time.
  const std::optional<NoteFileInfo> info = ParseNotePath(u"200412311230]Shopping.pwi");
  ASSERT_TRUE(info.has_value());
  ASSERT_NE(info->handle, platform::kNoNotification);
  EXPECT_EQ(info->name, u"Shopping");
  const std::string armed = "200412311230]" + Hex8(info->handle) + "]Shopping.pwi";
  EXPECT_EQ(Files(), std::vector<std::string>{armed});
  EXPECT_EQ(Notifications(),
            std::vector{LauncherFor(info->handle, later_, platform::ToUtf16(armed))});
}

TEST_F(NoteFilesTest, ParseNotePathLeavesAnUnarmedPastNote) {
  // The alarm time is half an hour before the fixed clock.
  MakeFile(u"200412310930]Shopping.pwi");
  const std::optional<NoteFileInfo> info = ParseNotePath(InFolder(u"200412310930]Shopping.pwi"));
  // A note that cannot be armed is still a readable note: the result is present and only its
  // handle is empty.
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->handle, platform::kNoNotification);
  EXPECT_EQ(info->time, WithDayOfWeek(Local(2004, 12, 31, 9, 30)));
  EXPECT_EQ(Files(), std::vector<std::string>{"200412310930]Shopping.pwi"});
  EXPECT_TRUE(Notifications().empty());
}

TEST_F(NoteFilesTest, BuildNotePathFormatsAndRefuses) {
  EXPECT_EQ(NoteFolderPath(), u"\\My Documents\\QuorvaneAlarmNotes");
  // Single-digit month, day, hour and minute show that each part is padded to its width.
  const SystemTime early = Local(2005, 1, 2, 3, 4);
  EXPECT_EQ(BuildNotePath(u"Shopping", early, NotificationHandle{0x2A}),
            u"\\My Documents\\QuorvaneAlarmNotes\\200501020304]0000002A]Shopping.pwi");
  EXPECT_EQ(BuildNotePath(u"Shopping", early, platform::kNoNotification),
            u"\\My Documents\\QuorvaneAlarmNotes\\200501020304]Shopping.pwi");
  EXPECT_EQ(BuildNotePath(u"x", early, NotificationHandle{0xABCDEF12}),
            u"\\My Documents\\QuorvaneAlarmNotes\\200501020304]ABCDEF12]x.pwi");

  // The longest accepted name. With the 32-character folder path its armed path has 251
  // characters, and it reads back whole because reading and building share the same limit.
  const std::u16string longest(192, u'n');
  const std::optional<std::u16string> built = BuildNotePath(longest, early, NotificationHandle{1});
  ASSERT_TRUE(built.has_value());
  const std::optional<NoteFileInfo> back = ReadNotePath(*built);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->name, longest);
  EXPECT_EQ(back->handle, NotificationHandle{1});

  // Each name is tried with and without a handle, since the refusal must depend on the name alone.
  for (const std::u16string& refused :
       {std::u16string(193, u'n'), std::u16string(), std::u16string(u"a\\b"),
        std::u16string(u"a/b"), std::u16string(u"."), std::u16string(u"..")}) {
    SCOPED_TRACE(Utf8(refused));
    EXPECT_FALSE(BuildNotePath(refused, early, NotificationHandle{1}).has_value());
    EXPECT_FALSE(BuildNotePath(refused, early, platform::kNoNotification).has_value());
  }
  // Only one dot or two dots are special names; three dots are an ordinary name.
  EXPECT_TRUE(BuildNotePath(u"...", early, platform::kNoNotification).has_value());

  // Fields wider than their digits would carry the path past its buffer: no path at all.
  SystemTime wide;
  // The largest 16-bit value takes five digits in each part. The path is then 32 for the folder, 1
  // backslash, 26 for the time with its bracket, 9 for the handle, 187 for the name and 4 for the
  // extension: 259.
  wide.wYear = wide.wMonth = wide.wDay = wide.wHour = wide.wMinute = 65535;
  EXPECT_EQ(BuildNotePath(std::u16string(187, u'n'), wide, NotificationHandle{1})->size(), 259u);
  EXPECT_FALSE(BuildNotePath(std::u16string(188, u'n'), wide, NotificationHandle{1}).has_value());
}

TEST_F(NoteFilesTest, ArmNoteFileRenamesAndSchedulesTheLauncher) {
  // The longest name that can be armed: its launcher text is 259 characters.
  for (const std::u16string& name : {std::u16string(u"Shopping"), std::u16string(186, u'n')}) {
    SCOPED_TRACE(name.size());
    const std::u16string unarmed = u"200412311230]" + name + u".pwi";
    MakeFile(unarmed);
    const NotificationHandle handle = ArmNoteFile(name, later_);
    ASSERT_NE(handle, platform::kNoNotification);
    const std::u16string armed =
        platform::ToUtf16("200412311230]" + Hex8(handle) + "]") + name + u".pwi";
    EXPECT_FALSE(platform::FileExists(InFolder(unarmed)));
    EXPECT_TRUE(platform::FileExists(InFolder(armed)));
    const auto list = Notifications();
    // The first note's notification is still listed in the second round, so the entry is looked up
    // by its handle.
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& n) { return n.handle == handle; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(*it, LauncherFor(handle, later_, armed));
  }
  // Arming sets its notification twice, first with the placeholder and then with the path. The
  // count shows that this leaves one per note, not two.
  EXPECT_EQ(Notifications().size(), 2u);
}

TEST_F(NoteFilesTest, ArmNoteFileLeavesNoTraceWhenItCannotArm) {
  struct Case {
    const char* why;
    std::u16string name;
    SystemTime time;
    bool makeFile;
  };
  // The cases stop ArmNoteFile at different points. The first four are refused before a
  // notification exists; the missing file gets as far as the rename, so there a notification is
  // made and has to be cleared again.
  const Case cases[] = {
      {"the time has passed", u"past", Local(2004, 12, 31, 9, 59), true},
      {"the year is not a real one", u"year", Local(3000, 1, 1, 0, 0), true},
      {"the name is empty", u"", later_, false},
      {"the launcher text would not fit", std::u16string(187, u'n'), later_, true},
      {"the unarmed file is missing, so the rename fails", u"missing", later_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // BuildNotePath does not check the time, so even the note for the year 3000 gets a path and
    // its file can be made.
    std::optional<std::u16string> unarmed =
        BuildNotePath(c.name, c.time, platform::kNoNotification);
    if (c.makeFile) {
      ASSERT_TRUE(unarmed.has_value());
      // Cuts off the folder and its backslash, because MakeFile puts them in front again.
      MakeFile(unarmed->substr(NoteFolderPath().size() + 1));
    }
    // Files from earlier cases remain in the folder, so the listing is compared with the one just
    // before the call, not with an empty one.
    const std::vector<std::string> before = Files();
    EXPECT_EQ(ArmNoteFile(c.name, c.time), platform::kNoNotification);
    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(Notifications().empty());
  }
}

TEST_F(NoteFilesTest, RescheduleNoteFileMovesAndArmsAgain) {
  MakeFile(u"200412311230]Shopping.pwi");
  const NotificationHandle first = ArmNoteFile(u"Shopping", later_);
  ASSERT_NE(first, platform::kNoNotification);
  // Moves the alarm from 12:30 to 13:00, which the new file name must show as "1300".
  const SystemTime snoozed = AddMinutes(later_, 30);

  // Refused, changing nothing: the same minute, a time already past, a time out of range.
  const auto before = Files();
  // Taken after arming, so the comparison below also shows that a refused call leaves the pending
  // alarm as it was.
  const auto beforeNotifications = Notifications();
  EXPECT_FALSE(RescheduleNoteFile(u"Shopping", later_, first, later_));
  EXPECT_FALSE(RescheduleNoteFile(u"Shopping", later_, first, Local(2004, 12, 31, 9, 0)));
  EXPECT_FALSE(RescheduleNoteFile(u"Shopping", later_, first, Local(3000, 1, 1, 0, 0)));
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(Notifications(), beforeNotifications);

  ASSERT_TRUE(RescheduleNoteFile(u"Shopping", later_, first, snoozed));
  const auto list = Notifications();
  // The snoozed note has a notification of its own beside the first one, which RescheduleNoteFile
  // does not clear.
  ASSERT_EQ(list.size(), 2u);
  // The old alarm is the caller's to clear.
  EXPECT_EQ(list[0].handle, first);
  const NotificationHandle second = list[1].handle;
  EXPECT_NE(second, first);
  const std::string armed = "200412311300]" + Hex8(second) + "]Shopping.pwi";
  EXPECT_EQ(Files(), std::vector<std::string>{armed});
  EXPECT_EQ(list[1], LauncherFor(second, snoozed, platform::ToUtf16(armed)));
}

TEST_F(NoteFilesTest, DisarmNoteFileGivesTheUnarmedNameMadeUnique) {
  MakeFile(u"200412311230]Shopping.pwi");
  const NotificationHandle handle = ArmNoteFile(u"Shopping", later_);
  ASSERT_NE(handle, platform::kNoNotification);

  // Arming renamed the file, so the unarmed name is free and comes back without a number.
  EXPECT_TRUE(DisarmNoteFile(u"Shopping", later_, handle));
  EXPECT_EQ(Files(), std::vector<std::string>{"200412311230]Shopping.pwi"});
  EXPECT_EQ(Notifications().size(), 1u);  // the caller clears it

  // An unarmed note is its own target: it moves to the first numbered variant.
  EXPECT_TRUE(DisarmNoteFile(u"Shopping", later_, platform::kNoNotification));
  EXPECT_EQ(Files(), std::vector<std::string>{"200412311230]Shopping (1).pwi"});
}

TEST_F(NoteFilesTest, DeleteNoteFileClearsTheAlarmAndNeverArms) {
  MakeFile(u"200412311230]Armed.pwi");
  const NotificationHandle handle = ArmNoteFile(u"Armed", later_);
  ASSERT_NE(handle, platform::kNoNotification);
  // Its time lies ahead, so reading it through ParseNotePath would arm it. The empty notification
  // list at the end shows that deleting does not.
  MakeFile(u"200412311230]Unarmed.pwi");
  MakeFile(u"readme.pwi");

  // The armed path has to be put together from the handle, since arming gave the file a new name.
  DeleteNoteFile(InFolder(platform::ToUtf16("200412311230]" + Hex8(handle) + "]Armed.pwi")));
  DeleteNoteFile(InFolder(u"200412311230]Unarmed.pwi"));
  DeleteNoteFile(InFolder(u"readme.pwi"));  // not a note file name: left alone
  EXPECT_EQ(Files(), std::vector<std::string>{"readme.pwi"});
  EXPECT_TRUE(Notifications().empty());
}

}  // namespace
}  // namespace qv::notify
