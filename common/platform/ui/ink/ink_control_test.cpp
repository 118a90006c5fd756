// The ink widget offscreen: where a note's strokes land at each resolution and zoom,
// when the text shows, what the pointer draws, and the widget behind an INK line of a
// template in the Qt host.
#include "common/platform/ui/ink/ink_control.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <vector>

#include "common/platform/files.h"
#include "common/platform/registry/registry.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/platform/ui/gdi/screen.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "ui_ink_qt_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A red line 1 mm wide from (10 mm, 10 mm) to (30 mm, 10 mm).
const InkStroke kRedLine{0x0000FF, 100, {{1000, 1000}, {3000, 1000}}};

std::vector<std::uint8_t> Note(std::u16string_view text, std::vector<InkStroke> strokes) {
  return MakeInkNote(text, strokes);
}

bool IsWhite(QRgb pixel) {
  return pixel == qRgb(255, 255, 255);
}

bool IsRed(QRgb pixel) {
  return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// Any pixel of the rectangle that is not white.
bool Marked(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (!IsWhite(image.pixel(x, y))) return true;
    }
  }
  return false;
}

class InkControlTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    App();
    DeviceTest::SetUp();
    PinDpi(96);
  }
  void PinDpi(std::uint32_t dpi) { ASSERT_TRUE(PinScreenDpi(static_cast<int>(dpi))); }
  static std::int64_t Send(InkControl& ink, std::uint32_t message, std::uint64_t wParam,
                           std::int64_t lParam, const std::vector<std::uint8_t>& bytes = {}) {
    return ink.HandleMessage(message, wParam, lParam, bytes, nullptr);
  }
  static QImage Picture(InkControl& ink) { return ink.grab().toImage(); }
  static void Mouse(InkControl& ink, QEvent::Type type, QPointF at, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, at, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&ink, &event);
  }
  // Press at the first point, move through the others, release at the last.
  static void Drag(InkControl& ink, const std::vector<QPointF>& path) {
    Mouse(ink, QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
    for (std::size_t i = 1; i + 1 < path.size(); ++i)
      Mouse(ink, QEvent::MouseMove, path[i], Qt::NoButton, Qt::LeftButton);
    Mouse(ink, QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
  }
};

TEST_F(InkControlTest, StrokesLandWhereResolutionAndZoomPutThem) {
  struct Case {
    std::uint32_t dpi;
    int zoom;
    int lineY;  // 10 mm down, in pixels
    int midX;   // 20 mm across
    int width;  // 1 mm
  };
  // 10 mm is 37.8 pixels at 96 dpi and 100 %.
  const Case cases[] = {
      {96, 100, 38, 76, 4},
      {96, 200, 76, 151, 8},
      {192, 75, 57, 113, 6},
      {131, 150, 77, 155, 8},
  };
  const std::vector<std::uint8_t> note = Note(u"", {kRedLine});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, " << c.zoom << " %");
    PinDpi(c.dpi);
    InkControl ink;
    ink.resize(400, 400);
    ASSERT_EQ(Send(ink, kInkLoad, note.size(), 0, note), 1);
    ASSERT_EQ(Send(ink, kInkSetZoom, 0, c.zoom), 1);
    const QImage picture = Picture(ink);
    EXPECT_TRUE(IsRed(picture.pixel(c.midX, c.lineY)));
    // As thick as the pen, no more: clear a few pixels above and below.
    const int clear = c.width / 2 + 3;
    EXPECT_TRUE(IsWhite(picture.pixel(c.midX, c.lineY - clear)));
    EXPECT_TRUE(IsWhite(picture.pixel(c.midX, c.lineY + clear)));
    // The line ends where its last point is (30 mm across).
    EXPECT_FALSE(Marked(picture, QRect(c.midX * 3 / 2 + c.width, 0, 20, picture.height())));
    // The rest is the white page.
    EXPECT_TRUE(IsWhite(picture.pixel(2, 2)));
    EXPECT_TRUE(IsWhite(picture.pixel(399, 399)));
  }
}

TEST_F(InkControlTest, TheTextShowsOnlyOnANoteWithoutStrokes) {
  // A stroke far from the top-left corner, where the text would stand.
  const InkStroke farAway{0, 50, {{8000, 8000}, {9000, 9000}}};
  const QRect textArea(0, 0, 150, 40);
  struct Case {
    std::vector<std::uint8_t> note;
    bool textShown;
  };
  const Case cases[] = {
      {Note(u"Buy milk", {}), true},
      {Note(u"Buy milk", {farAway}), false},
      {Note(u"", {}), false},
      {{'n', 'o', 't', ' ', 'i', 'n', 'k'}, false},
  };
  for (const Case& c : cases) {
    InkControl ink;
    ink.resize(400, 400);
    Send(ink, kInkLoad, c.note.size(), 0, c.note);
    EXPECT_EQ(Marked(Picture(ink), textArea), c.textShown) << c.note.size();
  }
}

