/*
 * Drives a RecordingHost as a user and as a program would, and checks what a presenter hears and
 * in which order. One small form is parsed for each test, a Recorder is attached to its host, and
 * the calls the host makes on the presenter become lines of text. Take returns those lines and
 * empties the log, so each expectation covers only what happened since the previous one. The
 * numbers in the expected lines are the raw Win32 notification codes.
 */
#include "common/platform/ui/dialogs/recording_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/message_box.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

// Positions and sizes are dialog units, not pixels. The check box between the radio buttons
// matters: it splits them into the runs 10, 11 and 13, 14, which the radio group test depends on.
constexpr char16_t kForm[] =
    u"DIALOG 160 196 \"Form\" FONT 8 \"Tahoma\"\n"
    u"RADIO 10 4 4 60 12 \"A\"\n"
    u"RADIO 11 4 16 60 12 \"B\"\n"
    u"CHECKBOX 12 4 28 60 12 \"C\"\n"
    u"RADIO 13 4 40 60 12 \"D\"\n"
    u"RADIO 14 4 52 60 12 \"E\"\n"
    u"DROPDOWN 20 4 64 100 60\n"
    u"EDIT 21 4 80 100 12\n"
    u"LISTVIEW 30 0 96 160 100\n"
    u"BUTTON 40 110 4 46 14 \"Go\"\n"
    u"TAB 50 0 0 160 12\n";

// A template that fails to parse is reported here but does not stop the test, so value_or supplies
// an empty form instead of reading an empty optional.
DialogTemplate Form() {
  auto parsed = ParseDialogTemplate(kForm);
  EXPECT_TRUE(parsed);
  return parsed.value_or(DialogTemplate{});
}

// Writes down every call it gets, as text.
class Recorder : public DialogPresenter {
 public:
  void OnInitDialog() override { calls.push_back("init"); }
  bool OnCommand(int id, int code) override {
    calls.push_back("command " + std::to_string(id) + " " + std::to_string(code));
    return true;
  }
  bool OnNotify(const Notification& n) override {
    // The fields are the control, the code, the item and the key, in that order; for example
    // "notify 30 -155 -1 13" is a key press with no item and the key 13.
    calls.push_back("notify " + std::to_string(n.id) + " " + std::to_string(n.code) + " " +
                    std::to_string(n.item) + " " + std::to_string(n.key));
    return true;
  }
  void OnFocus(int id, bool gained) override {
    calls.push_back((gained ? "gained " : "lost ") + std::to_string(id));
  }
  bool OnMessage(Message& message) override {
    calls.push_back("message " + std::to_string(message.message));
    return true;
  }
  void OnTimer(int timerId) override { calls.push_back("timer " + std::to_string(timerId)); }

  std::vector<std::string> calls;
};

class RecordingHostTest : public ::testing::Test {
 protected:
  // The host keeps only the address of recorder_, so attaching waits until both members have been
  // constructed.
  void SetUp() override { host_.Attach(recorder_); }
  std::vector<std::string> Take() { return std::exchange(recorder_.calls, {}); }

  RecordingHost host_{Form()};
  Recorder recorder_;
};

using Calls = std::vector<std::string>;

TEST_F(RecordingHostTest, ControlsTakeTheTemplatesTextsAndPixelRectangles) {
  EXPECT_EQ(host_.GetWindowText(), u"Form");
  EXPECT_EQ(host_.ClientSize(), (Size{280, 319}));
  // The edges are rounded, not the width and height. The left edge is 110 * 7 / 4 = 192.5, so 193,
  // and the right edge is 156 * 7 / 4 = 273. Rounding the width of 80.5 by itself would end at
  // 274.
  EXPECT_EQ(host_.ControlRect(40), (Rect{193, 7, 273, 29}));
  EXPECT_EQ(host_.GetText(10), u"A");
  EXPECT_TRUE(host_.HasControl(30));
  EXPECT_FALSE(host_.HasControl(99));
}

TEST_F(RecordingHostTest, TheProgramsOwnChangesNeverComeBackAsNotifications) {
  host_.SetText(20, u"typed by the program");
  host_.AddString(20, u"one");
  host_.SetCurSel(20, 0);
  host_.CheckDlgButton(12, true);
  host_.InsertRow(30, 0, u"row", 5);
  host_.SetRowState(30, 0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Take(), Calls{});
  // The selection made by SetCurSel replaced the text set at the start, again without a
  // CBN_EDITCHANGE or CBN_SELCHANGE.
  EXPECT_EQ(host_.GetText(20), u"one") << "choosing an item shows its text";
}

