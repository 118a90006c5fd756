// qvtools on a real X display, used as a person would: choose "Reset to Defaults" in the
// action list, tick Colors, tap the green button and confirm.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/registry/registry.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/ui/gdi/screen.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "launcher/main_app.h"
#include "testing/real_display.h"
#include "testing/temp_device.h"
#include "tools/app/tools_program.h"

namespace qv::tools {
namespace {

using namespace qv::platform;
using qv::testing::RealDisplay;
using qv::testing::UseRealDisplay;
using qv::testing::XWindow;
namespace fs = std::filesystem;

constexpr char kClass[] = "^QuorvaneToolsClass$";

// Places in the dialog at 96 dpi (the title strip above the controls). The action list's
// entries open over it, one below the other.
constexpr int kActionListX = 165, kActionListY = 44;
constexpr int kResetEntryY = 87;
constexpr int kColorsBoxX = 40, kColorsBoxY = 142;
constexpr int kActionButtonX = 120, kActionButtonY = 286;

void Pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

class QvtoolsOnARealDisplay : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(PinScreenDpi(96));
    ASSERT_TRUE(display_.ok()) << "no X display for this test: " << display_.error();
    use_.emplace(display_);
  }

  static std::optional<std::uint32_t> Flag(std::u16string_view name) {
    HKey suite;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, launcher::kSuiteKey, &suite) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    const std::optional<std::uint32_t> value = RegReadDword(suite, name);
    RegCloseKey(suite);
    return value;
  }

  RealDisplay display_;
  std::optional<UseRealDisplay> use_;
};

TEST_F(QvtoolsOnARealDisplay, ChooseResetTickColorsAndConfirm) {
  platform::testing::ProbeChild tools;
  ASSERT_TRUE(tools.Start(u"", u"qvtools.exe")) << LastErrorText();
  const std::optional<XWindow> window = display_.WaitForWindowByClass(kClass);
  ASSERT_TRUE(window) << "no X window of class QuorvaneToolsClass";
  EXPECT_EQ(display_.WindowTitle(*window), "Quorvane Tools");
  const std::optional<RealDisplay::Geometry> geometry = display_.WindowGeometry(*window);
  ASSERT_TRUE(geometry);

  // The action list opens over itself; its third entry is "Reset to Defaults".
  ASSERT_TRUE(display_.Focus(*window));
  ASSERT_TRUE(display_.Click(*window, kActionListX, kActionListY));
  Pause(700);
  ASSERT_TRUE(display_.Click(*window, kActionListX, kResetEntryY));
  Pause(500);
  ASSERT_TRUE(display_.Click(*window, kColorsBoxX, kColorsBoxY));
  Pause(300);

  const fs::path png = root() / "qvtools.png";
  ASSERT_TRUE(display_.Screenshot(png));
  const QImage screen(QString::fromStdString(png.string()));
  ASSERT_FALSE(screen.isNull()) << png;
  // The action button: green, with its caption in white.
  const QRect button(geometry->x + 20, geometry->y + kActionButtonY - 8, 200, 16);
  int green = 0;
  int light = 0;
  for (int y = button.top(); y <= button.bottom(); ++y) {
    for (int x = button.left(); x <= button.right(); ++x) {
      const QColor colour = screen.pixelColor(x, y);
      if (colour == QColor(0, 128, 0)) ++green;
      if (colour.lightness() > 200) ++light;
    }
  }
  EXPECT_GT(green, button.width() * button.height() / 2) << "the button's green";
  EXPECT_GT(light, 20) << "the button's caption";

  // The button asks first; Return answers Yes, then closes the message that follows.
  ASSERT_TRUE(display_.Click(*window, kActionButtonX, kActionButtonY));
  Pause(800);
  ASSERT_TRUE(display_.Key("Return"));
  Pause(500);
  ASSERT_TRUE(display_.Key("Return"));
  Pause(300);
  EXPECT_EQ(Flag(u"ResetColors"), 1u) << "Colors on the Reset page was reset";
  EXPECT_EQ(Flag(u"ResetSettings"), std::nullopt) << "User Settings was not ticked";

  ASSERT_TRUE(PostMessage(FindWindow(kToolsWindowClass, std::nullopt), WM_CLOSE, 0, 0))
      << LastErrorText();
  EXPECT_EQ(tools.Finish(), 0u);
  EXPECT_TRUE(display_.WaitForNoWindowByClass(kClass));
}

}  // namespace
}  // namespace qv::tools
