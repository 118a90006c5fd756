// The Tools dialog on real widgets, offscreen: the signals reach the presenter, the action
// button is painted, and WM_CLOSE to the main window ends the program.
#include "tools/app/tools_program.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>

#include "common/platform/files.h"
#include "common/platform/message_box.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "standins/hvfiledlg/scripted_file_dialog.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"
#include "tools/app/recorded_operations.h"

namespace qv::tools {
namespace {

using namespace qv::platform;
using testing::Calls;
using testing::RecordedOperations;

// Gives each test its own device, application and opened program. Message boxes are answered with
// IDOK and noted in calls_, the list the operations write to as well, so a test can compare the
// order of both.
class ToolsProgramTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    operations_.calls = &calls_;
    // After the application, which installs the Qt message box.
    app_.emplace(1, argv_);
    boxes_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      calls_.push_back("box " + ToUtf8(request.text));
      return IDOK;
    });
    program_.emplace(*app_, operations_);
    ASSERT_TRUE(program_->Open());
  }
  void TearDown() override {
    // The program holds a reference to the application and uses it in its destructor, so it must
    // go first.
    program_.reset();
    app_.reset();
    SetMessageBoxHandler(std::move(boxes_));
    DeviceTest::TearDown();
  }

  QWidget* Control(int id) { return program_->dialogHost()->control(id); }

  // Set when the fixture is constructed, before SetUp makes the application, because Qt reads the
  // variable when it picks its platform plugin.
  qv::testing::ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
  char name_[16] = "tools_program";
  // The usual shape of argv: one writable name and a closing null, kept as members so that they
  // outlive app_.
  char* argv_[2] = {name_, nullptr};
  Calls calls_;
  RecordedOperations operations_;
  MessageBoxHandler boxes_;
  std::optional<Application> app_;
  std::optional<ToolsProgram> program_;
};

TEST_F(ToolsProgramTest, TheMainWindowIsFoundByClassAndTitleAndTheDialogHasTheIcon) {
  EXPECT_EQ(FindWindow(kToolsWindowClass, u"Quorvane Toolbox"), program_->MainWindow());
  const QImage icon = program_->dialogHost()->window()->windowIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the green ground is clear";
  EXPECT_EQ(icon.pixelColor(16, 20), QColor(200, 32, 32)) << "the red box";
}

TEST_F(ToolsProgramTest, ChoosingRestoreAndTappingAButtonRestoresThroughTheRealWidgets) {
  program_->Show();
  auto* actions = qobject_cast<QComboBox*>(Control(kActionList));
  ASSERT_NE(actions, nullptr);
  ASSERT_EQ(actions->count(), 3);
  EXPECT_EQ(actions->itemText(2).toStdString(), " Reset to Defaults");
  // As the user's choice does.
  actions->setCurrentIndex(1);
  // Qt sends activated only for a choice made by the user; setCurrentIndex from code does not, so
  // the signal is sent by hand.
  emit actions->activated(1);
  EXPECT_EQ(program_->dialog()->page(), ToolsPage::kRestore);
  EXPECT_FALSE(Control(kRestoreSettingsButton)->isHidden());
  EXPECT_TRUE(Control(kSettingsBox)->isHidden());

  standins::testing::ScriptedDialog files(std::u16string(u"\\My Documents\\QuorvaneSettings.qvs"));
  // Drops what opening and switching the page may have recorded, so the comparison below sees the
  // click alone.
  calls_.clear();
  auto* restore = qobject_cast<QAbstractButton*>(Control(kRestoreSettingsButton));
  ASSERT_NE(restore, nullptr);
  restore->click();
  EXPECT_EQ(calls_, (Calls{"restore settings \\My Documents\\QuorvaneSettings.qvs",
                           "box Quorvane settings restored."}));
}

TEST_F(ToolsProgramTest, TheActionButtonIsWhiteTextOnGreen) {
  program_->Show();
  QWidget* button = Control(kActionButton);
  ASSERT_NE(button, nullptr);
  const QImage image = button->grab().toImage();
  ASSERT_FALSE(image.isNull());
  // One pixel in from the corner lies on the face, clear of the centred caption.
  EXPECT_EQ(image.pixelColor(1, 1), QColor(0, 128, 0));
  int white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Smoothed letters have few pure white pixels, so near-white counts too. The face (0, 128,
      // 0) has a lightness of 64 and cannot be counted.
      if (image.pixelColor(x, y).lightness() > 200) ++white;
    }
  }
  EXPECT_GT(white, 20) << "the caption is drawn in white";
}

TEST_F(ToolsProgramTest, WmCloseToTheMainWindowEndsTheProgramAndStoresTheFolder) {
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\Backups"));
  // The stored folder starts out different from the field's text, so the last check passes only if
  // closing wrote the field.
  WriteLastFolder(u"\\My Documents\\Backups");
  // Run does not return until the dialog ends, so the edit and the close are left to a timer that
  // fires inside its event loop.
  QTimer::singleShot(0, [this] {
    program_->dialogHost()->SetText(kFolderField, u"\\My Documents");
    PostMessage(program_->MainWindow(), WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(program_->Run(), 0);
  EXPECT_EQ(ReadLastFolder(), u"\\My Documents");
}

}  // namespace
}  // namespace qv::tools
