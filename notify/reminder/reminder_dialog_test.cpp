/*
 * Drives the reminder dialog against a recording host, which keeps its controls, their messages
 * and the menu bar, and against recorded parts, which keep its calls as text. The fixture pins the
 * resolution, time zone and clock and writes one armed note. A test writes settings to the
 * registry, opens the dialog, which reads them at that moment, and takes a way out. It then checks
 * the calls, the note files and the pending notifications. The last test needs no fixture and
 * checks how a note's path is cut from a command line.
 */
#include "notify/reminder/reminder_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/display/dpi_test_support.h"
#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/ink/ink.h"
#include "common/platform/message_box.h"
#include "common/platform/notifications/notification_test_support.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/recording_host.h"
#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/ink/ink_model.h"
#include "common/settings/settings_layout.h"
#include "notify/store/note_files.h"
#include "notify/store/note_test_support.h"
#include "resources/notify/notify_resources.h"

namespace qv::notify {
namespace {

using namespace qv::platform;
using platform::testing::Local;
using platform::testing::UtcOf;
using Calls = std::vector<std::string>;

// Calls of different methods go into one list, so a test can check their order across methods as
// well as their arguments. Message numbers are written in decimal: kRaiseInputPanelMessage,
// 0x13A1, reads "post 5025".
class RecordedParts final : public ReminderParts {
 public:
  void StartSound(std::u16string_view path, std::uint16_t repeat) override {
    calls.push_back("sound " + ToUtf8(path) + " " + std::to_string(repeat));
  }
  void PauseSound() override { calls.push_back("pause"); }
  void TellMainApplication() override { calls.push_back("tell"); }
  void BringToFront() override { calls.push_back("front"); }
  void ShowInputPanel(bool up) override { calls.push_back(up ? "panel up" : "panel down"); }
  void PostToWindow(std::uint32_t message) override {
    calls.push_back("post " + std::to_string(message));
  }
  Calls calls;
};

// A template that does not parse becomes an empty one, so the expectations on the window fail
// rather than the access to an empty optional.
DialogTemplate Template() {
  return ParseDialogTemplate(NotifyDialogText(kReminderDialogTemplate)).value_or(DialogTemplate{});
}

// Keeps the order of arrival and drops the parameters.
std::vector<std::uint32_t> MessageNumbers(const RecordingHost::Control& control) {
  std::vector<std::uint32_t> numbers;
  for (const ControlMessage& message : control.messages)
    numbers.push_back(message.message);
  return numbers;
}

// A due note: armed for 12:30 on 2004-12-31 while the clock stood at noon, and the clock
// then moved to 12:30:40, when the reminder opens it.
class ReminderDialogTest : public display::testing::DpiTest {
 protected:
  void SetUp() override {
    DpiTest::SetUp();
    PinDpi(96);
    CreateDirectory(NoteFolderPath());
    // The clock must exist before the note is made, because MakeArmedNote reads and sets it.
    clock_.emplace(UtcOf(Local(2004, 12, 31, 12, 0)));
    notePath_ = MakeArmedNote(u"Shopping", MakeInkNote(u"milk and bread"));
    clock_->Set(UtcOf(Local(2004, 12, 31, 12, 30, 40)));
  }
  void TearDown() override {
    // The dialog holds a reference to the host, so it is destroyed first.
    dialog_.reset();
    host_.reset();
    clock_.reset();
    DpiTest::TearDown();
  }

  // Arms the note while the clock stands at noon, then puts the clock back.
  std::u16string MakeArmedNote(std::u16string_view name, const std::vector<std::uint8_t>& bytes) {
    // Saving the time lets a test add a note after the clock has passed 12:30: the alarm is still
    // set from noon, when it lies ahead.
    const FileTime now = clock_->Now();
    clock_->Set(UtcOf(Local(2004, 12, 31, 12, 0)));
    const std::u16string path =
        qv::notify::testing::WriteArmedNote(name, Local(2004, 12, 31, 12, 30), bytes);
    clock_->Set(now);
    return path;
  }