TEST_F(InkControlTest, ADragWithThePenAddsAStrokeInTheNotesUnits) {
  InkControl ink;
  ink.resize(240, 320);
  const std::vector<std::uint8_t> note = Note(u"Call Anna", {kRedLine});
  Send(ink, kInkLoad, note.size(), 0, note);
  Send(ink, kInkSetZoom, 0, 200);
  Send(ink, EM_SETMODIFY, 0, 0);

  // The pointer standing still adds no point.
  Drag(ink, {{20, 30}, {40, 30}, {40, 30}, {60, 30}, {80, 30}});

  ASSERT_EQ(ink.model().Note().strokes.size(), 2u);
  const InkStroke& drawn = ink.model().Note().strokes.back();
  // At 96 dpi and 200 %, 20 pixels are 20 / 192 inch: 2.65 mm.
  const std::vector<InkPoint> expected = {{265, 397}, {529, 397}, {794, 397}, {1058, 397}};
  EXPECT_EQ(drawn.points, expected);
  EXPECT_EQ(drawn.colour, kInkPenColour);
  EXPECT_EQ(drawn.width, kInkPenWidth);
  EXPECT_EQ(Send(ink, EM_GETMODIFY, 0, 0), 1);
  EXPECT_TRUE(Marked(Picture(ink), QRect(45, 28, 10, 5)));

  // The saved data is the note with the new stroke; loaded into another control it
  // comes back byte for byte.
  std::vector<std::uint8_t> saved;
  ink.HandleMessage(kInkGetData, 0, 0, {}, &saved);
  EXPECT_EQ(saved, Note(u"Call Anna", {kRedLine, drawn}));
  InkControl other;
  EXPECT_EQ(Send(other, kInkLoad, saved.size(), 0, saved), 1);
  std::vector<std::uint8_t> again;
  other.HandleMessage(kInkGetData, 0, 0, {}, &again);
  EXPECT_EQ(again, saved);
  EXPECT_EQ(Send(other, EM_GETMODIFY, 0, 0), 0);
}

TEST_F(InkControlTest, ThePenDoesNothingInTheTypingModeButKeysType) {
  InkControl ink;
  ink.resize(240, 320);
  Send(ink, kInkSetMode, kInkModeTyping, 0);
  Drag(ink, {{20, 30}, {80, 30}});
  EXPECT_TRUE(ink.model().Note().strokes.empty());
  EXPECT_FALSE(ink.model().modified());

  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&ink, &key);
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
  QApplication::sendEvent(&ink, &b);
  QApplication::sendEvent(&ink, &back);
  QApplication::sendEvent(&ink, &b);
  EXPECT_EQ(ink.model().Note().text, u"ab");
  EXPECT_TRUE(ink.model().modified());
}

TEST_F(InkControlTest, AnInkLineOfATemplateIsAnInkControlThatTakesTheMessages) {
  const auto form = ParseDialogTemplate(
      u"DIALOG 160 135 \"\"\n"
      u"INK 7 0 0 160 120 STYLE 0x50810480\n"
      u"BUTTON 8 0 120 40 14 \"Go\"\n");
  ASSERT_TRUE(form);
  QtDialogHost host(*form, u"InkForm");
  auto* ink = dynamic_cast<InkControl*>(host.control(7));
  ASSERT_NE(ink, nullptr);

  const std::vector<std::uint8_t> note = Note(u"Call Anna", {kRedLine});
  EXPECT_EQ(host.SendControlMessage(7, {kInkGetRichInk, 0, 0, {}}).result, 7);
  EXPECT_EQ(host.SendControlMessage(7, {kInkLoad, note.size(), 0, note}).result, 1);
  EXPECT_EQ(host.SendControlMessage(7, {kInkSetZoom, 0, 150, {}}).result, 1);
  EXPECT_EQ(host.SendControlMessage(7, {kInkSetMode, kInkModeDrawing, 0, {}}).result, 1);
  EXPECT_EQ(host.SendControlMessage(7, {kInkStrokeCount, 0, 0, {}}).result, 1);
  const ControlReply data = host.SendControlMessage(7, {kInkGetData, 0, 0, {}});
  EXPECT_EQ(data.bytes, note);
  EXPECT_EQ(data.result, static_cast<std::int64_t>(note.size()));
  EXPECT_EQ(ink->model().zoom(), 150);
  EXPECT_EQ(ink->model().mode(), kInkModeDrawing);
  // Other controls and unknown identifiers answer nothing.
  EXPECT_EQ(host.SendControlMessage(8, {kInkStrokeCount, 0, 0, {}}).result, 0);
  EXPECT_EQ(host.SendControlMessage(99, {kInkGetData, 0, 0, {}}).bytes.size(), 0u);

  // The border style frames the note.
  const QImage picture = ink->grab().toImage();
  EXPECT_EQ(picture.pixel(0, picture.height() / 2), qRgb(0, 0, 0));
  EXPECT_TRUE(IsWhite(picture.pixel(2, picture.height() / 2)));
}

}  // namespace
}  // namespace qv::platform