TEST_F(RecordingHostTest, TheUsersActsNotifyAfterTheStateChanged) {
  host_.Open();
  host_.Click(12);
  EXPECT_TRUE(host_.IsDlgButtonChecked(12));
  host_.Type(20, u"ab");
  host_.Type(21, u"cd");
  // Filling the list between two acts is the program's own change, so it adds no line to the
  // sequence expected below.
  host_.AddString(20, u"first");
  host_.AddString(20, u"second");
  host_.DropDown(20);
  EXPECT_TRUE(host_.IsDropDownShown(20));
  host_.Choose(20, 1);
  EXPECT_EQ(host_.GetText(20), u"second");
  EXPECT_FALSE(host_.IsDropDownShown(20));
  host_.InsertRow(30, 0, u"r0", 100);
  host_.InsertRow(30, 1, u"r1", 101);
  host_.Choose(30, 1);
  host_.ActivateRow(30, 1);
  host_.PressKey(30, VK_RETURN);
  host_.AddTab(50, u"t0");
  host_.AddTab(50, u"t1");
  host_.Choose(50, 1);
  // Codes depend on the class of the control: typing gives CBN_EDITCHANGE (5) from the combo box
  // but EN_CHANGE (768) from the edit field. Choosing gives CBN_SELCHANGE (1), LVN_ITEMCHANGED
  // (-101) or TCN_SELCHANGE (-551). Choosing from the open list also closes it, and no separate
  // line is expected for that.
  EXPECT_EQ(Take(), (Calls{"init", "command 12 0", "command 20 5", "command 21 768", "command 20 7",
                           "command 20 1", "notify 30 -101 1 0", "notify 30 -114 1 0",
                           "notify 30 -155 -1 13", "notify 50 -551 1 0"}));
  EXPECT_EQ(host_.NextRow(30, -1, LVNI_SELECTED), 1);
  EXPECT_EQ(host_.CurrentTab(50), 1);
}

TEST_F(RecordingHostTest, ARadioButtonClearsOnlyItsOwnGroup) {
  host_.Click(10);
  host_.Click(13);
  EXPECT_TRUE(host_.IsDlgButtonChecked(10)) << "10 and 13 are in different runs";
  EXPECT_TRUE(host_.IsDlgButtonChecked(13));
  // Clicking 11 clears 10, its neighbour in the same run, while 13 beyond the check box stays
  // checked.
  host_.Click(11);
  EXPECT_FALSE(host_.IsDlgButtonChecked(10));
  EXPECT_TRUE(host_.IsDlgButtonChecked(11));
  EXPECT_TRUE(host_.IsDlgButtonChecked(13));

  // CheckRadioButton clears the whole range it is given, whatever the groups.
  host_.CheckRadioButton(10, 14, 14);
  for (int id : {10, 11, 13})
    EXPECT_FALSE(host_.IsDlgButtonChecked(id)) << id;
  EXPECT_TRUE(host_.IsDlgButtonChecked(14));
  EXPECT_FALSE(host_.IsDlgButtonChecked(12)) << "a check box in the range is cleared too";
}

TEST_F(RecordingHostTest, HiddenOrDisabledControlsCannotBeReached) {
  host_.ShowControl(40, false);
  host_.EnableControl(12, false);
  EXPECT_FALSE(host_.Click(40));
  EXPECT_FALSE(host_.Click(12));
  EXPECT_FALSE(host_.IsDlgButtonChecked(12));
  EXPECT_FALSE(host_.Focus(40));
  // Refused acts leave no trace in the log; the click after the control is shown again is the
  // first line recorded.
  EXPECT_EQ(Take(), Calls{});
  host_.ShowControl(40, true);
  EXPECT_TRUE(host_.Click(40));
  EXPECT_EQ(Take(), Calls{"command 40 0"});
}

TEST_F(RecordingHostTest, TheFocusLeavesOneControlBeforeItReachesTheNext) {
  host_.Focus(20);
  // Unlike the other changes a program makes, SetFocus does notify, with the same pairs of calls
  // as the user's Focus.
  host_.SetFocus(21);
  host_.Focus(30);
  EXPECT_EQ(host_.GetFocus(), 30);
  // Each change calls OnFocus first and then sends the control's own code: CBN_SETFOCUS (3) and
  // CBN_KILLFOCUS (4), EN_SETFOCUS (256) and EN_KILLFOCUS (512), NM_SETFOCUS (-7). The first Focus
  // reports no loss because no control had the focus before.
  EXPECT_EQ(Take(), (Calls{"gained 20", "command 20 3", "lost 20", "command 20 4", "gained 21",
                           "command 21 256", "lost 21", "command 21 512", "gained 30",
                           "notify 30 -7 -1 0"}));
}

