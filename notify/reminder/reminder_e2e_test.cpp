// The alarm of a note from end to end, with every program a real process on a temporary
// device: `qvdevice notes add` makes the note, `qvdevice notify service` fires it when the
// device clock passes its time, the launcher hands it to the running qvapp, qvapp starts
// qvnotify, which shows it (offscreen) and plays its sound on the capture device; a
// snooze posted to the window moves and re-arms the note, and it rings again.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/platform/audio/audio_capture.h"
#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/message_box.h"
#include "common/platform/notifications/notifications.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "find/app/find_window.h"
#include "notify/reminder/reminder_dialog.h"
#include "notify/reminder/reminder_test_support.h"
#include "notify/store/note_files.h"
#include "resources/notify/notify_resources.h"
#include "standins/qvapp/qvapp_child.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::notify {
namespace {

using namespace qv::platform;
using testing::At;
using testing::Spawned;
using testing::WaitUntil;

class ReminderEndToEndTest : public testing::ReminderFlowTest {
 protected:
  qv::testing::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(ReminderEndToEndTest, ANoteRingsIsSnoozedAndRingsAgain) {
  const std::string device = root().string();
  const std::string notePath = AddNote("09:01", "Dentist", "Call the dentist");
  EXPECT_TRUE(notePath.starts_with("\\My Documents\\QuorvaneAlarmNotes\\202612170901]"))
      << notePath;
  EXPECT_TRUE(notePath.ends_with("]Dentist.pwi")) << notePath;

  qvapp::testing::QvAppChild app;
  ASSERT_TRUE(app.Start(u""));
  Spawned service({"qvdevice", "--device", device, "notify", "service"});
  ASSERT_EQ(service.ReadLines(1).size(), 1u);

  // The clock passes the note's time: the service wakes, and the chain ends in a window.
  ASSERT_EQ(SetDeviceLocalTime(At(9, 1, 20)), ERROR_SUCCESS);
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() != kNoWindow; }));
  std::vector<std::string> before;
  ASSERT_TRUE(app.ReadUntil("stays behind: NoActivate", &before));
  EXPECT_EQ(before, (std::vector<std::string>{
                        "handed over: OpenAlarmNote " + notePath + " NoActivate",
                        "started the reminder: ViewAlarmNote " + notePath,
                    }));
  // The sound streams: the chime is longer than three chunks.
  ASSERT_TRUE(WaitUntil([this] { return CaptureLog().find("done buffer=3") != std::string::npos; }))
      << CaptureLog();
  const std::string log = CaptureLog();
  EXPECT_NE(log.find("1 open channels=1 rate=22050 bits=16"), std::string::npos) << log;
  EXPECT_NE(log.find("1 write buffer=1 bytes=4096"), std::string::npos) << log;
  EXPECT_TRUE(ListNotifications().value().empty());  // fired, so gone

  // "Snooze" > "10 minutes", chosen by a command posted to the window.
  const HWnd window = ReminderWindow();
  ASSERT_TRUE(PostMessage(window, WM_COMMAND, 42027, 0));
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() == kNoWindow; }));
  std::vector<std::string> told;
  ASSERT_TRUE(app.ReadUntil("received QuorvaneAlarmNoteInfoChange (0, 0)", &told));
  EXPECT_TRUE(told.empty());
  EXPECT_NE(CaptureLog().find("1 pause"), std::string::npos);

  const std::vector<NotificationInfo> pending = ListNotifications().value();
  ASSERT_EQ(pending.size(), 1u);
  const std::optional<NoteFileInfo> moved = ParseNotePath(pending[0].arguments);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->name, u"Dentist");
  EXPECT_EQ(moved->time.wHour, 9);
  EXPECT_EQ(moved->time.wMinute, 11);
  EXPECT_EQ(moved->handle, pending[0].handle);
  const std::u16string movedPath = BuildNotePath(u"Dentist", moved->time, moved->handle).value();
  EXPECT_EQ(pending[0].arguments, u"OpenAlarmNote " + movedPath);
  EXPECT_TRUE(FileExists(movedPath));
  EXPECT_FALSE(FileExists(ToUtf16(notePath)));

  // Ten minutes later by the device clock it rings again.
  ASSERT_EQ(SetDeviceLocalTime(At(9, 11, 10)), ERROR_SUCCESS);
  ASSERT_TRUE(app.ReadUntil("started the reminder: ViewAlarmNote " + ToUtf8(movedPath)))
      << ::testing::PrintToString(service.ReadLines(10));
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() != kNoWindow; }));
  ASSERT_TRUE(PostMessage(ReminderWindow(), WM_COMMAND, IDCANCEL, 0));
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() == kNoWindow; }));
  EXPECT_TRUE(FileExists(movedPath));  // cancel leaves the note as it is
}

// Find opens a note of the database: its record leads to its file, which qvnotify shows.
TEST_F(ReminderEndToEndTest, FindOpensTheNoteOfARecordInTheReminder) {
  ASSERT_FALSE(AddNote("10:00", "Errand", "post office").empty());
  find::OpenAlarmNoteFromFind(kNoWindow, 1);
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() != kNoWindow; }));
  // Its window enters the table before it opens: the sound follows.
  EXPECT_TRUE(WaitUntil([this] { return CaptureLog().find("1 open ") != std::string::npos; }));
  ASSERT_TRUE(PostMessage(ReminderWindow(), WM_COMMAND, IDCANCEL, 0));
  ASSERT_TRUE(WaitUntil([] { return ReminderWindow() == kNoWindow; }));

  // A number without a record opens nothing.
  find::OpenAlarmNoteFromFind(kNoWindow, 2);
  EXPECT_EQ(ReminderWindow(), kNoWindow);
}

}  // namespace
}  // namespace qv::notify
