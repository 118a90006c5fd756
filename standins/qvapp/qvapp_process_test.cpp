// qvapp as the suite's programs meet it: real processes on a temporary device, offscreen.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/files/journal.h"
#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/process/process.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/atoms.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "common/settings/settings.h"
#include "standins/qvapp/hand_over.h"
#include "standins/qvapp/qvapp_child.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::qvapp {
namespace {

namespace fs = std::filesystem;
using namespace qv::platform;
using testing::QvAppChild;

// Each test starts real qvapp processes, which inherit the device and the environment set up here.
class QvAppTest : public qv::testing::DeviceTest {
 protected:
  // A second start of qvapp: its exit code and what it printed.
  struct SecondStart {
    std::optional<std::uint32_t> exitCode;
    std::vector<std::string> output;
  };
  // Uses a plain ProbeChild, because QvAppChild::Start waits for a "ready" line that a copy
  // handing over does not print.
  SecondStart StartAgain(std::u16string_view commandLine) {
    SecondStart run;
    platform::testing::ProbeChild child;
    // EXPECT rather than ASSERT: GoogleTest's ASSERT macros return without a value, which a
    // function returning SecondStart does not allow.
    EXPECT_TRUE(child.Start(commandLine, u"qvapp.exe")) << LastErrorText();
    while (const std::optional<std::string> line = child.ReadLine())
      run.output.push_back(*line);
    run.exitCode = child.Finish();
    return run;
  }

  // Lists the hand-over files still in the run folder. After a hand-over has been taken, or was
  // refused, the list should be empty.
  std::vector<std::string> HandOverFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(RunFolder(DeviceRoot()))) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("handover-")) names.push_back(name);
    }
    return names;
  }

  // Whatever the running copy recorded before a mark posted now, it had received first.
  static std::vector<std::string> LinesBeforeMark(QvAppChild& app) {
    // The parameters 77 and 0 tell the mark from the same message posted with 0 and 0 elsewhere.
    // The line waited for is "received QuorvaneContactPhotoChange (77, 0)".
    auto before = app.LinesBeforeMark(u"QuorvaneContactPhotoChange", 77, 0);
    EXPECT_TRUE(before) << LastErrorText();
    // A missing mark also gives an empty list, so the expectation above is what reports that
    // failure.
    return before.value_or(std::vector<std::string>{});
  }

  // A member, so it is in place before a test body starts its first child and is restored after
  // the test.
  qv::testing::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(QvAppTest, RunsWithItsWindowInTheTable) {
  QvAppChild app;
  // The note does not exist, so the start goes through the reminder's file check and records the
  // refusal. Without NoActivate it still comes to the front.
  ASSERT_TRUE(app.Start(u"OpenAlarmNote \\My Documents\\a.pwi")) << LastErrorText();
  EXPECT_EQ(app.lines(), (std::vector<std::string>{
                             "started: OpenAlarmNote \\My Documents\\a.pwi",
                             "reminder not started: no note file \\My Documents\\a.pwi",
                             "to the front",
                             "ready: window " + std::to_string(ToUint(app.window())),
                         }));
  // Looks the window up by class alone, with no title given.
  EXPECT_EQ(FindWindow(u"Quorvane App", std::nullopt), app.window());
  const std::optional<WindowEntry> entry = GetWindowEntry(app.window());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->title, u"Quorvane App");
  EXPECT_EQ(entry->processId, app.ProcessId());
}

TEST_F(QvAppTest, ASecondStartHandsItsWholeCommandLineOverAndEnds) {
  QvAppChild app;
  ASSERT_TRUE(app.Start(u""));
  const std::string window = std::to_string(ToUint(app.window()));
  // The 5000 accented letters take two bytes each in UTF-8, so this also checks text of more than
  // 10000 bytes. The blanks, the quotes and the NoActivate at the very end show that nothing was
  // split, unquoted or cut off.
  const std::u16string longLine = u"OpenAlarmNote \\My Documents\\" +
                                  std::u16string(5000, u'\u00e9') + u" \"x\".pwi NoActivate";
  struct Case {
    std::u16string commandLine;
    std::vector<std::string> recorded;
  };
  const Case cases[] = {
      {u"OpenAlarmNote \\My Documents\\x.pwi NoActivate",
       {"handed over: OpenAlarmNote \\My Documents\\x.pwi NoActivate",
        "reminder not started: no note file \\My Documents\\x.pwi", "stays behind: NoActivate"}},
      {u"[42]", {"handed over: [42]", "to the front"}},
      {u"", {"handed over: ", "to the front"}},
      {longLine,
       {"handed over: " + ToUtf8(longLine),
        "reminder not started: no note file \\My Documents\\" +
            ToUtf8(std::u16string(5000, u'\u00e9')) + " \"x\".pwi",
        "stays behind: NoActivate"}},
  };
  for (const Case& c : cases) {
    // Cut to 60 bytes so that a failure with the long line stays readable.
    SCOPED_TRACE(ToUtf8(c.commandLine).substr(0, 60));
    const SecondStart second = StartAgain(c.commandLine);
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_EQ(second.output, std::vector<std::string>{"handed over to window " + window});
    std::vector<std::string> recorded;
    // ReadUntil leaves the matching line out of `recorded`, so it is added back before the whole
    // list is compared.
    ASSERT_TRUE(app.ReadUntil(c.recorded.back(), &recorded));
    recorded.push_back(c.recorded.back());
    EXPECT_EQ(recorded, c.recorded);
    // Nothing more may come before the mark: a command delivered twice would show up here.
    EXPECT_EQ(LinesBeforeMark(app), std::vector<std::string>{});
    EXPECT_EQ(HandOverFiles(), std::vector<std::string>{});
  }

  // Too long to hand over: the second start fails and the running copy hears nothing.
  const SecondStart tooLong = StartAgain(std::u16string(kMaxHandOverUnits + 1, u'n'));
  // One unit above the limit is the shortest text that must be refused.
  EXPECT_EQ(tooLong.exitCode, 1u);
  EXPECT_EQ(LinesBeforeMark(app), std::vector<std::string>{});
  EXPECT_EQ(HandOverFiles(), std::vector<std::string>{});
  EXPECT_EQ(FindWindow(u"Quorvane App", std::nullopt), app.window());  // still the only one
}

