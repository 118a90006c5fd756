// qvfind on a real X display, used as a person would: type, find, tap a hit, see it in the
// editor.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/process/probe_child.h"
#include "common/platform/registry/registry.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/ui/gdi/screen.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "find/app/find_window.h"
#include "testing/demo_data.h"
#include "testing/real_display.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using namespace qv::platform;
using qv::testing::RealDisplay;
using qv::testing::UseRealDisplay;
using qv::testing::XWindow;
namespace fs = std::filesystem;

constexpr char kClass[] = "^Quorvane Find App$";

// Places in the main window at 96 dpi (the title strip above the form).
constexpr int kSearchLabelX = 80, kSearchLabelY = 31;
constexpr int kFindButtonX = 212, kFindButtonY = 40;
constexpr int kFirstRowX = 70, kFirstRowY = 85;

std::vector<std::string> LogLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The log's lines once one starting with `last` is there (the editor writes as the
// program calls it).
std::vector<std::string> WaitForLog(const fs::path& file, std::string_view last) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<std::string> lines = LogLines(file);
    for (const std::string& line : lines) {
      if (line.starts_with(last)) return lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return LogLines(file);
}

// The first word of every line from the first "QuorvaneEditor_Set" on.
std::vector<std::string> OpeningCalls(const std::vector<std::string>& lines) {
  std::vector<std::string> calls;
  for (const std::string& line : lines) {
    const std::string name = line.substr(0, line.find(' '));
    if (calls.empty() && !name.starts_with("QuorvaneEditor_Set")) continue;
    if (name == "QuorvaneEditor_HandleActivationChange") continue;
    calls.push_back(name);
  }
  return calls;
}

class QvFindOnARealDisplay : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(PinScreenDpi(96));
    std::string error;
    ASSERT_TRUE(qv::testing::ImportDemoData(&error)) << error;
    log_.emplace("QV_EDITOR_LOG", (root() / "editor.log").string());
    ASSERT_TRUE(display_.ok()) << "no X display for this test: " << display_.error();
    use_.emplace(display_);
  }

  RealDisplay display_;
  std::optional<UseRealDisplay> use_;
  std::optional<qv::testing::ScopedEnv> log_;
};

TEST_F(QvFindOnARealDisplay, TypeFindTapAHitAndSeeItInTheEditor) {
  platform::testing::ProbeChild find;
  ASSERT_TRUE(find.Start(u"", u"qvfind.exe")) << LastErrorText();
  const std::optional<XWindow> window = display_.WaitForWindowByClass(kClass);
  ASSERT_TRUE(window) << "no X window of class Quorvane Find App";
  EXPECT_EQ(display_.WindowTitle(*window), "Quorvane Find");
  const std::optional<RealDisplay::Geometry> geometry = display_.WindowGeometry(*window);
  ASSERT_TRUE(geometry);

  // A tap on the search label opens the search box; the keys go into it.
  ASSERT_TRUE(display_.Focus(*window));
  ASSERT_TRUE(display_.Click(*window, kSearchLabelX, kSearchLabelY));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(display_.Type("smith"));
  ASSERT_TRUE(display_.Click(*window, kFindButtonX, kFindButtonY));
  std::this_thread::sleep_for(std::chrono::seconds(1));

  const fs::path png = root() / "qvfind.png";
  ASSERT_TRUE(display_.Screenshot(png));
  const QImage screen(QString::fromStdString(png.string()));
  ASSERT_FALSE(screen.isNull()) << png;
  // The first row is painted selected: light grey behind its bold title.
  const QRect firstRow(geometry->x + 40, geometry->y + kFirstRowY - 12, 150, 24);
  int grey = 0;
  int dark = 0;
  for (int y = firstRow.top(); y <= firstRow.bottom(); ++y) {
    for (int x = firstRow.left(); x <= firstRow.right(); ++x) {
      const QColor colour = screen.pixelColor(x, y);
      if (colour == QColor(192, 192, 192)) ++grey;
      if (colour.lightness() < 64) ++dark;
    }
  }
  EXPECT_GT(grey, firstRow.width() * firstRow.height() / 3) << "the selected row's grey";
  EXPECT_GT(dark, 20) << "the row's text";

  // A tap on the hit opens the contact in the editor: five option records, in order.
  ASSERT_TRUE(display_.Click(*window, kFirstRowX, kFirstRowY));
  std::vector<XWindow> editor;
  for (int i = 0; i < 600 && editor.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    editor = display_.FindWindowsByTitle("^Contact$");
  }
  ASSERT_FALSE(editor.empty()) << "the editor shows no contact";
  ASSERT_TRUE(display_.Focus(editor.front()));
  ASSERT_TRUE(display_.Key("Escape"));
  const std::vector<std::string> lines =
      WaitForLog(root() / "editor.log", "QuorvaneEditor_JournalEntry");
  const std::vector<std::string> expected = {
      "QuorvaneEditor_SetDisplayOptions", "QuorvaneEditor_SetEditorOptions",
      "QuorvaneEditor_SetNoteOptions",    "QuorvaneEditor_SetContactOptions",
      "QuorvaneEditor_SetJournalOptions", "QuorvaneEditor_EditContact",
      "QuorvaneEditor_JournalEntry"};
  EXPECT_EQ(OpeningCalls(lines), expected);

  ASSERT_TRUE(PostMessage(FindWindow(kFindWindowClass, std::nullopt), WM_CLOSE, 0, 0))
      << LastErrorText();
  EXPECT_EQ(find.Finish(), 0u);
  EXPECT_TRUE(display_.WaitForNoWindowByClass(kClass));
}

}  // namespace
}  // namespace qv::find
