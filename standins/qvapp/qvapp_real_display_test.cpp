// qvapp on a real X display, seen and driven as a person would.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/ui/gdi/screen.h"
#include "common/platform/windows/atoms.h"
#include "common/platform/windows/window_host.h"
#include "standins/qvapp/qvapp_child.h"
#include "testing/real_display.h"
#include "testing/temp_device.h"

namespace qv::qvapp {
namespace {

using namespace qv::platform;
using qv::testing::RealDisplay;
using qv::testing::UseRealDisplay;
using qv::testing::XWindow;
using testing::QvAppChild;

constexpr char kClass[] = "^Quorvane App$";

class QvAppOnARealDisplay : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The handheld's 96 dpi, whatever the X server reports.
    ASSERT_TRUE(PinScreenDpi(96));
    ASSERT_TRUE(display_.ok()) << "no X display for this test: " << display_.error();
    use_.emplace(display_);
  }

  RealDisplay display_;
  std::optional<UseRealDisplay> use_;
};

// Starts qvapp again with `commandLine`: it hands it over to the running copy and ends.
std::optional<std::uint32_t> HandOver(std::u16string_view commandLine) {
  platform::testing::ProbeChild second;
  if (!second.Start(commandLine, u"qvapp.exe")) return std::nullopt;
  EXPECT_TRUE(second.ReadLine().value_or("").starts_with("handed over to window "));
  return second.Finish();
}

// The distinct colours inside `area` of the image.
std::size_t ColoursIn(const QImage& image, const QRect& area) {
  std::set<QRgb> colours;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x)
      colours.insert(image.pixel(x, y));
  }
  return colours.size();
}

TEST_F(QvAppOnARealDisplay, ShowsItsWindowTakesAHandOverAndClosesOnWmClose) {
  QvAppChild app;
  ASSERT_TRUE(app.Start(u"OpenAlarmNote \\My Documents\\shown.pwi")) << LastErrorText();
  const std::optional<XWindow> window = display_.WaitForWindowByClass(kClass);
  ASSERT_TRUE(window) << "no X window of class Quorvane App";
  EXPECT_EQ(display_.WindowTitle(*window), "Quorvane App");
  EXPECT_EQ(display_.WindowClass(*window),
            (std::pair<std::string, std::string>{"qvapp", "Quorvane App"}));
  const std::optional<RealDisplay::Geometry> geometry = display_.WindowGeometry(*window);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->width, 240);
  EXPECT_EQ(geometry->height, 320);

  // A second start on the same display hands over and opens no window of its own.
  EXPECT_EQ(HandOver(u"[7]"), 0u);
  ASSERT_TRUE(app.ReadUntil("handed over: [7]"));
  ASSERT_TRUE(app.ReadUntil("to the front"));
  EXPECT_EQ(display_.FindWindowsByClass(kClass), std::vector<XWindow>{*window});
  EXPECT_TRUE(display_.WaitForFocus(*window));

  // The user works in another program, on top of qvapp: a NoActivate command leaves it
  // there with the focus, any other brings qvapp to the front. (Without a window manager
  // the X server refuses a program's own focus request that is older than the user's
  // last focus change, so "the front" is seen in the stacking order.)
  ASSERT_TRUE(display_.StartClient({"xlogo", "-geometry", "300x300+0+0"}));
  const std::optional<XWindow> other = display_.WaitForWindowByClass("^XLogo$");
  ASSERT_TRUE(other);
  ASSERT_TRUE(display_.Focus(*other));
  ASSERT_TRUE(display_.WaitUntilAbove(*other, *window));
  EXPECT_EQ(HandOver(u"OpenAlarmNote \\My Documents\\x.pwi NoActivate"), 0u);
  ASSERT_TRUE(app.ReadUntil("stays behind: NoActivate"));
  const std::uint32_t mark = RegisterWindowMessage(u"QuorvaneAlarmNoteInfoChange");
  ASSERT_TRUE(PostMessage(app.window(), mark, 0, 0));
  ASSERT_TRUE(app.ReadUntil("received QuorvaneAlarmNoteInfoChange (0, 0)"));
  EXPECT_EQ(display_.FocusedWindow(), other);
  EXPECT_TRUE(display_.WaitUntilAbove(*other, *window, std::chrono::milliseconds(0)));
  EXPECT_EQ(HandOver(u"[8]"), 0u);
  ASSERT_TRUE(app.ReadUntil("to the front"));
  EXPECT_TRUE(display_.WaitUntilAbove(*window, *other));

  const std::filesystem::path png = root() / "qvapp.png";
  ASSERT_TRUE(display_.Screenshot(png));
  const QImage screen(QString::fromStdString(png.string()));
  ASSERT_FALSE(screen.isNull()) << png;
  EXPECT_EQ(screen.size(), QSize(800, 600));
  // The window shows its lines: more than one colour where it lies.
  EXPECT_GT(ColoursIn(screen, QRect(geometry->x, geometry->y, geometry->width, geometry->height)),
            1u);

  ASSERT_TRUE(PostMessage(app.window(), WM_CLOSE, 0, 0)) << LastErrorText();
  EXPECT_TRUE(app.ReadUntil("WM_CLOSE: closing"));
  EXPECT_EQ(app.Finish(), 0u);
  EXPECT_TRUE(display_.WaitForNoWindowByClass(kClass));
}

TEST_F(QvAppOnARealDisplay, TheUsersCtrlQClosesIt) {
  QvAppChild app;
  ASSERT_TRUE(app.Start(u""));
  const std::optional<XWindow> window = display_.WaitForWindowByClass(kClass);
  ASSERT_TRUE(window);
  ASSERT_TRUE(display_.Click(*window, 20, 20));
  ASSERT_TRUE(display_.Focus(*window));
  ASSERT_TRUE(display_.Key("ctrl+q"));
  EXPECT_TRUE(app.ReadUntil("closed by the user"));
  EXPECT_EQ(app.Finish(), 0u);
  EXPECT_TRUE(display_.WaitForNoWindowByClass(kClass));
}

}  // namespace
}  // namespace qv::qvapp