TEST_F(QvAppTest, RecordsTheRegisteredMessagesAndDropsABadHandOver) {
  QvAppChild app;
  ASSERT_TRUE(app.Start(u"x"));
  const std::uint32_t alarm = RegisterWindowMessage(u"QuorvaneAlarmNoteInfoChange");
  const std::uint32_t photo = RegisterWindowMessage(u"QuorvaneContactPhotoChange");
  ASSERT_NE(alarm, 0u);
  ASSERT_NE(photo, 0u);
  ASSERT_TRUE(PostMessage(app.window(), alarm, 0, 0));
  ASSERT_TRUE(PostMessage(app.window(), photo, 0, 0));
  // Posted last, so the lines of the two registered messages have to come before its own. 0x1234
  // appears in decimal in that line, as 4660.
  ASSERT_TRUE(PostMessage(app.window(), kHandOverMessage, 0x1234, 3));  // no such file
  std::vector<std::string> before;
  ASSERT_TRUE(app.ReadUntil("hand-over dropped: unreadable (4660, 3)", &before));
  EXPECT_EQ(before, (std::vector<std::string>{"received QuorvaneAlarmNoteInfoChange (0, 0)",
                                              "received QuorvaneContactPhotoChange (0, 0)"}));
}

// The picker here is a stand-in in a programs' folder of the test's own: a script that
// starts qvapp again with the words it was given, so the running copy records them.
TEST_F(QvAppTest, ContactPhotoStartsThePhotoPickerWithTheBracketedId) {
  // The pointer is used for the link below, before ScopedEnv replaces the variable; changing the
  // environment can invalidate what getenv returned.
  const char* built = std::getenv("QV_BIN_DIR");
  ASSERT_NE(built, nullptr) << "QV_BIN_DIR names the built programs (ctest sets it)";
  const fs::path programs = root() / "host-programs";
  fs::create_directories(programs);
  // QV_BIN_DIR will name this folder, so qvapp has to be found here too, both by the test and by
  // the script.
  fs::create_symlink(fs::path(built) / "qvapp", programs / "qvapp");
  const fs::path picker = programs / "qvphoto";
  {
    std::ofstream script(picker);
    // "$@" passes the picker's words on unchanged, so "[42]" arrives as "the picker got [42]". The
    // hand-over is the way to see them, as the picker's own output goes to /dev/null.
    script << "#!/bin/sh\nexec \"$QV_BIN_DIR/qvapp\" \"the picker got\" \"$@\"\n";
  }
  // The stream created a plain file; it needs execute permission to be started as a program.
  fs::permissions(picker, fs::perms::owner_all);
  const qv::testing::ScopedEnv bin{"QV_BIN_DIR", programs.string()};

  QvAppChild app;
  ASSERT_TRUE(app.Start(u"ContactPhoto 42 NoActivate")) << LastErrorText();
  EXPECT_EQ(app.lines(), (std::vector<std::string>{
                             "started: ContactPhoto 42 NoActivate",
                             "started the photo picker: [42]",
                             "stays behind: NoActivate",
                             "ready: window " + std::to_string(ToUint(app.window())),
                         }));
  std::vector<std::string> before;
  ASSERT_TRUE(app.ReadUntil("handed over: the picker got [42]", &before));
  EXPECT_EQ(before, std::vector<std::string>{});
  // Takes this line off the pipe; otherwise the next wait for "to the front" would stop here
  // instead of at the following command.
  ASSERT_TRUE(app.ReadUntil("to the front"));

  // Without a contact, and without a picker to start, nothing is started and the line
  // says why.
  EXPECT_EQ(StartAgain(u"ContactPhoto 0").exitCode, 0u);
  ASSERT_TRUE(app.ReadUntil("to the front", &before));
  EXPECT_EQ(before, (std::vector<std::string>{"handed over: ContactPhoto 0",
                                              "photo picker not started: no contact ID"}));

  fs::remove(picker);
  // The same start fails here on purpose, so that LastErrorText gives the wording to expect. It
  // has to be read right after the failure, before another call changes the error.
  ASSERT_FALSE(CreateProcess(u"qvphoto", u"[7]"));
  const std::string missing = "photo picker not started: " + LastErrorText();
  EXPECT_EQ(StartAgain(u"ContactPhoto 7").exitCode, 0u);
  ASSERT_TRUE(app.ReadUntil("to the front", &before));
  EXPECT_EQ(before, (std::vector<std::string>{"handed over: ContactPhoto 7", missing}));
}

