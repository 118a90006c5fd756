// The alarm of a note on a real X display: the reminder window appears with the note
// drawn, and a real click on "Dismiss" in its menu bar disarms the note file.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

#include "common/platform/files.h"
#include "common/platform/text.h"
#include "common/platform/ui/gdi/screen.h"
#include "notify/reminder/reminder_test_support.h"
#include "notify/store/note_files.h"
#include "standins/qvapp/qvapp_child.h"
#include "testing/real_display.h"

namespace qv::notify {
namespace {

using namespace qv::platform;
using qv::testing::RealDisplay;
using qv::testing::UseRealDisplay;
using qv::testing::XWindow;
using testing::At;
using testing::Spawned;

constexpr char kClass[] = "^QuorvaneNoteReminder$";

// Text drawn in grey to black; the red cross is not grey.
bool IsText(const QColor& colour) {
  return colour.lightness() < 110 && std::abs(colour.red() - colour.green()) < 40 &&
         std::abs(colour.green() - colour.blue()) < 40;
}

// The runs of columns holding text in rows [top, bottom] of the area, left to right; runs
// closer than `gap` columns are one (the letters of a word).
std::vector<std::pair<int, int>> TextRuns(const QImage& image, int left, int right, int top,
                                          int bottom, int gap) {
  std::vector<std::pair<int, int>> runs;
  for (int x = left; x <= right; ++x) {
    bool text = false;
    for (int y = top; y <= bottom && !text; ++y)
      text = IsText(image.pixelColor(x, y));
    if (!text) continue;
    if (!runs.empty() && x - runs.back().second <= gap) {
      runs.back().second = x;
    } else {
      runs.emplace_back(x, x);
    }
  }
  return runs;
}

class ReminderOnARealDisplay : public testing::ReminderFlowTest {
 protected:
  void SetUp() override {
    ReminderFlowTest::SetUp();
    ASSERT_TRUE(PinScreenDpi(96));
    ASSERT_TRUE(display_.ok()) << "no X display for this test: " << display_.error();
    use_.emplace(display_);
  }

  RealDisplay display_;
  std::optional<UseRealDisplay> use_;
};

TEST_F(ReminderOnARealDisplay, TheNoteAppearsAndAClickOnDismissDisarmsIt) {
  const std::string notePath = AddNote("09:01", "Dentist", "Call the dentist about Thursday");
  ASSERT_FALSE(notePath.empty());
  qvapp::testing::QvAppChild app;
  ASSERT_TRUE(app.Start(u""));
  Spawned service({"qvdevice", "--device", root().string(), "notify", "service"});
  ASSERT_EQ(service.ReadLines(1).size(), 1u);

  ASSERT_EQ(SetDeviceLocalTime(At(9, 1, 20)), ERROR_SUCCESS);
  const std::optional<XWindow> window = display_.WaitForWindowByClass(kClass);
  ASSERT_TRUE(window) << "no reminder window";
  EXPECT_EQ(display_.WindowTitle(*window), "Quorvane Note Reminder (0)");
  const std::optional<RealDisplay::Geometry> geometry = display_.WindowGeometry(*window);
  ASSERT_TRUE(geometry);

  // Once drawn, the note's text lies near the top of the client area and the menu bar's
  // words along the bottom.
  QImage screen;
  std::vector<std::pair<int, int>> words;
  const int left = geometry->x;
  const int right = geometry->x + geometry->width - 1;
  const int barTop = geometry->y + geometry->height - 20;
  const int barBottom = geometry->y + geometry->height - 4;
  ASSERT_TRUE(testing::WaitUntil([&] {
    const std::filesystem::path png = root() / "reminder.png";
    if (!display_.Screenshot(png)) return false;
    screen = QImage(QString::fromStdString(png.string()));
    if (screen.isNull()) return false;
    words = TextRuns(screen, left, right, barTop, barBottom, 6);
    return words.size() >= 2;
  })) << "no menu bar words";
  int inkPixels = 0;
  for (int y = geometry->y + 30; y < geometry->y + 60; ++y) {
    for (int x = left + 2; x < right - 2; ++x)
      inkPixels += IsText(screen.pixelColor(x, y)) ? 1 : 0;
  }
  EXPECT_GT(inkPixels, 40) << "the note's text";

  // "Dismiss" is the first word of the bar, "Snooze" the second.
  const int dismissX = (words[0].first + words[0].second) / 2 - geometry->x;
  const int dismissY = (barTop + barBottom) / 2 - geometry->y;
  ASSERT_TRUE(display_.Click(*window, dismissX, dismissY));
  EXPECT_TRUE(display_.WaitForNoWindowByClass(kClass));

  const std::u16string unarmed =
      NoteFolderPath() + u"\\202612170901]Dentist" + std::u16string(kNoteExtension);
  EXPECT_TRUE(testing::WaitUntil([&] { return FileExists(unarmed); }));
  EXPECT_FALSE(FileExists(ToUtf16(notePath)));
  EXPECT_TRUE(app.ReadUntil("received QuorvaneAlarmNoteInfoChange (0, 0)"));
}

}  // namespace
}  // namespace qv::notify
