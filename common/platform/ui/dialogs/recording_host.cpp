/*
 * Plays a dialog in memory: controls are plain records, and no window is shown. The presenter's
 * calls change or read those records, while the user's acts change them and then notify the
 * presenter with the Win32 codes a real control would send. The acts look controls up through
 * Reachable, so a hidden or disabled control refuses them; the presenter's own calls reach such
 * controls too. controls_ holds the records by ID and order_ keeps the order of creation, and the
 * two must always name the same IDs. Open starts the presenter, and EndDialog records the first
 * result given.
 */
#include "common/platform/ui/dialogs/recording_host.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "common/platform/message_box.h"
#include "common/platform/text.h"

namespace qv::platform {

namespace {

// Handles of recording hosts: never those of real windows, which the window table gives
// out from 1 up.
HWnd NextRecordingWindow() {
  // Atomic, so hosts built on several threads at once still get different handles.
  static std::atomic<std::uint64_t> next{0x7E00'0000'0000'0001};
  return HWnd{next++};
}

// The kinds whose content is items, itemData and selection. Tabs are among them, so they share the
// string-list code; list views are not, as they keep rows.
bool HasItems(ControlClass kind) {
  switch (kind) {
    case ControlClass::ComboBox:
    case ControlClass::DropDownCombo:
    case ControlClass::DropDownList:
    case ControlClass::ListBox:
    case ControlClass::Tab:
      return true;
    default:
      return false;
  }
}

bool IsCombo(ControlClass kind) {
  return kind == ControlClass::ComboBox || kind == ControlClass::DropDownCombo ||
         kind == ControlClass::DropDownList;
}

bool IsButton(ControlClass kind) {
  return kind == ControlClass::CheckBox || kind == ControlClass::RadioButton;
}

// A DropDownList is a combo box but has no text to edit: its text changes with the item chosen,
// and Type and SetEditSel refuse it.
bool HasEditText(ControlClass kind) {
  return kind == ControlClass::Edit || kind == ControlClass::ComboBox ||
         kind == ControlClass::DropDownCombo;
}

// Negative indexes, such as the -1 that stands for no selection, fail for every size; with size 3,
// only 0 to 2 pass.
bool InRange(int index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

// The index must not be negative, or the cast turns it into a huge number; callers test it first.
std::size_t Index(int index) {
  return static_cast<std::size_t>(index);
}

// Rows are one line of the list view's font high.
constexpr int kRowHeight = 16;

}  // namespace

RecordingHost::RecordingHost(const DialogTemplate& dialogTemplate, DialogBaseUnits base)
    : template_(dialogTemplate),
      base_(base),
      window_(NextRecordingWindow()),
      title_(dialogTemplate.title),
      navBarText_(dialogTemplate.title),
      client_(DialogUnitsToPixels(dialogTemplate.units, base)) {
  // Items without an ID get no record, since nothing could address them. When two items share an
  // ID, the first one stays.
  for (const DialogItem& item : template_.items) {
    if (item.id != kNoControlId) CreateControl(item, DialogUnitsToPixels(item.units, base));
  }
}

// The one place that adds a control. It writes controls_ and order_ together, which the search in
// Click relies on.
bool RecordingHost::CreateControl(const DialogItem& item, const Rect& pixels) {
  if (controls_.contains(item.id)) return false;
  Control control;
  control.kind = item.kind;
  control.style = item.style;
  control.pixels = pixels;
  control.text = item.text;
  // Only ink controls get an ink object; later code tests for that object instead of the kind.
  if (item.kind == ControlClass::Ink) control.ink.emplace();
  controls_.emplace(item.id, std::move(control));
  order_.push_back(item.id);
  return true;
}

// Leaves both containers in step and drops the focus if the control had it, without a focus
// notice, so that a later Focus does not report a loss for a control that is gone.
void RecordingHost::DestroyControl(int id) {
  if (controls_.erase(id) == 0) return;
  std::erase(order_, id);
  if (focus_ == id) focus_ = kNoControlId;
}

void RecordingHost::SetWindowText(std::u16string_view text) {
  title_ = std::u16string(text);
  navBarText_ = title_;
}

// ---- Acts of the user ----

void RecordingHost::Open() {
  if (presenter_ != nullptr) presenter_->OnInitDialog();
}

// The new checked state is stored before BN_CLICKED goes out, so the presenter reads the state
// after the click. Controls other than check boxes and radio buttons only send the notice.
bool RecordingHost::Click(int id) {
  Control* control = Reachable(id);
  if (control == nullptr) return false;
  if (control->kind == ControlClass::CheckBox) {
    control->checked = !control->checked;
  } else if (control->kind == ControlClass::RadioButton) {
    // Rule 2: the run of radio buttons around this one.
    std::size_t at = 0;
    // Needs no end test: Reachable found the ID in controls_, so order_ holds it too.
    while (order_[at] != id)
      ++at;
    // Walks back to the start of the run, then forward over it. With a check box 10, radio buttons
    // 11, 12 and 13 and an edit 14, a click on 12 starts at position 2, goes back to 1, and visits
    // 11 to 13, leaving only 12 checked. Hidden or disabled radio buttons belong to the run as
    // well.
    std::size_t first = at;
    while (first > 0 && controls_.at(order_[first - 1]).kind == ControlClass::RadioButton)
      --first;
    for (std::size_t i = first;
         i < order_.size() && controls_.at(order_[i]).kind == ControlClass::RadioButton; ++i) {
      controls_.at(order_[i]).checked = order_[i] == id;
    }
  }
  if (presenter_ != nullptr) presenter_->OnCommand(id, BN_CLICKED);
  return true;
}

// Replaces the whole text rather than adding to it, and stores it before the notice so that a
// handler reading the text gets the new one. A combo box's selection is left as it was.
bool RecordingHost::Type(int id, std::u16string_view text) {
  Control* control = Reachable(id);
  if (control == nullptr || !HasEditText(control->kind)) return false;
  control->text = std::u16string(text);
  if (presenter_ != nullptr) {
    presenter_->OnCommand(id, control->kind == ControlClass::Edit ? EN_CHANGE : CBN_EDITCHANGE);
  }
  return true;
}

// Choosing the row or item already chosen notifies again. An index out of range changes nothing
// and sends nothing.
bool RecordingHost::Choose(int id, int index) {
  Control* control = Reachable(id);
  if (control == nullptr) return false;
  if (control->kind == ControlClass::ListView) {
    if (!InRange(index, control->rows.size())) return false;
    for (std::size_t i = 0; i < control->rows.size(); ++i) {
      std::uint32_t& state = control->rows[i].state;
      // Clearing the two bits on every row keeps a single selected and focused row; the other
      // state bits survive.
      state &= ~(LVIS_SELECTED | LVIS_FOCUSED);
      if (i == Index(index)) state |= LVIS_SELECTED | LVIS_FOCUSED;
    }
    if (presenter_ != nullptr) presenter_->OnNotify({id, LVN_ITEMCHANGED, index, 0});
    return true;
  }
  if (!HasItems(control->kind) || !InRange(index, control->items.size())) return false;
  control->selection = index;
  if (IsCombo(control->kind)) {
    // The text and the closed list are set before CBN_SELCHANGE, so its handler sees the finished
    // choice.
    control->text = control->items[Index(index)];
    control->droppedDown = false;
  }
  if (presenter_ == nullptr) return true;
  if (control->kind == ControlClass::Tab) {
    // A tab reports its change through OnNotify, while combo boxes and list boxes report theirs
    // through OnCommand.
    presenter_->OnNotify({id, TCN_SELCHANGE, index, 0});
  } else {
    presenter_->OnCommand(id, IsCombo(control->kind) ? CBN_SELCHANGE : LBN_SELCHANGE);
  }
  return true;
}

// CBN_DROPDOWN goes out before the list is marked as shown, so a presenter can fill it on demand,
// and IsDropDownShown does not yet report this opening during the handler.
bool RecordingHost::DropDown(int id) {
  Control* control = Reachable(id);
  if (control == nullptr || !IsCombo(control->kind)) return false;
  if (presenter_ != nullptr) presenter_->OnCommand(id, CBN_DROPDOWN);
  control->droppedDown = true;
  return true;
}

// Focusing the control that already has the focus succeeds without notices. focus_ moves before
// any notice, so a handler that asks for the same control again does not start a second round.
bool RecordingHost::Focus(int id) {
  if (Reachable(id) == nullptr) return false;
  if (focus_ == id) return true;
  const int previous = focus_;
  focus_ = id;
  if (presenter_ == nullptr) return true;
  auto tell = [this](int control, bool gained) {
    presenter_->OnFocus(control, gained);
    // Looked up only after OnFocus, because the presenter may have destroyed the control there;
    // the notice for its kind is then left out.
    const Control* state = Find(control);
    if (state == nullptr) return;
    if (IsCombo(state->kind)) {
      presenter_->OnCommand(control, gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
    } else if (state->kind == ControlClass::Edit) {
      presenter_->OnCommand(control, gained ? EN_SETFOCUS : EN_KILLFOCUS);
    } else if (state->kind == ControlClass::ListView) {
      presenter_->OnNotify({control, gained ? NM_SETFOCUS : NM_KILLFOCUS, -1, 0});
    }
  };
  // The loss is told before the gain, and not at all when nothing had the focus.
  if (previous != kNoControlId) tell(previous, false);
  tell(id, true);
  return true;
}

// Only sends the notice: the row's selection and focus bits stay as they are, so call Choose first
// where the presenter reads the selection.
bool RecordingHost::ActivateRow(int id, int row) {
  Control* control = Reachable(id);
  if (control == nullptr || control->kind != ControlClass::ListView ||
      !InRange(row, control->rows.size())) {
    return false;
  }
  if (presenter_ != nullptr) presenter_->OnNotify({id, LVN_ITEMACTIVATE, row, 0});
  return true;
}

// Returns the presenter's own answer, so false can mean that the key was not handled as well as
// that it was not delivered. kNoControlId stands for a key with no control behind it and goes to
// OnKeyDown.
bool RecordingHost::PressKey(int id, int virtualKey) {
  if (id != kNoControlId && Reachable(id) == nullptr) return false;
  if (presenter_ == nullptr) return false;
  const Control* control = Find(id);
  if (control != nullptr && control->kind == ControlClass::ListView) {
    // A list view reports keys as a notification; -1 says that no row is meant.
    return presenter_->OnNotify({id, LVN_KEYDOWN, -1, virtualKey});
  }
  return presenter_->OnKeyDown(id, virtualKey);
}

bool RecordingHost::LiftStylus(int id) {
  if (Reachable(id) == nullptr || presenter_ == nullptr) return false;
  presenter_->OnStylusUp(id);
  return true;
}

// Refused while there is no bar, while the bar is disabled, or when the command is absent or
// disabled. The code 0 marks a menu command, as in WM_COMMAND.
bool RecordingHost::ChooseMenu(int command) {
  if (!menuBar_ || !menuBarEnabled_) return false;
  const MenuItem* item = menuBar_->Find(command, MF_BYCOMMAND);
  if (item == nullptr || !item->enabled()) return false;
  if (presenter_ != nullptr) presenter_->OnCommand(command, 0);
  return true;
}

// The button exists only if the presenter passed SHIDIF_DONEBUTTON to InitDialog; it acts as a
// click on IDOK.
bool RecordingHost::Done() {
  if ((initFlags_ & SHIDIF_DONEBUTTON) == 0) return false;
  if (presenter_ != nullptr) presenter_->OnCommand(IDOK, BN_CLICKED);
  return true;
}

// If the presenter does not handle the close, or there is none, the dialog ends with IDCANCEL.
// Should the presenter have called EndDialog itself and still returned false, its result stands,
// since the first one wins.
bool RecordingHost::Close() {
  const bool handled = presenter_ != nullptr && presenter_->OnClose();
  if (!handled) EndDialog(IDCANCEL);
  return handled;
}

// Despite its name this queues nothing: the presenter handles the message before the call returns.
bool RecordingHost::Post(Message message) {
  return presenter_ != nullptr && presenter_->OnMessage(message);
}

// A timer that is not in timers_ does not fire, so a tick for a stopped or unknown timer is
// ignored.
void RecordingHost::Tick(int timerId) {
  if (timers_.count(timerId) != 0 && presenter_ != nullptr) presenter_->OnTimer(timerId);
}

std::uint32_t RecordingHost::Draw(CustomDraw& draw) {
  return presenter_ != nullptr ? presenter_->OnCustomDraw(draw) : CDRF_DODEFAULT;
}

bool RecordingHost::DrawStroke(int id, const InkStroke& stroke) {
  Control* control = Reachable(id);
  return control != nullptr && control->ink && control->ink->AddStroke(stroke);
}

// ---- What the presenter did ----

const RecordingHost::Control* RecordingHost::Find(int id) const {
  const auto it = controls_.find(id);
  return it != controls_.end() ? &it->second : nullptr;
}

// For callers that require the control: an unknown ID ends the process with a message naming it.
// Use Find where absence is an answer.
const RecordingHost::Control& RecordingHost::At(int id) const {
  const Control* control = Find(id);
  if (control == nullptr) {
    std::fprintf(stderr, "RecordingHost: the dialog has no control %d\n", id);
    std::abort();
  }
  return *control;
}

RecordingHost::Control* RecordingHost::Mutable(int id) {
  const auto it = controls_.find(id);
  return it != controls_.end() ? &it->second : nullptr;
}

// The gate for the user's acts on controls: null for one that is unknown, hidden or disabled.
RecordingHost::Control* RecordingHost::Reachable(int id) {
  Control* control = Mutable(id);
  return control != nullptr && control->visible && control->enabled ? control : nullptr;
}

RecordingHost::Control* RecordingHost::List(int id) {
  Control* control = Mutable(id);
  return control != nullptr && HasItems(control->kind) ? control : nullptr;
}

const RecordingHost::Control* RecordingHost::List(int id) const {
  const Control* control = Find(id);
  return control != nullptr && HasItems(control->kind) ? control : nullptr;
}

// Null for an unknown control, another kind or an index out of range, so a result that is not null
// proves all three for the caller.
RecordingHost::Row* RecordingHost::RowAt(int id, int index) {
  Control* control = Mutable(id);
  if (control == nullptr || control->kind != ControlClass::ListView) return nullptr;
  return InRange(index, control->rows.size()) ? &control->rows[Index(index)] : nullptr;
}

const RecordingHost::Row* RecordingHost::RowAt(int id, int index) const {
  return const_cast<RecordingHost*>(this)->RowAt(id, index);
}

// {-1, -1} means that no selection was ever set; SetEditSel stores no negative position, so the
// two cannot be confused.
std::pair<int, int> RecordingHost::editSelection(int id) const {
  const auto it = editSelections_.find(id);
  return it != editSelections_.end() ? it->second : std::pair{-1, -1};
}

int RecordingHost::ensuredVisible(int id) const {
  const auto it = ensured_.find(id);
  return it != ensured_.end() ? it->second : -1;
}

// ---- DialogHost: the window ----

void RecordingHost::InitDialog(std::uint32_t flags) {
  initFlags_ = flags;
}

// Only the first call counts; a later one cannot overwrite the result.
void RecordingHost::EndDialog(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
}

// SHCMBF_EMPTYBAR takes precedence over the menu passed. On failure the bar that was there before
// stays in place.
bool RecordingHost::CreateMenuBar(std::uint32_t flags, const Menu& menu) {
  if ((flags & SHCMBF_EMPTYBAR) != 0) {
    menuBar_ = Menu::CreatePopupMenu();
  } else if (menu.Valid()) {
    menuBar_ = menu;
  } else {
    return false;
  }
  menuBarEnabled_ = true;
  return true;
}

// A button can be set only for a command the bar's menu already has, so the bar must be created
// first.
bool RecordingHost::SetMenuBarButton(int command, const MenuBarButton& button) {
  if (!menuBar_ || menuBar_->Find(command, MF_BYCOMMAND) == nullptr) return false;
  menuBarButtons_[command] = button;
  return true;
}

int RecordingHost::EnableMenuItem(int command, std::uint32_t flags) {
  if (!menuBar_) return -1;
  // The item is always looked up by its command ID, even if the caller passed MF_BYPOSITION. That
  // bit must be cleared, because MF_BYCOMMAND is 0 and adding it alone would not override it.
  return menuBar_->EnableItem(command, (flags & ~MF_BYPOSITION) | MF_BYCOMMAND);
}

// ---- Any control ----

void RecordingHost::ShowControl(int id, bool show) {
  if (Control* control = Mutable(id)) control->visible = show;
}

bool RecordingHost::IsControlVisible(int id) const {
  const Control* control = Find(id);
  return control != nullptr && control->visible;
}

// Changes the flag only: no notice is sent, and a disabled control that has the focus keeps it.
void RecordingHost::EnableControl(int id, bool enable) {
  if (Control* control = Mutable(id)) control->enabled = enable;
}

bool RecordingHost::IsControlEnabled(int id) const {
  const Control* control = Find(id);
  return control != nullptr && control->enabled;
}

void RecordingHost::MoveControl(int id, const Rect& pixels) {
  if (Control* control = Mutable(id)) control->pixels = pixels;
}

Rect RecordingHost::ControlRect(int id) const {
  const Control* control = Find(id);
  return control != nullptr ? control->pixels : Rect{};
}

// Sends no change notice, unlike Type, so a presenter can set text from within its change handler
// without being called again.
void RecordingHost::SetText(int id, std::u16string_view text) {
  if (Control* control = Mutable(id)) control->text = std::u16string(text);
}

std::u16string RecordingHost::GetText(int id) const {
  const Control* control = Find(id);
  return control != nullptr ? control->text : std::u16string();
}

void RecordingHost::SetFocus(int id) {
  // Moving the focus from the program notifies as the user's move does.
  if (Find(id) != nullptr) Focus(id);
}

void RecordingHost::Invalidate(int id) {
  // Nothing is drawn; the count lets a caller see how often a redraw was asked for.
  if (Control* control = Mutable(id)) ++control->redraws;
}

void RecordingHost::SetImage(int id, std::shared_ptr<const Bitmap> bitmap) {
  if (Control* control = Mutable(id)) control->image = std::move(bitmap);
}

// Every message to a known control is recorded first, whatever its kind. Controls without ink then
// give the default reply.
ControlReply RecordingHost::SendControlMessage(int id, const ControlMessage& message) {
  ControlReply reply;
  Control* control = Mutable(id);
  if (control == nullptr) return reply;
  control->messages.push_back(message);
  if (!control->ink) return reply;
  if (message.message == kInkGetRichInk) {
    // This message is answered with the control's ID and does not reach the ink object.
    reply.result = id;
  } else {
    reply.result = control->ink->Handle(message.message, message.wParam, message.lParam,
                                        message.bytes, &reply.bytes);
  }
  return reply;
}

// ---- Buttons ----

void RecordingHost::CheckDlgButton(int id, bool checked) {
  Control* control = Mutable(id);
  if (control != nullptr && IsButton(control->kind)) control->checked = checked;
}

bool RecordingHost::IsDlgButtonChecked(int id) const {
  const Control* control = Find(id);
  return control != nullptr && IsButton(control->kind) && control->checked;
}

// ---- Combo boxes and list boxes ----

int RecordingHost::AddString(int id, std::u16string_view text) {
  Control* control = List(id);
  if (control == nullptr) return CB_ERR;
  control->items.emplace_back(text);
  control->itemData.push_back(0);
  return static_cast<int>(control->items.size()) - 1;
}

int RecordingHost::InsertString(int id, int index, std::u16string_view text) {
  Control* control = List(id);
  if (control == nullptr) return CB_ERR;
  if (index == -1) return AddString(id, text);
  // An index equal to the count is allowed and appends.
  if (index < 0 || Index(index) > control->items.size()) return CB_ERR;
  control->items.insert(control->items.begin() + index, std::u16string(text));
  control->itemData.insert(control->itemData.begin() + index, 0);
  // Keeps the same item selected: with item 2 selected, inserting at 1 or at 2 moves the selection
  // to 3. No selection, -1, is below every valid index and stays.
  if (control->selection >= index) ++control->selection;
  return index;
}

// Returns the number of items left, not an index.
int RecordingHost::DeleteString(int id, int index) {
  Control* control = List(id);
  if (control == nullptr || !InRange(index, control->items.size())) return CB_ERR;
  control->items.erase(control->items.begin() + index);
  control->itemData.erase(control->itemData.begin() + index);
  // Deleting the selected item leaves none selected; deleting one before it moves the selection
  // down, so with 3 selected, deleting 1 gives 2.
  if (control->selection == index) {
    control->selection = -1;
  } else if (control->selection > index) {
    --control->selection;
  }
  return static_cast<int>(control->items.size());
}

void RecordingHost::ResetContent(int id) {
  if (Control* control = List(id)) {
    control->items.clear();
    control->itemData.clear();
    control->selection = -1;
  }
}

int RecordingHost::GetCount(int id) const {
  const Control* control = List(id);
  return control != nullptr ? static_cast<int>(control->items.size()) : CB_ERR;
}

// The program's counterpart of Choose: it sends no notice. A combo box's text follows the
// selection, and an index out of range changes nothing.
int RecordingHost::SetCurSel(int id, int index) {
  Control* control = List(id);
  if (control == nullptr) return CB_ERR;
  if (index == -1) {
    control->selection = -1;
    if (IsCombo(control->kind)) control->text.clear();
    // Clearing the selection also returns CB_ERR, as Win32 does, so here that value does not mean
    // failure.
    return CB_ERR;
  }
  if (!InRange(index, control->items.size())) return CB_ERR;
  control->selection = index;
  if (IsCombo(control->kind)) control->text = control->items[Index(index)];
  return index;
}

int RecordingHost::GetCurSel(int id) const {
  const Control* control = List(id);
  return control != nullptr ? control->selection : CB_ERR;
}

std::u16string RecordingHost::GetItemText(int id, int index) const {
  const Control* control = List(id);
  if (control == nullptr || !InRange(index, control->items.size())) return {};
  return control->items[Index(index)];
}

bool RecordingHost::SetItemData(int id, int index, std::int64_t data) {
  Control* control = List(id);
  if (control == nullptr || !InRange(index, control->items.size())) return false;
  control->itemData[Index(index)] = data;
  return true;
}

// CB_ERR is -1, so a stored value of -1 looks the same as a failure.
std::int64_t RecordingHost::GetItemData(int id, int index) const {
  const Control* control = List(id);
  if (control == nullptr || !InRange(index, control->items.size())) return CB_ERR;
  return control->itemData[Index(index)];
}

// Sets the state without CBN_DROPDOWN; only the user's DropDown sends it.
void RecordingHost::ShowDropDown(int id, bool show) {
  Control* control = Mutable(id);
  if (control != nullptr && IsCombo(control->kind)) control->droppedDown = show;
}

bool RecordingHost::IsDropDownShown(int id) const {
  const Control* control = Find(id);
  return control != nullptr && control->droppedDown;
}

void RecordingHost::SetEditSel(int id, int start, int end) {
  const Control* control = Find(id);
  if (control == nullptr || !HasEditText(control->kind)) return;
  const int length = static_cast<int>(control->text.size());
  // The end is bounded first because the start is then bounded by it. For a text of 5 units, (0,
  // -1) selects all as {0, 5}, and (7, 3) becomes the empty selection {3, 3}.
  if (end < 0 || end > length) end = length;
  if (start < 0) start = 0;
  if (start > end) start = end;
  editSelections_[id] = {start, end};
}

// ---- List views ----

int RecordingHost::InsertRow(int id, int index, std::u16string_view text, std::int64_t param) {
  Control* control = Mutable(id);
  if (control == nullptr || control->kind != ControlClass::ListView || index < 0) return -1;
  // An index past the end appends: with 3 rows, index 100 becomes 3, and 3 is returned. Selection
  // is a bit within the row, so it moves along with the rows and needs no adjusting.
  if (Index(index) > control->rows.size()) index = static_cast<int>(control->rows.size());
  control->rows.insert(control->rows.begin() + index, Row{std::u16string(text), param, 0});
  return index;
}

bool RecordingHost::DeleteRow(int id, int index) {
  Control* control = Mutable(id);
  // Also covers a null control, so the line after it can use the pointer.
  if (RowAt(id, index) == nullptr) return false;
  control->rows.erase(control->rows.begin() + index);
  return true;
}

void RecordingHost::DeleteAllRows(int id) {
  Control* control = Mutable(id);
  if (control != nullptr && control->kind == ControlClass::ListView) control->rows.clear();
}

int RecordingHost::RowCount(int id) const {
  const Control* control = Find(id);
  return control != nullptr && control->kind == ControlClass::ListView
             ? static_cast<int>(control->rows.size())
             : 0;
}

bool RecordingHost::SetRowText(int id, int index, std::u16string_view text) {
  Row* row = RowAt(id, index);
  if (row == nullptr) return false;
  row->text = std::u16string(text);
  return true;
}

std::u16string RecordingHost::RowText(int id, int index) const {
  const Row* row = RowAt(id, index);
  return row != nullptr ? row->text : std::u16string();
}

bool RecordingHost::SetRowParam(int id, int index, std::int64_t param) {
  Row* row = RowAt(id, index);
  if (row == nullptr) return false;
  row->param = param;
  return true;
}

std::int64_t RecordingHost::RowParam(int id, int index) const {
  const Row* row = RowAt(id, index);
  return row != nullptr ? row->param : 0;
}

bool RecordingHost::SetRowState(int id, int index, std::uint32_t state, std::uint32_t mask) {
  Row* row = RowAt(id, index);
  if (row == nullptr) return false;
  // Only bits in the mask change: state 2 with mask 3 turns 1 into 2, while with mask 2 it turns 1
  // into 3. Other rows are not touched, so selecting one here does not deselect another.
  row->state = (row->state & ~mask) | (state & mask);
  return true;
}

std::uint32_t RecordingHost::RowState(int id, int index, std::uint32_t mask) const {
  const Row* row = RowAt(id, index);
  return row != nullptr ? row->state & mask : 0;
}

// Searches after the given row, without wrapping; a negative value starts at row 0. A row must
// have all the wanted bits, and with neither flag given the next row matches whatever its state.
int RecordingHost::NextRow(int id, int after, std::uint32_t flags) const {
  const Control* control = Find(id);
  if (control == nullptr || control->kind != ControlClass::ListView) return -1;
  std::uint32_t wanted = 0;
  if ((flags & LVNI_SELECTED) != 0) wanted |= LVIS_SELECTED;
  if ((flags & LVNI_FOCUSED) != 0) wanted |= LVIS_FOCUSED;
  for (int i = after < 0 ? 0 : after + 1; i < static_cast<int>(control->rows.size()); ++i) {
    if ((control->rows[Index(i)].state & wanted) == wanted) return i;
  }
  return -1;
}

void RecordingHost::EnsureRowVisible(int id, int index) {
  // Keeps just the latest row asked for in each control; nothing scrolls.
  if (RowAt(id, index) != nullptr) ensured_[id] = index;
}

Rect RecordingHost::RowRect(int id, int index) const {
  const Control* control = Find(id);
  if (RowAt(id, index) == nullptr) return {};
  const int height = control->rowHeight;
  // Counted from row 0 with no scrolling: at height 16, row 2 spans 32 to 48 across the control's
  // width.
  return {0, index * height, control->pixels.width(), (index + 1) * height};
}

void RecordingHost::SetRowHeight(int id, int pixels) {
  Control* control = Mutable(id);
  if (control != nullptr && control->kind == ControlClass::ListView) {
    // Zero or a negative height restores the default of 16 pixels.
    control->rowHeight = pixels > 0 ? pixels : kRowHeight;
  }
}

void RecordingHost::SetExtendedListViewStyle(int id, std::uint32_t style) {
  Control* control = Mutable(id);
  if (control != nullptr && control->kind == ControlClass::ListView) control->extendedStyle = style;
}

// ---- Tabs ----

int RecordingHost::AddTab(int id, std::u16string_view text) {
  const Control* control = Find(id);
  if (control == nullptr || control->kind != ControlClass::Tab) return -1;
  const int index = AddString(id, text);
  // The first tab becomes the current one, so a tab control with tabs starts with a selection. No
  // notice is sent for it.
  if (index == 0) Mutable(id)->selection = 0;
  return index;
}

int RecordingHost::CurrentTab(int id) const {
  const Control* control = Find(id);
  return control != nullptr && control->kind == ControlClass::Tab ? control->selection : -1;
}

// Sends no TCN_SELCHANGE, unlike Choose; an index out of range leaves the current tab as it is.
void RecordingHost::SetCurrentTab(int id, int index) {
  Control* control = Mutable(id);
  if (control != nullptr && control->kind == ControlClass::Tab &&
      InRange(index, control->items.size())) {
    control->selection = index;
  }
}

}  // namespace qv::platform
