// The Qt host's wiring, offscreen: widgets where the template puts them, the user's acts
// reaching the presenter, the program's own changes not coming back, message boxes.
#include "common/platform/ui/dialogs/qt_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/platform/registry/registry.h"
#include "common/platform/ui/dialogs/qt_message_box.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/gdi/screen.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

// Runs the real host without a screen, on small templates, and compares what the widgets and the
// presenter saw with what was asked. The fixture creates the one QApplication before a host is
// built. Small presenters record commands, notifications or drawing requests, so a test can act as
// the program through the host's calls, then as the user through the Qt widgets, and tell the two
// apart. Tests that block in a modal loop queue the user's act beforehand. This shared form has a
// button 40, a check box 12, an editable drop-down 20 and a list view 30.
constexpr char16_t kForm[] =
    u"DIALOG 160 120 \"Form\" FONT 8 \"Tahoma\"\n"
    u"STATIC -1 4 4 60 10 \"Name:\"\n"
    u"BUTTON 40 110 4 46 14 \"Go\"\n"
    u"CHECKBOX 12 4 28 60 12 \"Case\"\n"
    u"DROPDOWN 20 4 44 100 60\n"
    u"LISTVIEW 30 0 64 160 56\n";

// Qt allows one application object per process, so all tests share this one and it is not deleted.
// argc and argv are static because QApplication keeps referring to them for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "ui_qt_host_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // Has to be set before the constructor runs, which is when Qt chooses its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Writes down commands and notifications as text, in order of arrival, and answers that they were
// handled. Given a host, it also ends the dialog with 7 when button 40 is pressed.
class Recorder : public DialogPresenter {
 public:
  explicit Recorder(DialogHost* host = nullptr) : host_(host) {}
  bool OnCommand(int id, int code) override {
    calls.push_back("command " + std::to_string(id) + " " + std::to_string(code));
    if (id == 40 && host_ != nullptr) host_->EndDialog(7);
    return true;
  }
  bool OnNotify(const Notification& n) override {
    calls.push_back("notify " + std::to_string(n.id) + " " + std::to_string(n.code) + " " +
                    std::to_string(n.item));
    return true;
  }
  std::vector<std::string> calls;

 private:
  DialogHost* host_;
};

using Calls = std::vector<std::string>;

class QtHostTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    // Widgets cannot exist without the application, so it comes first.
    App();
    DeviceTest::SetUp();
  }
  // ASSERT_TRUE leaves just this helper: a failed pin marks the test as failed, but the caller
  // carries on.
  void PinDpi(std::uint32_t dpi) { ASSERT_TRUE(PinScreenDpi(static_cast<int>(dpi))); }
  static DialogTemplate Form() { return ParseDialogTemplate(kForm).value(); }
};

TEST_F(QtHostTest, ControlsStandWhereTheTemplatePutsThemAtEveryResolution) {
  std::map<std::uint32_t, DialogBaseUnits> bases;
  for (const std::uint32_t dpi : {96u, 192u}) {
    SCOPED_TRACE(dpi);
    // Pinned before the host is built, because the dialog font and the base units follow the
    // screen's dpi.
    PinDpi(dpi);
    QtDialogHost host(Form(), u"Form");
    const DialogBaseUnits base = host.BaseUnits();
    bases[dpi] = base;
    for (const DialogItem& item : Form().items) {
      // Controls without an id cannot be looked up through the host.
      if (item.id == kNoControlId) continue;
      Rect expected = DialogUnitsToPixels(item.units, base);
      if (item.kind == ControlClass::DropDownCombo || item.kind == ControlClass::DropDownList) {
        // Closed, a drop-down is as high as its field: its template height is the list's.
        expected.bottom = expected.top + host.control(item.id)->sizeHint().height();
        // Makes sure the case is a real one: the template's height, the open list's, must exceed
        // that of the closed field.
        EXPECT_LT(expected.height(), DialogUnitsToPixels(item.units, base).height());
      }
      EXPECT_EQ(host.ControlRect(item.id), expected) << item.id;
      // The host's own answer is checked above; this is where Qt actually put the widget.
      const QRect actual = host.control(item.id)->geometry();
      EXPECT_EQ(actual.left(), expected.left);
      EXPECT_EQ(actual.width(), expected.width());
    }
    EXPECT_EQ(host.ClientSize(), DialogUnitsToPixels(Size{160, 120}, base));
  }
  // The dialog font is twice as high at 192 dpi, so every measure about doubles.
  EXPECT_GE(bases[192].y, 2 * bases[96].y - 2);
  EXPECT_LE(bases[192].y, 2 * bases[96].y + 2);
  // Whole-number division makes exact doubling impossible. Letters 286 wide in all give (11 + 1) /
  // 2 = 6, and at 572 they give (22 + 1) / 2 = 11, one short of 12.
  EXPECT_GE(bases[192].x, 2 * bases[96].x - 1);
  EXPECT_LE(bases[192].x, 2 * bases[96].x + 1);
}

