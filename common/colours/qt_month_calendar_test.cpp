/*
 * Checks the Qt calendar control against real QCalendarWidget objects on Qt's offscreen platform.
 * The fixture starts the one QApplication, installs the Qt factory before each test and removes it
 * afterwards. One test compares a fresh control with a reference widget's palette; the other sets
 * colours and looks at the widget itself.
 */
#include "common/colours/qt_month_calendar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QTextCharFormat>

#include "common/colours/colours.h"
#include "testing/temp_device.h"

namespace qv::colours {
namespace {

QApplication& App() {
  // QApplication keeps a reference to argc and the argv pointer, so these are static and outlive
  // the call.
  static int argc = 1;
  static char name[] = "colours_qt_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The platform is chosen while the QApplication is constructed, so the variable has to be set
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setStyle(QStringLiteral("Fusion"));
    return new QApplication(argc, argv);
  }();
  return *app;
}

class QtMonthCalendarTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    // A QWidget cannot be made before the QApplication exists.
    App();
    DeviceTest::SetUp();
    // With an empty resolver each control is a top-level widget, which the search in the second
    // test relies on.
    InstallQtMonthCalendar({});
  }
  void TearDown() override {
    SetMonthCalendarFactory({});
    DeviceTest::TearDown();
  }
};

TEST_F(QtMonthCalendarTest, CapturingTakesTheColoursTheWidgetIsDrawnIn) {
  QCalendarWidget reference;
  const QPalette palette = reference.palette();
  ASSERT_TRUE(CaptureDatePickerColors(platform::kNoWindow));
  auto control =
      CreateMonthCalendar({platform::kNoWindow, kMonthCalendarClass, 100, 100, 1, false});
  ASSERT_TRUE(control);
  const QColor base = palette.color(QPalette::Base);
  EXPECT_EQ(control->GetColor(MCSC_MONTHBK),
            static_cast<std::uint32_t>(base.red() | base.green() << 8 | base.blue() << 16));
}

TEST_F(QtMonthCalendarTest, ColoursSetAreDrawnAndReadBack) {
  auto control =
      CreateMonthCalendar({platform::kNoWindow, kMonthCalendarClass, 200, 160, 1, false});
  ASSERT_TRUE(control);
  control->SetColor(MCSC_MONTHBK, 0x80123456);
  control->SetColor(MCSC_TITLEBK, 0x0000FF);
  EXPECT_EQ(control->GetColor(MCSC_MONTHBK), 0x123456u) << "the top byte is dropped";
  EXPECT_EQ(control->GetColor(MCSC_TITLEBK), 0x0000FFu);
  QCalendarWidget* widget = nullptr;
  // The control does not expose its widget, so it is looked up among the top-level widgets, which
  // include hidden ones.
  for (QWidget* candidate : QApplication::topLevelWidgets()) {
    if (auto* calendar = qobject_cast<QCalendarWidget*>(candidate)) {
      ASSERT_EQ(widget, nullptr) << "one calendar only";
      widget = calendar;
    }
  }
  ASSERT_NE(widget, nullptr);
  // The low byte is red: 0x123456 is red 0x56, green 0x34, blue 0x12.
  EXPECT_EQ(widget->palette().color(QPalette::Base), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(widget->headerTextFormat().background().color(), QColor(0xFF, 0, 0));
}

}  // namespace
}  // namespace qv::colours