  // Writes the whole block, with zero at each offset not given, so nothing from an earlier call
  // survives. Each pair is an offset and its byte.
  void WriteNotesBlock(const std::vector<std::pair<std::size_t, std::uint8_t>>& bytes) {
    std::vector<std::uint8_t> block(kNotesBlockSize, 0);
    for (const auto& [at, value] : bytes)
      block[at] = value;
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, settings::kSuiteKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, settings::kCoreNotesValue, REG_BINARY, block.data(),
                            static_cast<std::uint32_t>(block.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // The settings are read here, so WriteNotesBlock must run before. The dialog is attached before
  // the host opens so that it receives the opening calls. The recorded calls are not cleared: a
  // test that opens twice clears them itself.
  void Open(std::u16string path) {
    host_.emplace(Template());
    dialog_.emplace(*host_, parts_, ReadReminderSettings(), std::move(path));
    host_->Attach(*dialog_);
    host_->Open();
  }
  void Open() { Open(notePath_); }

  // The note files in the folder, by name.
  static std::vector<std::u16string> NoteFiles() {
    std::vector<std::u16string> names;
    for (const FindData& found : FindFiles(NoteFolderPath() + u"\\*.pwi"))
      names.push_back(found.fileName);
    return names;
  }
  // A list that cannot be read counts as empty.
  static std::vector<NotificationInfo> Notifications() {
    return ListNotifications().value_or(std::vector<NotificationInfo>{});
  }

  std::optional<ScopedClockOverride> clock_;
  // Set while the fixture is constructed, so it is in force before SetUp converts its first local
  // time.
  ScopedDeviceTimeZone zone_{u"Europe/Berlin"};
  std::u16string notePath_;
  RecordedParts parts_;
  std::optional<RecordingHost> host_;
  std::optional<ReminderDialog> dialog_;
};

TEST_F(ReminderDialogTest, OpeningShowsTheNoteFullScreenAndStartsTheSound) {
  Open();
  EXPECT_EQ(host_->initFlags(), 0x000Du);
  EXPECT_EQ(host_->GetWindowText(), u"Quorvane Note Reminder (0)");
  EXPECT_EQ(host_->navBarText(), u"Quorvane Note Reminder");

  ASSERT_TRUE(host_->menuBar());
  EXPECT_EQ(host_->menuBar()->ItemCount(), 5);
  const auto& buttons = host_->menuBarButtons();
  ASSERT_TRUE(buttons.contains(kSpacerCommand));
  EXPECT_EQ(buttons.at(kSpacerCommand).width, 35);
  ASSERT_TRUE(buttons.contains(kDeleteCommand));
  ASSERT_NE(buttons.at(kDeleteCommand).image, nullptr);
  EXPECT_EQ(buttons.at(kDeleteCommand).image->Width(), 16);

  const RecordingHost::Control& ink = host_->At(kInkControlId);
  EXPECT_EQ(ink.kind, ControlClass::Ink);
  EXPECT_EQ(ink.style, kInkControlStyle);
  EXPECT_EQ(ink.text, u"QV.NoteEditor");
  // At 96 dpi the overhang is one pixel, so the control runs from -1 to the client size plus 1.
  // The messages that follow have a fixed order: the modified flag is reset after the load, so
  // loading does not count as an edit, and the strokes are counted before the mode that depends on
  // them is set.
  const Size client = host_->ClientSize();
  EXPECT_EQ(ink.pixels, (Rect{-1, -1, client.cx + 1, client.cy + 1}));
  // The rich-ink window is the control itself on this desktop: every message lands on it.
  EXPECT_EQ(MessageNumbers(ink),
            (std::vector<std::uint32_t>{kInkGetRichInk, kInkLoad, kInkSetZoom, EM_SETMODIFY,
                                        kInkStrokeCount, kInkSetMode}));
  ASSERT_TRUE(ink.ink);
  EXPECT_EQ(ink.ink->Note().text, u"milk and bread");
  EXPECT_EQ(ink.ink->zoom(), 75);  // no settings: index 0
  EXPECT_FALSE(ink.ink->modified());

  // The post comes first because a typed note with a zeroed mode byte opens in typing mode. Repeat
  // 0 leaves the count to the user's settings.
  EXPECT_EQ(parts_.calls, (Calls{"post 5025", "front", "sound \\Windows\\Alarm1.wav 0"}));
  EXPECT_FALSE(host_->ended());
}

TEST_F(ReminderDialogTest, TheCrossFollowsTheScreenResolution) {
  PinDpi(192);
  Open();
  const auto& image = host_->menuBarButtons().at(kDeleteCommand).image;
  ASSERT_NE(image, nullptr);
  // Integer division drops the half: 195 * 16 / 96 is 32.5, so 32 pixels. At 96 dpi the same sum,
  // 99 * 16 / 96, gives the 16 of the opening test.
  EXPECT_EQ(image->Width(), (192 + 3) * 16 / 96);
  const Size client = host_->ClientSize();
  EXPECT_EQ(host_->At(kInkControlId).pixels, (Rect{-2, -2, client.cx + 2, client.cy + 2}));

  // A size other than the host's own shows that the control is placed from the size passed in: 300
  // + 2 and 200 + 2.
  dialog_->OnSize({300, 200});
  EXPECT_EQ(host_->At(kInkControlId).pixels, (Rect{-2, -2, 302, 202}));
}

TEST_F(ReminderDialogTest, SettingsChooseZoomModeRepeatAndSound) {
  struct Case {
    const char* what;
    // Byte 12 is the zoom index (0 gives 75, 3 gives 200, 7 gives 100). Byte 0 is the mode, where
    // 0 types, 2 writes, and 4 and 9 draw. Byte 4 is the mode for notes with ink. Bytes 26 and 27
    // are the repeat count, low byte first: 2 + 1 * 256 = 258.
    std::vector<std::pair<std::size_t, std::uint8_t>> block;
    int zoom;
    std::uint32_t mode;
    const char* sound;
  };
  // The note has no strokes, so the control answers 0 and byte 0 picks the mode.
  const Case cases[] = {
      {"empty block", {}, 75, kInkModeTyping, "sound \\Windows\\Alarm1.wav 0"},
      {"zoom 3, writing", {{12, 3}, {0, 2}}, 200, kInkModeWriting, "sound \\Windows\\Alarm1.wav 0"},
      {"zoom 7 is 100 %", {{12, 7}, {0, 9}}, 100, kInkModeDrawing, "sound \\Windows\\Alarm1.wav 0"},
      {"second mode unused without ink",
       {{4, 2}, {0, 4}},
       75,
       kInkModeDrawing,
       "sound \\Windows\\Alarm1.wav 0"},
      {"repeat 3", {{26, 3}, {0, 4}}, 75, kInkModeDrawing, "sound \\Windows\\Alarm1.wav 3"},
      {"repeat 258",
       {{26, 2}, {27, 1}, {0, 4}},
       75,
       kInkModeDrawing,
       "sound \\Windows\\Alarm1.wav 258"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteNotesBlock(c.block);
    // The parts outlive each dialog, and the checks on the first and last call need this opening's
    // calls alone.
    parts_.calls.clear();
    Open();
    const RecordingHost::Control& ink = host_->At(kInkControlId);
    EXPECT_EQ(ink.ink->zoom(), c.zoom);
    EXPECT_EQ(ink.messages.back().message, kInkSetMode);
    EXPECT_EQ(ink.messages.back().wParam, c.mode);
    EXPECT_EQ(parts_.calls.back(), c.sound);
    // In typing mode the post precedes all other calls; in the other modes the first call is
    // "front".
    const bool posted = parts_.calls.front() == "post 5025";
    EXPECT_EQ(posted, c.mode == kInkModeTyping);
  }

  // The zeroed block removes the 258 repeats of the last case, so the expected call ends in 0. The
  // sound's name has a registry value of its own, and a bare file name is looked up under
  // \Windows.
  WriteNotesBlock({});
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, settings::kSuiteKey, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegWriteString(key, settings::kCoreNotesAlarmValue, u"Chimes.wav"), ERROR_SUCCESS);
  RegCloseKey(key);
  parts_.calls.clear();
  Open();
  EXPECT_EQ(parts_.calls.back(), "sound \\Windows\\Chimes.wav 0");
}

TEST_F(ReminderDialogTest, InkNotesTakeTheSecondModeAndTypedNotesRaiseThePanel) {
  // One stroke and no text: the stroke count is then not 0, which is what selects the second mode.
  const InkStroke stroke{kInkPenColour, kInkPenWidth, {{10, 10}, {40, 40}}};
  const std::u16string drawn = MakeArmedNote(u"Sketch", MakeInkNote(u"", {&stroke, 1}));
  // The two modes differ on purpose: byte 0 alone would give drawing, so writing proves that byte
  // 4 was used.
  WriteNotesBlock({{0, 4}, {4, 2}});
  Open(drawn);
  EXPECT_EQ(host_->At(kInkControlId).messages.back().wParam, kInkModeWriting);

  WriteNotesBlock({});
  parts_.calls.clear();
  Open();
  ASSERT_EQ(parts_.calls.front(), "post 5025");
  // The recorded post goes nowhere by itself, so the test delivers the message to the dialog in
  // its place.
  Message raise;
  raise.message = kRaiseInputPanelMessage;
  EXPECT_TRUE(host_->Post(std::move(raise)));
  EXPECT_EQ(parts_.calls.back(), "panel up");
}

TEST_F(ReminderDialogTest, SnoozeMovesTheNoteAndArmsItAgain) {
  struct Case {
    const char* what;
    int command;
    SystemTime now;
    SystemTime expected;
  };
  // Seconds are dropped before adding: 12:30:40 plus 90 minutes is 14:00, and 23:58:59 plus 5 is
  // 00:03 in the next year. The hours of tomorrow count from today's midnight, so 6 am chosen at
  // 23:58 is only about six hours away.
  const Case cases[] = {
      {"1.5 hours", 42041, Local(2004, 12, 31, 12, 30, 40), Local(2004, 12, 31, 14, 0)},
      {"OK is 15 minutes", IDOK, Local(2004, 12, 31, 12, 30, 40), Local(2004, 12, 31, 12, 45)},
      {"23:58 plus 5 minutes", 42026, Local(2004, 12, 31, 23, 58, 59), Local(2005, 1, 1, 0, 3)},
      {"Noon tomorrow", 42039, Local(2004, 12, 31, 12, 30, 40), Local(2005, 1, 1, 12, 0)},
      {"6 am tomorrow", 42035, Local(2004, 12, 31, 23, 58, 59), Local(2005, 1, 1, 6, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the note of SetUp or of the previous case, since the checks below expect exactly one
    // file.
    for (const std::u16string& name : NoteFiles())
      DeleteNoteFile(NoteFolderPath() + u"\\" + name);
    notePath_ = MakeArmedNote(u"Shopping", MakeInkNote(u"milk"));
    // The notification has fired: the service removed it.
    CeClearUserNotification(ParseNotePath(notePath_).value_or(NoteFileInfo{}).handle);
    clock_->Set(UtcOf(c.now));
    Open();
    parts_.calls.clear();
    // OK sits in the title bar, not in the menu, so it takes another route through the host.
    if (c.command == IDOK) {
      ASSERT_TRUE(host_->Done());
    } else {
      ASSERT_TRUE(host_->ChooseMenu(c.command));
    }
    EXPECT_EQ(parts_.calls, (Calls{"pause", "tell"}));
    EXPECT_TRUE(host_->ended());
    EXPECT_EQ(host_->Find(kInkControlId), nullptr);

    const std::vector<std::u16string> files = NoteFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::optional<NoteFileInfo> info = ParseNotePath(files[0]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, u"Shopping");
    EXPECT_EQ(CompareTimes(info->time, c.expected), 0);
    const std::vector<NotificationInfo> pending = Notifications();
    ASSERT_EQ(pending.size(), 1u);
    // The file name carries the handle of its notification; the two must agree after the move, or
    // the note could not be matched to its alarm.
    EXPECT_EQ(pending[0].handle, info->handle);
  }
}

TEST_F(ReminderDialogTest, DismissDisarmsAndDeleteRemovesTheNote) {
  Open();
  ASSERT_TRUE(host_->ChooseMenu(kDismissCommand));
  EXPECT_EQ(parts_.calls.back(), "tell");
  // Dismissing keeps the time in the name and drops the handle part, which marks the note as no
  // longer armed.
  EXPECT_EQ(NoteFiles(), (std::vector<std::u16string>{u"200412311230]Shopping.pwi"}));

  notePath_ = MakeArmedNote(u"Errand", MakeInkNote(u"post"));
  ASSERT_EQ(NoteFiles().size(), 2u);
  // A notification's arguments contain the note's path, so the name finds it. The count of 1
  // before deleting gives the 0 afterwards its meaning.
  auto namesErrand = [](const NotificationInfo& info) {
    return info.arguments.find(u"Errand") != std::u16string::npos;
  };
  ASSERT_EQ(std::ranges::count_if(Notifications(), namesErrand), 1);
  Open();
  ASSERT_TRUE(host_->ChooseMenu(kDeleteCommand));
  EXPECT_EQ(parts_.calls.back(), "tell");
  EXPECT_EQ(NoteFiles(), (std::vector<std::u16string>{u"200412311230]Shopping.pwi"}));
  EXPECT_EQ(std::ranges::count_if(Notifications(), namesErrand), 0);
}

TEST_F(ReminderDialogTest, CancelChangesNothingAndTellsNobody) {
  const std::vector<std::u16string> before = NoteFiles();
  const std::size_t pending = Notifications().size();
  Open();
  parts_.calls.clear();
  ASSERT_TRUE(host_->Close());
  // The whole list is compared, so a "tell" after the pause would fail here.
  EXPECT_EQ(parts_.calls, (Calls{"pause"}));
  EXPECT_TRUE(host_->ended());
  EXPECT_EQ(host_->result(), IDCANCEL);
  EXPECT_EQ(NoteFiles(), before);
  EXPECT_EQ(Notifications().size(), pending);
}

TEST_F(ReminderDialogTest, AMissingNoteOpensEmptyAndItsWaysOutStillCloseAndTell) {
  // The name is well formed, with a time and a handle, but no such file exists. The snooze
  // therefore fails at the file, not at reading the path.
  Open(NoteFolderPath() + u"\\200412311230]00000999]Gone.pwi");
  const RecordingHost::Control& ink = host_->At(kInkControlId);
  for (const ControlMessage& message : ink.messages)
    EXPECT_NE(message.message, kInkLoad);
  EXPECT_EQ(ink.ink->Note().text, u"");
  ASSERT_TRUE(host_->ChooseMenu(42027));
  EXPECT_EQ(parts_.calls.back(), "tell");
  EXPECT_TRUE(host_->ended());
}

TEST(ReminderCommandLineTest, TakesThePathAfterTheFirstBlank) {
  struct Case {
    std::u16string_view commandLine;
    std::optional<std::u16string> path;
  };
  // The path is everything after the first blank, so blanks inside it survive. The word
  // ViewAlarmNote may stand anywhere in the line, even within another word or after the blank,
  // where it becomes the path itself. Without the word or without a blank there is no path.
  const Case cases[] = {
      {u"ViewAlarmNote \\My Documents\\QuorvaneAlarmNotes\\a.pwi",
       u"\\My Documents\\QuorvaneAlarmNotes\\a.pwi"},
      {u"xViewAlarmNotex \\b.pwi", u"\\b.pwi"},
      {u"-a ViewAlarmNote", u"ViewAlarmNote"},
      {u"ViewAlarmNote", std::nullopt},
      {u"OpenAlarmNote \\a.pwi", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.commandLine));
    EXPECT_EQ(ReminderNotePath(c.commandLine), c.path);
  }
}

}  // namespace
}  // namespace qv::notify