// The first half changes state through the host and expects silence; the second acts on the
// widgets and expects one record for each act.
TEST_F(QtHostTest, TheUsersActsReachThePresenterAndTheProgramsDoNot) {
  QtDialogHost host(Form(), u"Form");
  Recorder recorder;
  host.Attach(recorder);

  host.CheckDlgButton(12, true);
  host.SetText(20, u"program");
  host.AddString(20, u"one");
  host.AddString(20, u"two");
  host.SetCurSel(20, 1);
  host.InsertRow(30, 0, u"row 0", 10);
  host.InsertRow(30, 1, u"row 1", 11);
  host.SetRowState(30, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // Checked before the user's part starts, so a record caused by the program cannot hide among the
  // later ones.
  EXPECT_EQ(recorder.calls, Calls{});
  EXPECT_EQ(host.GetText(20), u"two");
  EXPECT_EQ(host.NextRow(30, -1, LVNI_SELECTED), 1);
  EXPECT_EQ(host.RowParam(30, 1), 11);

  // The program had ticked the box, so the user's click unticks it.
  static_cast<QCheckBox*>(host.control(12))->click();
  EXPECT_FALSE(host.IsDlgButtonChecked(12));
  auto* combo = static_cast<QComboBox*>(host.control(20));
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  // The key goes to the combo's inner line edit, the widget that receives typing.
  QApplication::sendEvent(combo->lineEdit(), &key);
  auto* list = static_cast<QListView*>(host.control(30));
  // The signal is emitted directly, so the test does not depend on how many clicks activate a row.
  emit list->activated(list->model()->index(0, 0));
  EXPECT_EQ(recorder.calls, (Calls{"command 12 0", "command 20 5", "notify 30 -114 0"}));
  // SetCurSel left "two" in the field, and the typed x was added at its end.
  EXPECT_EQ(host.GetText(20), u"twox");
}

TEST_F(QtHostTest, ARunningDialogEndsWithThePresentersResultAndMenusCarryCommands) {
  QtDialogHost host(Form(), u"Form");
  Recorder recorder(&host);
  host.Attach(recorder);
  Menu bar = Menu::CreatePopupMenu();
  bar.Append(MF_STRING, 500, u"Go");
  ASSERT_TRUE(host.CreateMenuBar(0, bar));
  // The call returns the state before the change, hence enabled although the item is now grey. An
  // unknown command gives -1.
  EXPECT_EQ(host.EnableMenuItem(500, MF_GRAYED), static_cast<int>(MF_ENABLED));
  EXPECT_EQ(host.EnableMenuItem(501, MF_GRAYED), -1);

  // RunModal blocks, so the click is queued first and happens once its event loop turns. The
  // recorder then ends the dialog with 7.
  QTimer::singleShot(0, [&host] { static_cast<QPushButton*>(host.control(40))->click(); });
  EXPECT_EQ(host.RunModal(), 7);
  EXPECT_TRUE(host.ended());
  EXPECT_FALSE(host.window()->isVisible());
  EXPECT_NE(host.Window(), kNoWindow) << "the window is in the device's table";
}

// The recorder accepts the Escape command without ending the dialog, so the window is still open
// for the close that follows. That close goes unanswered and ends the dialog with IDCANCEL,
// leaving the Escape command as the single record.
TEST_F(QtHostTest, EscapeGoesToThePresenterAndCloseWithoutAnAnswerCancels) {
  QtDialogHost host(Form(), u"Form");
  Recorder recorder;
  host.Attach(recorder);
  QTimer::singleShot(0, [&host] {
    host.window()->reject();  // what Escape does
    host.window()->close();
  });
  EXPECT_EQ(host.RunModal(), IDCANCEL);
  EXPECT_EQ(recorder.calls, Calls{"command 2 0"});
}

// Draws the rows it is asked for: even rows itself in one colour, odd ones left to the
// host.
class RowPainter : public DialogPresenter {
 public:
  std::uint32_t OnCustomDraw(CustomDraw& draw) override {
    drawn.push_back(draw.item);
    params.push_back(draw.itemParam);
    if (draw.item % 2 != 0) return CDRF_DODEFAULT;
    // Fills the whole row, so anything the host drew on top would show as pixels of another
    // colour.
    draw.dc->FillRect(draw.bounds, RgbColor(0, 0x80, 0));
    return CDRF_SKIPDEFAULT;
  }
  std::vector<int> drawn;
  std::vector<std::int64_t> params;
};

TEST_F(QtHostTest, ListRowsAreDrawnByThePresenterWhenItSaysSo) {
  RowPainter painter;
  QtDialogHost host(Form(), u"Form");
  host.Attach(painter);
  host.InsertRow(30, 0, u"mine", 100);
  host.InsertRow(30, 1, u"the host's", 101);
  host.Show();
  auto* list = static_cast<QListView*>(host.control(30));
  // Grabbing the viewport makes it paint, so the presenter has been asked about the rows by the
  // time the image is read.
  const QImage image = list->viewport()->grab().toImage();
  const Rect mine = host.RowRect(30, 0);
  const Rect theirs = host.RowRect(30, 1);
  ASSERT_FALSE(mine.empty());
  // The presenter's row is its green only: the host drew no text over it.
  auto greenPixels = [&image](const Rect& row) {
    int green = 0;
    // A border of one pixel is left out on all sides: a row 20 pixels high is counted over 18
    // lines, which matches the height less 2 expected below.
    for (int y = row.top + 1; y < row.bottom - 1; ++y) {
      for (int x = row.left + 1; x < row.right - 1; ++x) {
        if (image.pixelColor(x, y) == QColor(0, 0x80, 0)) ++green;
      }
    }
    return green;
  };
  EXPECT_EQ(greenPixels(mine), (mine.width() - 2) * (mine.height() - 2));
  EXPECT_EQ(greenPixels(theirs), 0);
  // Row 1 shows no green, so this proves that the presenter was asked about it and declined,
  // rather than passed over.
  EXPECT_NE(std::find(painter.drawn.begin(), painter.drawn.end(), 1), painter.drawn.end());
  EXPECT_NE(std::find(painter.params.begin(), painter.params.end(), 101), painter.params.end());
}

// Remembers the states an owner-drawn button is drawn in.
class ButtonPainter : public DialogPresenter {
 public:
  std::uint32_t OnCustomDraw(CustomDraw& draw) override {
    states.push_back(draw.itemState);
    return CDRF_SKIPDEFAULT;
  }
  std::vector<std::uint32_t> states;
};

// The label reaches 4 + 190 = 194 units across, which is what makes the full-screen window grow.
// The height must still be the screen's.
TEST_F(QtHostTest, OwnerDrawnButtonsLabelsAndWideFullScreenDialogsShowWhatTheyHold) {
  constexpr char16_t kWide[] =
      u"DIALOG 200 100 \"Wide\" FONT 8 \"Tahoma\"\n"
      u"OWNERDRAW 5 4 4 60 30\n"
      u"STATIC 6 4 40 190 10\n";
  ButtonPainter painter;
  QtDialogHost host(*ParseDialogTemplate(kWide), u"Wide");
  host.Attach(painter);
  host.InitDialog(SHIDIF_SIZEDLGFULLSCREEN);
  host.EnableControl(5, false);
  // A name from the user's data is never read as markup.
  host.SetText(6, u"<b>Smith</b> & Co");
  host.Show();
  // Forces a fresh paint, so the last recorded state is the current one.
  host.control(5)->grab();
  ASSERT_FALSE(painter.states.empty());
  EXPECT_EQ(painter.states.back() & CDIS_DISABLED, CDIS_DISABLED);
  // Enabling the button again shows that the disabled bit follows the control and does not stick.
  host.EnableControl(5, true);
  host.control(5)->grab();
  EXPECT_EQ(painter.states.back() & CDIS_DISABLED, 0u);
  EXPECT_EQ(static_cast<QLabel*>(host.control(6))->textFormat(), Qt::PlainText);
  // Wider than the handheld's screen: the window grows to hold the controls.
  const Rect label = host.ControlRect(6);
  EXPECT_GE(host.window()->width(), label.right);
  EXPECT_EQ(host.window()->height(), HandheldScreenSize().height());
  // A wide template without controls (a main window whose parts are laid out by the
  // program) keeps the screen's width.
  QtDialogHost bare(*ParseDialogTemplate(u"DIALOG 200 100 \"Bare\" FONT 8 \"Tahoma\"\n"), u"Bare");
  bare.InitDialog(SHIDIF_SIZEDLGFULLSCREEN);
  bare.Show();
  EXPECT_EQ(bare.window()->width(), HandheldScreenSize().width());
}

TEST_F(QtHostTest, AppendedRowsAreTheHostsAtOnceAndReachTheViewSoonAfter) {
  QtDialogHost host(Form(), u"Form");
  host.Show();
  auto* list = static_cast<QListView*>(host.control(30));
  for (int i = 0; i < 500; ++i)
    host.InsertRow(30, i, u"", 1000 + i);
  // No events have been processed since the insertions, so this count comes from the host's own
  // rows.
  EXPECT_EQ(host.RowCount(30), 500);
  EXPECT_EQ(host.RowParam(30, 499), 1499);
  // A row the program asks about is one the view knows.
  EXPECT_FALSE(host.RowRect(30, 499).empty());
  // Has to follow the RowRect call, since asking about a row is what brings the view up to date
  // here.
  EXPECT_EQ(list->model()->rowCount(), 500);

  // Rows nobody asks about reach the view by themselves, without anything else happening.
  for (int i = 500; i < 600; ++i)
    host.InsertRow(30, i, u"", 1000 + i);
  QElapsedTimer waited;
  waited.start();
  // Watches the view's model and asks the host nothing, because a question about a row could
  // itself deliver the rows. The limit of 2000 ms keeps a failure from hanging the test.
  while (list->model()->rowCount() < 600 && waited.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(list->model()->rowCount(), 600);
  // Any other change sees them in order: row 600 goes before the last.
  host.InsertRow(30, 599, u"", 7);
  EXPECT_EQ(host.RowParam(30, 599), 7);
  EXPECT_EQ(host.RowParam(30, 600), 1599);
}

TEST_F(QtHostTest, AMessageBoxShowsTheButtonsItsTypeAsksForAndGivesTheAnswer) {
  struct Case {
    std::uint32_t type;
    QMessageBox::StandardButton press;
    int answer;
  };
  const Case cases[] = {
      {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, QMessageBox::Cancel, IDCANCEL},
      {MB_OKCANCEL, QMessageBox::Ok, IDOK},
      {MB_OK | MB_ICONINFORMATION, QMessageBox::Ok, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The box waits for an answer, so the press is queued before it opens and finds it as the
    // active modal widget.
    QTimer::singleShot(0, [press = c.press] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      ASSERT_NE(box->button(press), nullptr);
      box->button(press)->click();
    });
    EXPECT_EQ(ShowQtMessageBox({kNoWindow, u"Delete it?", u"Quorvane", c.type}), c.answer);
  }
  // Built without being shown, to look at its settings. The second of Yes, No and Cancel is No,
  // Escape maps to Cancel, and a type without an icon flag gives none.
  const auto box = MakeQtMessageBox({kNoWindow, u"x", u"y", MB_YESNOCANCEL | MB_DEFBUTTON2});
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
  EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
}

TEST_F(QtHostTest, OffscreenTheInstalledHandlerNeverWaitsAndChangesNothing) {
  InstallQtMessageBoxHandler();
  ::testing::internal::CaptureStderr();
  // Nothing is queued to press a button, so a box that waited would hang here. The handler has to
  // answer by itself and write the question to stderr.
  const int answer = MessageBox(kNoWindow, u"Delete everything?", u"Quorvane", MB_YESNO);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The handler is global, so it is removed before the checks and cannot reach another test.
  SetMessageBoxHandler({});
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(said, "Quorvane: Delete everything?\n");
}

}  // namespace
}  // namespace qv::platform