TEST_F(RecordingHostTest, WrongIdentifiersClassesAndIndexesChangeNothing) {
  EXPECT_EQ(host_.AddString(40, u"x"), CB_ERR) << "a button has no items";
  EXPECT_EQ(host_.AddString(99, u"x"), CB_ERR);
  EXPECT_EQ(host_.SetCurSel(20, 0), CB_ERR);
  EXPECT_EQ(host_.GetItemText(20, 0), u"");
  host_.AddString(20, u"a");
  host_.AddString(20, u"b");
  host_.AddString(20, u"c");
  host_.SetItemData(20, 2, 77);
  // With three items, index 4 lies beyond the end and index 3 names no item, so both calls fail
  // and the count stays 3.
  EXPECT_EQ(host_.InsertString(20, 4, u"x"), CB_ERR);
  EXPECT_EQ(host_.DeleteString(20, 3), CB_ERR);
  EXPECT_EQ(host_.GetCount(20), 3);
  host_.SetCurSel(20, 2);
  // DeleteString returns the number of items left. Removing item 0 moves the selected item from
  // index 2 to 1, and its data, 77, must move with it.
  EXPECT_EQ(host_.DeleteString(20, 0), 2);
  EXPECT_EQ(host_.GetCurSel(20), 1) << "the selection follows its item";
  EXPECT_EQ(host_.GetItemData(20, 1), 77);
  EXPECT_EQ(host_.DeleteString(20, 1), 1);
  EXPECT_EQ(host_.GetCurSel(20), CB_ERR) << "deleting the selected item clears the selection";

  EXPECT_FALSE(host_.SetRowText(30, 0, u"x"));
  // Reading a row that does not exist gives 0, which a caller cannot tell from a stored parameter
  // of 0.
  EXPECT_EQ(host_.RowParam(30, 0), 0);
  EXPECT_EQ(host_.NextRow(30, -1, LVNI_ALL), -1);
  host_.CheckDlgButton(20, true);
  EXPECT_FALSE(host_.IsDlgButtonChecked(20));
  EXPECT_EQ(host_.ControlRect(99), Rect{});
  EXPECT_EQ(Take(), Calls{});
}

TEST_F(RecordingHostTest, MenuCommandsReachThePresenterOnlyWhileEnabled) {
  Menu bar = Menu::CreatePopupMenu();
  Menu popup = Menu::CreatePopupMenu();
  popup.Append(MF_STRING, 501, u"Options");
  bar.Append(MF_STRING, 500, u"Go");
  bar.Append(MF_POPUP, 0, u"Menu", popup);
  ASSERT_TRUE(host_.CreateMenuBar(0, bar));
  EXPECT_TRUE(host_.ChooseMenu(501));
  // The return value is the state before the call, so the first greying reports MF_ENABLED. The
  // command is found although it sits in a popup below the bar; an unknown command gives -1.
  EXPECT_EQ(host_.EnableMenuItem(501, MF_GRAYED), static_cast<int>(MF_ENABLED));
  EXPECT_FALSE(host_.ChooseMenu(501));
  EXPECT_EQ(host_.EnableMenuItem(999, MF_GRAYED), -1);
  host_.EnableMenuBar(false);
  // Command 500 was never greyed itself; disabling the whole bar is enough to block it.
  EXPECT_FALSE(host_.ChooseMenu(500));
  host_.EnableMenuBar(true);
  EXPECT_TRUE(host_.ChooseMenu(500));
  EXPECT_EQ(Take(), (Calls{"command 501 0", "command 500 0"}));
  EXPECT_FALSE(host_.CreateMenuBar(0, Menu())) << "no menu and not an empty bar";
}

TEST_F(RecordingHostTest, EndingKeepsTheFirstResultAndCloseEndsWithCancel) {
  host_.EndDialog(3);
  host_.EndDialog(4);
  EXPECT_TRUE(host_.ended());
  EXPECT_EQ(host_.result(), 3);

  RecordingHost other(Form());
  other.Attach(recorder_);
  // This host was never opened or given init flags, so Close has to end it without any set-up, and
  // Done finds no button to press.
  EXPECT_FALSE(other.Close());
  EXPECT_EQ(other.result(), IDCANCEL);
  EXPECT_FALSE(other.Done()) << "no Done button without SHIDIF_DONEBUTTON";
}

TEST_F(RecordingHostTest, PostedMessagesAndTimersReachThePresenter) {
  host_.SetTimer(7, 100);
  host_.Tick(7);
  host_.KillTimer(7);
  host_.Tick(7);
  EXPECT_TRUE(host_.Post(Message{WM_USER + 5, 0, 0, nullptr}));
  // The second Tick is missing because the timer had been killed by then. 1029 is WM_USER (1024)
  // plus 5.
  EXPECT_EQ(Take(), (Calls{"timer 7", "message 1029"}));
  EXPECT_NE(host_.Window(), RecordingHost(Form()).Window());
}

}  // namespace
}  // namespace qv::platform
