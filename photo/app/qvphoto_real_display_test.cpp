// qvphoto on a real X display, used as a person would: a click on the contact's image
// button opens Qt's file dialog, the picture's path is typed into it, the picture appears
// in the button, and Ctrl+Q closes the picker, which tells the main application.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRect>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/errors.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/process/process.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/ui/gdi/screen.h"
#include "launcher/main_app.h"
#include "photo/app/qvphoto_child.h"
#include "standins/qvapp/qvapp_child.h"
#include "testing/demo_data.h"
#include "testing/real_display.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::photo {
namespace {

using testing::ContactId;
using testing::Picker;
using namespace qv::platform;
using namespace std::chrono_literals;
using qv::testing::RealDisplay;
using qv::testing::UseRealDisplay;
using qv::testing::XWindow;
namespace fs = std::filesystem;

constexpr char kPickerClass[] = "^QuorvanePhotoPickerClass$";
// The picture file dialog's title is the caption of the button that opened it.
constexpr char kContactDialogTitle[] = "^Contact Display Image$";
constexpr char kCompanyDialogTitle[] = "^Company Image or Logo$";
// The image button's ground without a picture, and with one (red in the low byte).
const QColor kPromptGround(74, 210, 255);
const QColor kPictureGround(20, 196, 255);

// Polls `done` until it holds; the guard only ends a hang.
bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

bool IsRed(const QColor& colour) {
  return colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
}

// The logo's colour, far from the buttons' light blues.
bool IsDarkBlue(const QColor& colour) {
  return colour.blue() > 100 && colour.red() < 30 && colour.green() < 30;
}

// The smallest rectangle holding every pixel of `area` that `match` accepts (empty for
// none), and how many there are.
struct Found {
  QRect box;
  int count = 0;
};
Found FindPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match) {
  Found found;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (!match(image.pixelColor(x, y))) continue;
      found.box = found.box.united(QRect(x, y, 1, 1));
      ++found.count;
    }
  }
  return found;
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class QvphotoOnARealDisplay : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(PinScreenDpi(96));
    std::string error;
    ASSERT_TRUE(qv::testing::ImportDemoData(&error)) << error;
    smith_ = ContactId(u"Smith, John");
    ASSERT_NE(smith_, 0u);
    ASSERT_TRUE(display_.ok()) << "no X display for this test: " << display_.error();
  }

  // The whole screen, or a null image.
  QImage Screen() {
    const fs::path png = root() / "screen.png";
    if (!display_.Screenshot(png)) return {};
    return QImage(QString::fromStdString(png.string()));
  }

  std::optional<XWindow> WaitForTitle(const char* pattern) {
    std::optional<XWindow> found;
    WaitUntil([&] {
      const std::vector<XWindow> windows = display_.FindWindowsByTitle(pattern);
      if (!windows.empty()) found = windows.front();
      return found.has_value();
    });
    return found;
  }

  // Clicks the image button that shows its prompt in `half` of the picker's window and
  // answers the file dialog it opens (titled `dialogTitle`) with `file`, typed. The
  // button's rectangle on the screen, or an empty one when a step failed.
  QRect ChooseThrough(const XWindow& window, const QRect& half, const char* dialogTitle,
                      const fs::path& file, Picker& picker) {
    QRect button;
    const bool prompt = WaitUntil([&] {
      const Found ground =
          FindPixels(Screen(), half, [](QColor colour) { return colour == kPromptGround; });
      button = ground.box.adjusted(-1, -1, 1, 1);
      return ground.count > 200;
    });
    const std::optional<RealDisplay::Geometry> at = display_.WindowGeometry(window);
    if (!prompt || !at) {
      ADD_FAILURE() << "no image button with its prompt";
      return {};
    }
    // A real click on the button opens Qt's file dialog; the picker stays open beside it.
    EXPECT_TRUE(display_.Focus(window));
    EXPECT_TRUE(display_.Click(window, button.center().x() - at->x, button.center().y() - at->y));
    const std::optional<XWindow> fileDialog = WaitForTitle(dialogTitle);
    if (!fileDialog) {
      ADD_FAILURE() << "no file dialog " << dialogTitle;
      return {};
    }
    EXPECT_TRUE(display_.Focus(*fileDialog));
    EXPECT_TRUE(picker.Running()) << "the file dialog took the activation and the picker closed";
    EXPECT_TRUE(display_.Type(file.string()));
    EXPECT_TRUE(display_.Key("Return"));
    if (!WaitUntil([&] { return display_.FindWindowsByTitle(dialogTitle).empty(); })) {
      ADD_FAILURE() << "the file dialog did not take the typed path";
      return {};
    }
    return button;
  }

  RealDisplay display_;
  std::uint32_t smith_ = 0;
};

