// A DialogHost without a window: it keeps the state of every control of a template so
// that tests drive a presenter as a user would (click, type, choose, activate a row,
// post a message) and read what it did.
//
// Rules kept on purpose:
//  1. The host keeps the rules of dialog_host.h; the acts of a user below notify the
//     presenter exactly as the Qt host does (BN_CLICKED after the check state changed,
//     CBN_EDITCHANGE after the text changed, CBN_SELCHANGE after the selection moved,
//     focus changes as the leaving control's kill-focus before the new one's set-focus).
//  2. Clicking a radio button checks it and clears the radio buttons of its group: the
//     run of radio buttons in template order that it belongs to.
//  3. Acts on a hidden or disabled control do nothing and notify no one, as a user
//     cannot reach them.
//  4. Control rectangles are the template's, turned into pixels with the base units
//     given (by default those of the dialog font at 96 dpi).
//  5. Every message sent to a control is recorded in order, answered or not; an ink
//     control answers with its InkModel, which tests read as the control's `ink`.
//
// Threading: one test thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/ui/ink/ink_model.h"

namespace qv::platform {

class RecordingHost : public DialogHost {
 public:
  // The base units of the suite's dialog font (8 points, through the font table) at
  // 96 dpi, as the Qt host measures them.
  static constexpr DialogBaseUnits kDefaultBaseUnits{7, 13};

  struct Row {
    std::u16string text;
    std::int64_t param = 0;
    std::uint32_t state = 0;
  };
  struct Control {
    ControlClass kind = ControlClass::Static;
    std::uint32_t style = 0;
    Rect pixels;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    bool droppedDown = false;
    std::u16string text;
    std::vector<std::u16string> items;   // combo and list boxes, tabs
    std::vector<std::int64_t> itemData;  // parallel to items
    int selection = -1;                  // combo and list boxes, tabs
    std::vector<Row> rows;               // list views
    std::shared_ptr<const Bitmap> image;
    int redraws = 0;                       // Invalidate calls
    int rowHeight = 16;                    // list views
    std::uint32_t extendedStyle = 0;       // list views: LVS_EX_
    std::vector<ControlMessage> messages;  // rule 5
    std::optional<InkModel> ink;           // ink controls
  };

  explicit RecordingHost(const DialogTemplate& dialogTemplate,
                         DialogBaseUnits base = kDefaultBaseUnits);

  // The presenter that hears the acts below; it must outlive the host's use.
  void Attach(DialogPresenter& presenter) { presenter_ = &presenter; }

  // ---- Acts of the user (rules 1 to 3) ----
  void Open();  // WM_INITDIALOG
  bool Click(int id);
  bool Type(int id, std::u16string_view text);
  bool Choose(int id, int index);  // combo, list box, list view row, tab
  bool DropDown(int id);
  bool Focus(int id);
  bool ActivateRow(int id, int row);
  bool PressKey(int id, int virtualKey);
  bool LiftStylus(int id);       // over the edit field of control `id`
  bool ChooseMenu(int command);  // a command of the menu bar; false when greyed or absent
  bool Done();                   // the Done button: IDOK
  bool Close();                  // WM_CLOSE
  bool Post(Message message);    // a posted message
  void Tick(int timerId);        // a timer fires
  std::uint32_t Draw(CustomDraw& draw);
  bool DrawStroke(int id, const InkStroke& stroke);  // on an ink control, in its mode

  // ---- What the presenter did ----
  const Control* Find(int id) const;
  const Control& At(int id) const;  // the control; a test fails loudly without it
  bool ended() const { return ended_; }
  int result() const { return result_; }
  std::uint32_t initFlags() const { return initFlags_; }
  const std::optional<Menu>& menuBar() const { return menuBar_; }
  // What SetMenuBarButton last gave each command of the bar.
  const std::map<int, MenuBarButton>& menuBarButtons() const { return menuBarButtons_; }
  const std::u16string& navBarText() const { return navBarText_; }
  bool menuBarEnabled() const { return menuBarEnabled_; }
  const std::map<int, int>& timers() const { return timers_; }

