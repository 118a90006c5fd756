// Presenters and hosts: how a window's behaviour speaks to its controls.
//
// A program's behaviour is a presenter per window or dialog, plain C++ without Qt. It
// gets the messages of its window (DialogPresenter's On... calls) and acts through a
// DialogHost, which speaks in control identifiers. Two hosts implement it: QtDialogHost
// builds real widgets from a dialog template and turns their signals into the
// notifications below; RecordingHost keeps the state of every control for tests, which
// send notifications and read what the presenter did.
//
// Rules kept on purpose (both hosts keep them; the host tests pin each one):
//  1. Setting a control's state from the presenter never notifies the presenter: a
//     SetText does not come back as CBN_EDITCHANGE, a SetCurSel not as CBN_SELCHANGE.
//     Only the user's acts (or a test acting as the user) notify. The focus is the
//     exception, as everywhere: SetFocus tells the control that loses it and the one
//     that gains it (CBN_KILLFOCUS, CBN_SETFOCUS, ...), as the user's move does.
//  2. An operation on an identifier the dialog lacks, or of the wrong class, does
//     nothing and gives the empty answer (false, -1 for indexes, 0, an empty text).
//  3. Indexes are 0-based; an index out of range gives the empty answer (-1 or
//     CB_ERR) and changes nothing. AddString appends (no sorted lists).
//  4. CheckRadioButton checks `check` and clears every other radio button with an
//     identifier from first to last, as its name says.
//  5. EndDialog records the result and closes the dialog once control returns to the
//     host; later calls change nothing.
//
// Threading: a host and its presenter belong to the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/handles.h"
#include "common/platform/threads.h"
#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/ui/geometry.h"
#include "common/platform/ui/menu/menu.h"