TEST_F(QvphotoOnARealDisplay, PictureAndLogoChosenInTheFileDialogShowInTheirButtonsAndCtrlQCloses) {
  // A solid red picture, easy to find on the screen.
  const fs::path picture = HostPath("My Documents/red.jpg");
  {
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString(picture.string()), "JPEG", 100));
  }
  const std::string pictureBytes = FileBytes(picture);
  // A square dark-blue logo in a folder of its own.
  const fs::path logo = HostPath("My Documents/Logos/logo.bmp");
  {
    fs::create_directories(logo.parent_path());
    QImage blue(80, 80, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 160));
    ASSERT_TRUE(blue.save(QString::fromStdString(logo.string()), "BMP"));
  }
  const std::string logoBytes = FileBytes(logo);

  // The main application runs out of sight; the picker on the display.
  qvapp::testing::QvAppChild app;
  {
    qv::testing::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    ASSERT_TRUE(app.Start(u"")) << LastErrorText();
  }
  UseRealDisplay use(display_);
  Picker picker(u"[" + ToUtf16(std::to_string(smith_)) + u"]", root() / "qvphoto.err");
  ASSERT_TRUE(picker.started()) << LastErrorText();

  const std::optional<XWindow> window = display_.WaitForWindowByClass(kPickerClass);
  ASSERT_TRUE(window) << "no X window of class QuorvanePhotoPickerClass; " << picker.Errors();
  const std::optional<RealDisplay::Geometry> geometry = display_.WindowGeometry(*window);
  ASSERT_TRUE(geometry);
  const QRect leftHalf(geometry->x, geometry->y, geometry->width / 2, geometry->height);

  const QRect rightHalf(geometry->x + geometry->width / 2, geometry->y, geometry->width / 2,
                        geometry->height);
  const QRect button = ChooseThrough(*window, leftHalf, kContactDialogTitle, picture, picker);
  ASSERT_FALSE(button.isEmpty());

  // The picture, in the button: every red pixel of the screen lies inside it, and the
  // 400 x 300 picture fills the 50-pixel box at 50 x 37.
  const QRect everywhere(0, 0, 800, 600);
  Found red;
  const bool shown = WaitUntil([&] {
    red = FindPixels(Screen(), everywhere, IsRed);
    return red.count > 1000;
  });
  ASSERT_TRUE(shown) << "no red tile; the picker is "
                     << (picker.Running() ? "running" : "gone: it closed when the dialog ended")
                     << "; " << picker.Errors();
  EXPECT_TRUE(button.contains(red.box))
      << "tile at " << red.box.x() << "," << red.box.y() << " " << red.box.width() << "x"
      << red.box.height() << ", button at " << button.x() << "," << button.y() << " "
      << button.width() << "x" << button.height();
  EXPECT_NEAR(red.box.width(), 50, 2);
  EXPECT_NEAR(red.box.height(), 37, 2);
  EXPECT_GT(red.count, red.box.width() * red.box.height() * 9 / 10);
  const QImage screen = Screen();
  EXPECT_GT(FindPixels(screen, button, [](QColor c) { return c == kPictureGround; }).count, 100)
      << "the button's ground with a picture";
  EXPECT_TRUE(picker.Running());

  // The company's logo, through the right-hand button, as a BMP of another folder.
  const QRect logoButton = ChooseThrough(*window, rightHalf, kCompanyDialogTitle, logo, picker);
  ASSERT_FALSE(logoButton.isEmpty());
  Found blue;
  ASSERT_TRUE(WaitUntil([&] {
    blue = FindPixels(Screen(), everywhere, IsDarkBlue);
    return blue.count > 1000;
  })) << "no logo tile; "
      << picker.Errors();
  EXPECT_TRUE(logoButton.contains(blue.box));
  EXPECT_NEAR(blue.box.width(), 50, 2);
  EXPECT_NEAR(blue.box.height(), 50, 2);
  // The contact's picture is still drawn beside it.
  EXPECT_GT(FindPixels(Screen(), button, IsRed).count, 1000);
  EXPECT_EQ(FileBytes(HostPath("My Documents/QuorvaneContactPhotos/Acme Corporation.bmp")),
            logoBytes);

  // The copies under the names, and the folder the last one came from.
  EXPECT_EQ(FileBytes(HostPath("My Documents/QuorvaneContactPhotos/Smith, John.jpg")),
            pictureBytes);
  HKey suite;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, launcher::kSuiteKey, &suite), ERROR_SUCCESS);
  EXPECT_EQ(RegReadString(suite, u"LastImgSource"), u"\\My Documents\\Logos");
  RegCloseKey(suite);

  // A real Ctrl+Q closes the picker, and the main application hears of it.
  ASSERT_TRUE(display_.Focus(*window));
  ASSERT_TRUE(display_.Key("ctrl+q"));
  EXPECT_EQ(picker.Finish(), 0u) << picker.Errors();
  EXPECT_TRUE(display_.WaitForNoWindowByClass(kPickerClass));
  EXPECT_TRUE(app.ReadUntil("received QuorvaneContactPhotoChange (0, 0)"))
      << ::testing::PrintToString(app.lines());
}

}  // namespace
}  // namespace qv::photo
