// The Qt host: a real window built from a dialog template, whose widgets' signals reach
// the presenter as the notifications of dialog_host.h.
//
// The window is a QDialog holding, from top to bottom: a title strip (the title and,
// after InitDialog with SHIDIF_DONEBUTTON, the Done button), the client area with one
// widget per control at its template rectangle in pixels, and the menu bar. Controls are
// placed absolutely, as the template says; there are no layouts.
//
// Rules kept on purpose (beyond those of dialog_host.h):
//  1. Pixels: the dialog font is the template's face through the font table, at its
//     point size scaled to the screen's dpi (ScreenDpiY); the base units are its average
//     character width, (width of "A".."Z" "a".."z" / 26 + 1) / 2, and its height.
//  2. Radio buttons form exclusive groups of consecutive radio buttons in template
//     order; Qt's own grouping by parent is switched off.
//  3. The Escape key is IDCANCEL and the window's close button WM_CLOSE: both go to the
//     presenter, and only an unhandled close ends the dialog (with IDCANCEL).
//  4. A list view's rows are drawn by the presenter when it answers CDDS_ITEMPREPAINT
//     with CDRF_SKIPDEFAULT; owner-drawn buttons always are.
//  5. The window is entered in the device's window table under `windowClass`, so other
//     threads and processes post to it; posted messages arrive in order through the
//     application's message loop and reach the presenter's OnMessage.
//  6. A child host (a modeless dialog inside another window, as a program's main form)
//     has no title strip and no size of its own: its owner places it, and its client
//     area is all of it. Every host tells its presenter of client-area size changes
//     (OnSize), of minimising (OnMinimize) and of activation changes (OnActivate).
//
// Threading: the host and its widgets belong to the GUI thread.
#pragma once

#include <QDialog>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/windows/window_host.h"

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QTimer;

namespace qv::platform {

enum class HostPlacement { kWindow, kChild };

class QtDialogHost final : public DialogHost {
 public:
  // Builds the window, hidden, owned by `owner` when one is given. A kChild host is a
  // widget inside `owner` (rule 6); the host must be destroyed before its owner.
  QtDialogHost(const DialogTemplate& dialogTemplate, std::u16string_view windowClass,
               QWidget* owner = nullptr, HostPlacement placement = HostPlacement::kWindow);
  ~QtDialogHost() override;
  QtDialogHost(const QtDialogHost&) = delete;
  QtDialogHost& operator=(const QtDialogHost&) = delete;

  // The presenter hears every notification from then on; it must outlive the host.
  void Attach(DialogPresenter& presenter) { presenter_ = &presenter; }
  // WM_INITDIALOG, then shows the window and waits until EndDialog; its result.
  int RunModal();
  // WM_INITDIALOG, then shows the window (a program's main window).
  void Show();
  // A posted message for this window (rule 5); false when the presenter left it.
  bool Deliver(Message& message);

  QDialog* window() const { return dialog_.get(); }
  // The widget the controls sit on; a child host's owner is another host's client area.
  QWidget* clientArea() const { return client_; }
  QWidget* control(int id) const;
  const QFont& dialogFont() const { return font_; }
  bool ended() const { return ended_; }

  // ---- DialogHost ----
  HWnd Window() const override;
  void InitDialog(std::uint32_t flags) override;
  void SetWindowText(std::u16string_view text) override;
  void SetNavBarText(std::u16string_view text) override;
  std::u16string GetWindowText() const override;
  Size ClientSize() const override;
  DialogBaseUnits BaseUnits() const override { return base_; }
  void EndDialog(int result) override;
  void SetTimer(int timerId, int milliseconds) override;
  void KillTimer(int timerId) override;
  bool CreateMenuBar(std::uint32_t flags, const Menu& menu) override;
  void DestroyMenuBar() override;
  int EnableMenuItem(int command, std::uint32_t flags) override;
  void EnableMenuBar(bool enable) override;
  bool SetMenuBarButton(int command, const MenuBarButton& button) override;
  bool CreateControl(const DialogItem& item, const Rect& pixels) override;
  void DestroyControl(int id) override;
  bool HasControl(int id) const override;
  void ShowControl(int id, bool show) override;
  bool IsControlVisible(int id) const override;
  void EnableControl(int id, bool enable) override;
  bool IsControlEnabled(int id) const override;
  void MoveControl(int id, const Rect& pixels) override;
  Rect ControlRect(int id) const override;
  void SetText(int id, std::u16string_view text) override;
  std::u16string GetText(int id) const override;
  void SetFocus(int id) override;
  int GetFocus() const override;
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
  int RowHeight(int id) const;
  int AddTab(int id, std::u16string_view text) override;
  int CurrentTab(int id) const override;
  void SetCurrentTab(int id, int index) override;

  // ---- From the widgets (used by the controls of qt_controls.cpp) ----
  void Command(int id, int code);
  bool Notify(const Notification& notification);
  std::uint32_t CustomDrawn(CustomDraw& draw);
  bool KeyDown(int id, int virtualKey);
  void FocusChanged(int id, bool gained);
  void CloseRequested();
  void EscapePressed();
  void StylusUp(int id);
  void ClientResized();
  void Minimized();
  void ActivationChanged(bool active);
  bool quiet() const { return quiet_ > 0; }

  struct Control;

 private:
  Control* Find(int id) const;
  void BuildControls(const DialogTemplate& dialogTemplate);
  void PlaceWindow();

  std::unique_ptr<QDialog> dialog_;
  QWidget* strip_ = nullptr;
  QLabel* title_ = nullptr;
  QPushButton* done_ = nullptr;
  QWidget* client_ = nullptr;
  QMenuBar* bar_ = nullptr;
  std::optional<Menu> barMenu_;
  std::map<int, QAction*> barActions_;
  std::map<int, std::unique_ptr<Control>> controls_;
  std::map<int, QTimer*> timers_;
  std::map<int, int> rowHeights_;
  WindowHost windowHost_;
  DialogPresenter* presenter_ = nullptr;
  QFont font_;
  DialogBaseUnits base_;
  Size clientSize_;
  bool ended_ = false;
  int result_ = 0;
  bool fullScreen_ = false;
  bool child_ = false;
  // How far right the template's controls reach, in pixels.
  int controlsRight_ = 0;
  int quiet_ = 0;  // while above 0 the program is changing state: no notifications
};

}  // namespace qv::platform