namespace qv::platform {

class Dc;
struct Bitmap;

// Window messages a presenter sees.
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_ACTIVATE = 0x0006;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_NOTIFY = 0x004E;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_INITDIALOG = 0x0110;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_TIMER = 0x0113;

// WM_COMMAND notification codes.
inline constexpr int BN_CLICKED = 0;
inline constexpr int STN_CLICKED = 0;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_SETFOCUS = 3;
inline constexpr int CBN_KILLFOCUS = 4;
inline constexpr int CBN_EDITCHANGE = 5;
inline constexpr int CBN_DROPDOWN = 7;
inline constexpr int CBN_CLOSEUP = 8;
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int EN_SETFOCUS = 0x0100;
inline constexpr int EN_KILLFOCUS = 0x0200;
inline constexpr int EN_CHANGE = 0x0300;

// WM_NOTIFY codes.
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_SETFOCUS = -7;
inline constexpr int NM_KILLFOCUS = -8;
inline constexpr int NM_CUSTOMDRAW = -12;
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_ITEMACTIVATE = -114;
inline constexpr int LVN_KEYDOWN = -155;
inline constexpr int TCN_SELCHANGE = -551;

// Combo and list answers.
inline constexpr int CB_ERR = -1;
inline constexpr int LB_ERR = -1;

// List-view row states and NextRow flags.
inline constexpr std::uint32_t LVIS_FOCUSED = 0x0001;
inline constexpr std::uint32_t LVIS_SELECTED = 0x0002;
inline constexpr std::uint32_t LVIS_STATEIMAGEMASK = 0xF000;
inline constexpr std::uint32_t LVNI_ALL = 0x0000;
inline constexpr std::uint32_t LVNI_FOCUSED = 0x0001;
inline constexpr std::uint32_t LVNI_SELECTED = 0x0002;

// Custom-draw stages and answers.
inline constexpr std::uint32_t CDDS_PREPAINT = 0x00000001;
inline constexpr std::uint32_t CDDS_ITEM = 0x00010000;
inline constexpr std::uint32_t CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
inline constexpr std::uint32_t CDRF_DODEFAULT = 0x00;
inline constexpr std::uint32_t CDRF_NEWFONT = 0x02;
inline constexpr std::uint32_t CDRF_SKIPDEFAULT = 0x04;
inline constexpr std::uint32_t CDRF_NOTIFYITEMDRAW = 0x20;
inline constexpr std::uint32_t CDIS_SELECTED = 0x0001;
// An owner-drawn button's states are the same bits (ODS_SELECTED, ODS_DISABLED).
inline constexpr std::uint32_t CDIS_DISABLED = 0x0004;
inline constexpr std::uint32_t CDIS_FOCUS = 0x0010;

// Extended list-view styles.
inline constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x20;
inline constexpr std::uint32_t LVS_EX_ONECLICKACTIVATE = 0x40;

// SHInitDialog flags.
inline constexpr std::uint32_t SHIDIF_DONEBUTTON = 0x0001;
inline constexpr std::uint32_t SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
inline constexpr std::uint32_t SHIDIF_SIPDOWN = 0x0008;
// SHCreateMenuBar flags.
inline constexpr std::uint32_t SHCMBF_EMPTYBAR = 0x0001;
// No input-panel button beside the bar (the desktop shows none anyway).
inline constexpr std::uint32_t SHCMBF_HIDESIPBUTTON = 0x0004;

// Virtual keys the presenters look at.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_RIGHT = 0x27;

// WM_NOTIFY from a list view or tab.
struct Notification {
  int id = 0;     // the control
  int code = 0;   // LVN_, NM_ or TCN_ code
  int item = -1;  // the row concerned, -1 for none
  int key = 0;    // LVN_KEYDOWN: the virtual key
};

// NM_CUSTOMDRAW of a list view, or WM_DRAWITEM of an owner-drawn button (stage
// CDDS_ITEMPREPAINT). The presenter draws into `dc` and answers with CDRF_ flags.
struct CustomDraw {
  int id = 0;
  std::uint32_t stage = CDDS_PREPAINT;
  int item = -1;
  std::int64_t itemParam = 0;
  std::uint32_t itemState = 0;  // CDIS_
  Rect bounds;
  Dc* dc = nullptr;
  std::uint32_t textColour = 0;        // may be changed to colour the default drawing
  std::uint32_t backgroundColour = 0;  // likewise
};

// A message to a control (the ink control's, ink_model.h). A buffer that goes by pointer
// on the handheld travels as an owned value, in both directions.
struct ControlMessage {
  std::uint32_t message = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::vector<std::uint8_t> bytes;  // what the message hands over
};
struct ControlReply {
  std::int64_t result = 0;
  std::vector<std::uint8_t> bytes;  // what the control hands back
};

// A button of the menu bar as TB_SETBUTTONINFO changes it.
struct MenuBarButton {
  std::shared_ptr<const Bitmap> image;
  int width = 0;
};

// The window as the presenter sees it.
class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // ---- The window ----
  // The window's handle: a target for PostMessage from any thread or process.
  virtual HWnd Window() const = 0;
  // SHInitDialog with SHIDIF_ flags: full screen (the handheld's screen size), Done
  // button, input panel down.
  virtual void InitDialog(std::uint32_t flags) = 0;
  virtual void SetWindowText(std::u16string_view text) = 0;
  virtual std::u16string GetWindowText() const = 0;
  // SHSetNavBarText: the title shown above the window's client area, which may differ
  // from the window's own text. SetWindowText sets both.
  virtual void SetNavBarText(std::u16string_view text) = 0;
  // The client area's size in pixels.
  virtual Size ClientSize() const = 0;
  // The base units of the dialog font: what a dialog unit is in pixels.
  virtual DialogBaseUnits BaseUnits() const = 0;
  // Ends a modal dialog with `result` (rule 5), or closes a window (result ignored).
  virtual void EndDialog(int result) = 0;
  // Timers: WM_TIMER to the presenter every `milliseconds` until KillTimer.
  virtual void SetTimer(int timerId, int milliseconds) = 0;
  virtual void KillTimer(int timerId) = 0;

