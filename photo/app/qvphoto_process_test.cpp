// qvphoto as a real process on a device with the demo data, offscreen: started without a
// contact it says so and ends; started for a contact it shows its window and dialog, keeps
// to one copy, and tells the main application stand-in when it is closed from outside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/errors.h"
#include "common/platform/message_box.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/process/process.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "launcher/main_app.h"
#include "photo/app/qvphoto_child.h"
#include "photo/picker/photo_dialog.h"
#include "standins/qvapp/qvapp_child.h"
#include "testing/demo_data.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::photo {
namespace {

using testing::ContactId;
using testing::Picker;
using namespace qv::platform;
using namespace std::chrono_literals;

constexpr char16_t kPickerClass[] = u"QuorvanePhotoPickerClass";
constexpr char16_t kPickerTitle[] = u"Quorvane Photo Select";
constexpr char16_t kDialogClass[] = u"Quorvane Photo Dialog";
constexpr char kTold[] = "received QuorvaneContactPhotoChange (0, 0)";

// Polls the window table until a window of the class is there; the guard only ends a
// hang.
HWnd WaitForWindow(std::u16string_view className) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    const HWnd window = FindWindow(className, std::nullopt);
    if (window != kNoWindow || std::chrono::steady_clock::now() > deadline) return window;
    std::this_thread::sleep_for(20ms);
  }
}

class QvphotoProcessTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    std::string error;
    ASSERT_TRUE(qv::testing::ImportDemoData(&error)) << error;
    smith_ = ContactId(u"Smith, John");
    other_ = ContactId(u"Nakamura, Kenji");
    ASSERT_NE(smith_, 0u);
    ASSERT_NE(other_, 0u);
  }

  static std::u16string Bracketed(std::uint32_t id) {
    return u"[" + ToUtf16(std::to_string(id)) + u"]";
  }

  qv::testing::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
  std::uint32_t smith_ = 0;
  std::uint32_t other_ = 0;
};

TEST_F(QvphotoProcessTest, WithoutAContactItSaysSoAndEnds) {
  for (const char16_t* commandLine : {u"", u"12", u"[0]", u"[x]", u"7]"}) {
    SCOPED_TRACE(ToUtf8(commandLine));
    Picker picker(commandLine, root() / "errors.txt");
    ASSERT_TRUE(picker.started()) << LastErrorText();
    EXPECT_EQ(picker.Finish(), 0u);
    EXPECT_NE(picker.Errors().find("Error: This application can only be run from within Quorvane"),
              std::string::npos)
        << picker.Errors();
  }
}

TEST_F(QvphotoProcessTest, AContactOpensTheWindowAndItsDialogAndASecondStartLeavesThem) {
  Picker first(Bracketed(smith_), root() / "first.txt");
  ASSERT_TRUE(first.started()) << LastErrorText();
  const HWnd dialog = WaitForWindow(kDialogClass);
  ASSERT_NE(dialog, kNoWindow) << first.Errors();
  const HWnd window = FindWindow(kPickerClass, kPickerTitle);
  ASSERT_NE(window, kNoWindow) << "the main window, by class and title";
  const std::optional<WindowEntry> entry = GetWindowEntry(dialog);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->processId, first.ProcessId());
  const std::optional<WindowEntry> mainEntry = GetWindowEntry(window);
  ASSERT_TRUE(mainEntry);
  EXPECT_EQ(mainEntry->processId, first.ProcessId());

  // Another contact: the running picker is brought forward, and the new copy ends.
  Picker second(Bracketed(other_), root() / "second.txt");
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.Finish(), 0u) << second.Errors();
  EXPECT_TRUE(first.Running());
  int pickers = 0;
  for (const WindowEntry& each : ListTopLevelWindows())
    pickers += each.className == kPickerClass ? 1 : 0;
  EXPECT_EQ(pickers, 1);
  EXPECT_EQ(FindWindow(kDialogClass, std::nullopt), dialog);

  ASSERT_TRUE(PostMessage(window, WM_COMMAND, IDOK, 0));
  EXPECT_EQ(first.Finish(), 0u) << first.Errors();
}

// Each way of closing the picker from outside ends it and tells the main application
// once.
struct Closing {
  const char* name;
  const char16_t* windowClass;  // whose window gets the message
  std::uint32_t message;
  std::uint64_t wParam;
};

TEST_F(QvphotoProcessTest, ClosedFromOutsideItEndsAndTellsTheMainApplicationOnce) {
  const Closing closings[] = {
      {"IDOK to the main window (Ctrl+Q)", kPickerClass, WM_COMMAND, IDOK},
      {"WM_CLOSE to the main window", kPickerClass, WM_CLOSE, 0},
      {"close to the dialog", kDialogClass, kCloseDialogMessage, 0},
      {"IDOK to the dialog (its OK button)", kDialogClass, WM_COMMAND, IDOK},
  };
  qvapp::testing::QvAppChild app;
  ASSERT_TRUE(app.Start(u"")) << LastErrorText();
  for (const Closing& closing : closings) {
    SCOPED_TRACE(closing.name);
    Picker picker(Bracketed(smith_), root() / "picker.txt");
    ASSERT_TRUE(picker.started()) << LastErrorText();
    ASSERT_NE(WaitForWindow(kDialogClass), kNoWindow) << picker.Errors();
    const HWnd target = FindWindow(closing.windowClass, std::nullopt);
    ASSERT_TRUE(PostMessage(target, closing.message, closing.wParam, 0)) << LastErrorText();
    EXPECT_EQ(picker.Finish(), 0u) << picker.Errors();

    std::vector<std::string> before;
    EXPECT_TRUE(app.ReadUntil(kTold, &before)) << ::testing::PrintToString(app.lines());
    EXPECT_TRUE(before.empty()) << ::testing::PrintToString(before);
    // A mark posted after the picker ended: nothing more came from it before the mark.
    const std::optional<std::vector<std::string>> later =
        app.LinesBeforeMark(launcher::kAlarmNoteInfoChangeMessage, 7, 7);
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->empty()) << ::testing::PrintToString(*later);
  }
}

}  // namespace
}  // namespace qv::photo