TEST_F(QvAppTest, WmCloseClosesItAndItEndsWithZero) {
  QvAppChild app;
  ASSERT_TRUE(app.Start(u""));
  ASSERT_TRUE(PostMessage(app.window(), WM_CLOSE, 0, 0)) << LastErrorText();
  EXPECT_TRUE(app.ReadUntil("WM_CLOSE: closing"));
  EXPECT_EQ(app.Finish(), 0u);
  // Checked after the process has ended; the entry must be gone by then.
  EXPECT_EQ(FindWindow(u"Quorvane App", std::nullopt), kNoWindow);
}

TEST_F(QvAppTest, RecordedLinesGoToTheJournalWhenJournalingIsOn) {
  settings::Settings settings;
  // Loaded first, so that saving changes just the journal flag in the settings the device already
  // has.
  settings::LoadSettings(settings);
  settings.coreJournal.SetU32(settings::core_journal::kFlags, files::kJournalOn);
  // Saved before qvapp starts, so the new process finds journaling switched on.
  settings::SaveSettings(settings);
  std::size_t firstRun = 0;
  {
    QvAppChild app;
    ASSERT_TRUE(app.Start(u"OpenAlarmNote \\j.pwi NoActivate"));
    ASSERT_TRUE(PostMessage(app.window(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(app.ReadUntil("WM_CLOSE: closing"));
    // The journal is opened only after the process has ended, so no line can still be on its way.
    ASSERT_EQ(app.Finish(), 0u);
    files::Journal journal = files::JournalOpen(settings::JournalFile(settings));
    ASSERT_TRUE(journal.usable);
    ASSERT_TRUE(files::JournalReadAll(journal));
    std::vector<std::string> texts;
    for (const files::JournalEntry& entry : journal.entries) {
      EXPECT_EQ(entry.kind, files::kJournalTextEntry);
      // An entry without text becomes "(none)" and so fails the comparison below instead of being
      // skipped.
      texts.push_back(ToUtf8(entry.text.value_or(u"(none)")));
    }
    // Both sides end with "WM_CLOSE: closing", because ReadUntil above also read that last line
    // into lines().
    EXPECT_EQ(texts, app.lines());
    firstRun = texts.size();
    files::JournalClose(journal);
  }
  // Off: nothing more is written.
  settings.coreJournal.SetU32(settings::core_journal::kFlags, 0);
  settings::SaveSettings(settings);
  QvAppChild quiet;
  ASSERT_TRUE(quiet.Start(u"y"));
  ASSERT_TRUE(PostMessage(quiet.window(), WM_CLOSE, 0, 0));
  ASSERT_EQ(quiet.Finish(), 0u);
  files::Journal journal = files::JournalOpen(settings::JournalFile(settings));
  ASSERT_TRUE(files::JournalReadAll(journal));
  // The second run records lines as well, so an equal count shows that the flag kept them out.
  EXPECT_EQ(journal.count, firstRun);  // the first run's lines only
  files::JournalClose(journal);
}

TEST_F(QvAppTest, AfterKillTheNextStartIsTheRunningCopy) {
  QvAppChild first;
  ASSERT_TRUE(first.Start(u"one"));
  ASSERT_EQ(kill(first.ProcessId(), SIGKILL), 0);
  // A child ended by a signal reports 128 plus the signal number, here 128 + 9 = 137.
  EXPECT_EQ(first.Finish(), 128u + SIGKILL);

  QvAppChild second;
  // SIGKILL leaves the first copy no chance to take its window out of the table. Start succeeds
  // only on a "ready" line, so a hand-over to the dead copy would fail here.
  ASSERT_TRUE(second.Start(u"two")) << "it handed over instead: " << second.lines().size();
  EXPECT_EQ(second.lines().front(), "started: two");
  EXPECT_NE(second.window(), first.window());
  EXPECT_EQ(FindWindow(u"Quorvane App", std::nullopt), second.window());
}

}  // namespace
}  // namespace qv::qvapp