  // ---- Menu bar (at the bottom of the window) ----
  // SHCreateMenuBar: a bar showing `menu` (SHCMBF_EMPTYBAR: an empty bar). False when
  // no bar was made.
  virtual bool CreateMenuBar(std::uint32_t flags, const Menu& menu) = 0;
  virtual void DestroyMenuBar() = 0;
  // Enables or greys one command of the bar (MF_ENABLED / MF_GRAYED); -1 when the bar
  // has no such command, else the previous state.
  virtual int EnableMenuItem(int command, std::uint32_t flags) = 0;
  // Enables or disables the whole bar.
  virtual void EnableMenuBar(bool enable) = 0;
  // TB_SETBUTTONINFO on a button of the bar: its image (added to the bar's images;
  // null keeps the text alone) and its width in pixels (0: sized by its content).
  // False when the bar has no such command.
  virtual bool SetMenuBarButton(int command, const MenuBarButton& button) = 0;

  // ---- Any control ----
  // CreateWindow of a child control the template does not hold, at `pixels`; false
  // when the identifier is taken.
  virtual bool CreateControl(const DialogItem& item, const Rect& pixels) = 0;
  // DestroyWindow of a control; later operations on it find nothing (rule 2).
  virtual void DestroyControl(int id) = 0;
  virtual bool HasControl(int id) const = 0;
  virtual void ShowControl(int id, bool show) = 0;
  virtual bool IsControlVisible(int id) const = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual bool IsControlEnabled(int id) const = 0;
  // Position and size in the window's client coordinates, in pixels.
  virtual void MoveControl(int id, const Rect& pixels) = 0;
  virtual Rect ControlRect(int id) const = 0;
  virtual void SetText(int id, std::u16string_view text) = 0;
  virtual std::u16string GetText(int id) const = 0;
  virtual void SetFocus(int id) = 0;
  // The control with the focus, kNoControlId (-1) for none.
  virtual int GetFocus() const = 0;
  // Asks for the control to be drawn again (custom and owner drawing).
  virtual void Invalidate(int id) = 0;
  // An image control or a button showing an image; a null bitmap removes it. The
  // host shares the bitmap, so the caller may let its own handle go.
  virtual void SetImage(int id, std::shared_ptr<const Bitmap> bitmap) = 0;
  // SendMessage to a control: its answer, {0, none} under rule 2. Only the ink control
  // answers messages; the rich-ink window it gives (kInkGetRichInk) is the control's
  // own identifier, to which the rich-ink messages go. A posted message is sent the
  // same way: nothing runs in between that could see the difference.
  virtual ControlReply SendControlMessage(int id, const ControlMessage& message) = 0;

  // ---- Buttons ----
  virtual void CheckDlgButton(int id, bool checked) = 0;
  virtual bool IsDlgButtonChecked(int id) const = 0;
  // Rule 4.
  void CheckRadioButton(int first, int last, int check);

  // ---- Combo boxes and list boxes ----
  virtual int AddString(int id, std::u16string_view text) = 0;
  virtual int InsertString(int id, int index, std::u16string_view text) = 0;
  virtual int DeleteString(int id, int index) = 0;  // the count left, or CB_ERR
  virtual void ResetContent(int id) = 0;
  virtual int GetCount(int id) const = 0;
  virtual int SetCurSel(int id, int index) = 0;  // index, or CB_ERR (index -1 clears)
  virtual int GetCurSel(int id) const = 0;
  virtual std::u16string GetItemText(int id, int index) const = 0;
  virtual bool SetItemData(int id, int index, std::int64_t data) = 0;
  virtual std::int64_t GetItemData(int id, int index) const = 0;
  virtual void ShowDropDown(int id, bool show) = 0;
  virtual bool IsDropDownShown(int id) const = 0;
  // Selects characters [start, end) of a combo box's or edit's text (end -1: to the end).
  virtual void SetEditSel(int id, int start, int end) = 0;