  // ---- DialogHost ----
  HWnd Window() const override { return window_; }
  void InitDialog(std::uint32_t flags) override;
  void SetWindowText(std::u16string_view text) override;
  std::u16string GetWindowText() const override { return title_; }
  void SetNavBarText(std::u16string_view text) override { navBarText_ = std::u16string(text); }
  Size ClientSize() const override { return client_; }
  DialogBaseUnits BaseUnits() const override { return base_; }
  void EndDialog(int result) override;
  void SetTimer(int timerId, int milliseconds) override { timers_[timerId] = milliseconds; }
  void KillTimer(int timerId) override { timers_.erase(timerId); }
  bool CreateMenuBar(std::uint32_t flags, const Menu& menu) override;
  void DestroyMenuBar() override { menuBar_.reset(); }
  int EnableMenuItem(int command, std::uint32_t flags) override;
  void EnableMenuBar(bool enable) override { menuBarEnabled_ = enable; }
  bool SetMenuBarButton(int command, const MenuBarButton& button) override;
  bool CreateControl(const DialogItem& item, const Rect& pixels) override;
  void DestroyControl(int id) override;
  bool HasControl(int id) const override { return Find(id) != nullptr; }
  void ShowControl(int id, bool show) override;
  bool IsControlVisible(int id) const override;
  void EnableControl(int id, bool enable) override;
  bool IsControlEnabled(int id) const override;
  void MoveControl(int id, const Rect& pixels) override;
  Rect ControlRect(int id) const override;
  void SetText(int id, std::u16string_view text) override;
  std::u16string GetText(int id) const override;
  void SetFocus(int id) override;
  int GetFocus() const override { return focus_; }
  void Invalidate(int id) override;
  void SetImage(int id, std::shared_ptr<const Bitmap> bitmap) override;
  ControlReply SendControlMessage(int id, const ControlMessage& message) override;
  void CheckDlgButton(int id, bool checked) override;
  bool IsDlgButtonChecked(int id) const override;
  int AddString(int id, std::u16string_view text) override;
  int InsertString(int id, int index, std::u16string_view text) override;
  int DeleteString(int id, int index) override;
  void ResetContent(int id) override;
  int GetCount(int id) const override;
  int SetCurSel(int id, int index) override;
  int GetCurSel(int id) const override;
  std::u16string GetItemText(int id, int index) const override;
  bool SetItemData(int id, int index, std::int64_t data) override;
  std::int64_t GetItemData(int id, int index) const override;
  void ShowDropDown(int id, bool show) override;
  bool IsDropDownShown(int id) const override;
  void SetEditSel(int id, int start, int end) override;
  int InsertRow(int id, int index, std::u16string_view text, std::int64_t param) override;
  bool DeleteRow(int id, int index) override;
  void DeleteAllRows(int id) override;
  int RowCount(int id) const override;
  bool SetRowText(int id, int index, std::u16string_view text) override;
  std::u16string RowText(int id, int index) const override;
  bool SetRowParam(int id, int index, std::int64_t param) override;
  std::int64_t RowParam(int id, int index) const override;
  bool SetRowState(int id, int index, std::uint32_t state, std::uint32_t mask) override;
  std::uint32_t RowState(int id, int index, std::uint32_t mask) const override;
  int NextRow(int id, int after, std::uint32_t flags) const override;
  void EnsureRowVisible(int id, int index) override;
  Rect RowRect(int id, int index) const override;
  void SetRowHeight(int id, int pixels) override;
  void SetExtendedListViewStyle(int id, std::uint32_t style) override;
  int AddTab(int id, std::u16string_view text) override;
  int CurrentTab(int id) const override;
  void SetCurrentTab(int id, int index) override;

  // The selection and the characters last chosen with SetEditSel.
  std::pair<int, int> editSelection(int id) const;
  int ensuredVisible(int id) const;

 private:
  Control* Mutable(int id);
  Control* Reachable(int id);  // rule 3
  Control* List(int id);       // a control with items
  const Control* List(int id) const;
  Row* RowAt(int id, int index);
  const Row* RowAt(int id, int index) const;

  DialogTemplate template_;
  DialogBaseUnits base_;
  std::map<int, Control> controls_;
  std::vector<int> order_;  // identifiers in template order
  std::map<int, std::pair<int, int>> editSelections_;
  std::map<int, int> ensured_;
  DialogPresenter* presenter_ = nullptr;
  HWnd window_;
  std::u16string title_;
  std::u16string navBarText_;
  Size client_;
  std::uint32_t initFlags_ = 0;
  std::optional<Menu> menuBar_;
  bool menuBarEnabled_ = true;
  std::map<int, MenuBarButton> menuBarButtons_;
  std::map<int, int> timers_;
  int focus_ = kNoControlId;
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace qv::platform