  // ---- List views (one column of rows) ----
  virtual int InsertRow(int id, int index, std::u16string_view text, std::int64_t param) = 0;
  virtual bool DeleteRow(int id, int index) = 0;
  virtual void DeleteAllRows(int id) = 0;
  virtual int RowCount(int id) const = 0;
  virtual bool SetRowText(int id, int index, std::u16string_view text) = 0;
  virtual std::u16string RowText(int id, int index) const = 0;
  virtual bool SetRowParam(int id, int index, std::int64_t param) = 0;
  virtual std::int64_t RowParam(int id, int index) const = 0;
  // LVM_SETITEMSTATE: the bits of `state` under `mask`.
  virtual bool SetRowState(int id, int index, std::uint32_t state, std::uint32_t mask) = 0;
  virtual std::uint32_t RowState(int id, int index, std::uint32_t mask) const = 0;
  // LVM_GETNEXTITEM: the first row after `after` (-1: from the start) with the LVNI_
  // flags, or -1.
  virtual int NextRow(int id, int after, std::uint32_t flags) const = 0;
  virtual void EnsureRowVisible(int id, int index) = 0;
  // The bounds of a row in the list view's own coordinates.
  virtual Rect RowRect(int id, int index) const = 0;
  // Every row of the list view this many pixels high (0: the font's height).
  virtual void SetRowHeight(int id, int pixels) = 0;
  // LVM_SETEXTENDEDLISTVIEWSTYLE: LVS_EX_ flags of a list view.
  virtual void SetExtendedListViewStyle(int id, std::uint32_t style) = 0;

  // ---- Tabs ----
  virtual int AddTab(int id, std::u16string_view text) = 0;
  virtual int CurrentTab(int id) const = 0;
  virtual void SetCurrentTab(int id, int index) = 0;
};

// The behaviour of one window. Every call has a default that does nothing and answers
// "not handled".
class DialogPresenter {
 public:
  virtual ~DialogPresenter() = default;

  // WM_INITDIALOG, once, after the controls exist and before the window shows.
  virtual void OnInitDialog() {}
  // WM_COMMAND: a control's notification (BN_CLICKED, CBN_..., EN_...), a menu command
  // (code 0) or IDOK / IDCANCEL from the Done button and the Escape key.
  virtual bool OnCommand(int /*id*/, int /*code*/) { return false; }
  // WM_NOTIFY from a list view or tab.
  virtual bool OnNotify(const Notification& /*notification*/) { return false; }
  // NM_CUSTOMDRAW and owner drawing; CDRF_DODEFAULT lets the host draw.
  virtual std::uint32_t OnCustomDraw(CustomDraw& /*draw*/) { return CDRF_DODEFAULT; }
  // WM_KEYDOWN in control `id` (kNoControlId for the window); true when handled, which
  // keeps the key from the control.
  virtual bool OnKeyDown(int /*id*/, int /*virtualKey*/) { return false; }
  // WM_LBUTTONUP: the stylus was lifted over the edit field of control `id` (an edit
  // control, or the field of an editable drop-down), before the field handles it.
  virtual void OnStylusUp(int /*id*/) {}
  // A control gained or lost the focus.
  virtual void OnFocus(int /*id*/, bool /*gained*/) {}
  // WM_SIZE: the client area's new size.
  virtual void OnSize(Size /*client*/) {}
  // WM_SIZE with SIZE_MINIMIZED: the window was minimised.
  virtual void OnMinimize() {}
  // WM_ACTIVATE: the window became the active one, or stopped being it.
  virtual void OnActivate(bool /*active*/) {}
  virtual void OnTimer(int /*timerId*/) {}
  // A message posted to the window (its own threads, other processes).
  virtual bool OnMessage(Message& /*message*/) { return false; }
  // WM_CLOSE; unhandled, the host ends the dialog with IDCANCEL.
  virtual bool OnClose() { return false; }
};

}  // namespace qv::platform
