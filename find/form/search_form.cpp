/*
 * Turns dialog events into calls on the engine, the options and the owner, and turns the engine's
 * posted messages into rows of the result list. A press of Find goes through FindPressed, which
 * locks the inputs and starts the engine; hits come in through OnMessage and HitArrived, and
 * SearchFinished unlocks the form. searching_ decides whether the button starts or cancels, and
 * noHitYet_ tells whether the searching row still awaits its replacement. rows_ runs parallel to
 * the host's list, so painting and activation find a hit by row number.
 */
#include "find/form/search_form.h"

#include <algorithm>

#include "common/platform/message_box.h"
#include "common/platform/resources.h"
#include "common/platform/windows/beep.h"
#include "find/engine/messages.h"

namespace qv::find {

using platform::DialogHost;
using platform::Message;
using platform::Notification;

namespace {

// The kind chooser's entries: text and kind mask.
struct KindEntry {
  std::uint32_t text;
  std::uint32_t mask;
};
// The position in this table is the chooser index, and KindWord::index and the wParam of
// QFM_SELECT_KIND count the same way. Reordering the entries would make the command-line words
// select other kinds.
constexpr KindEntry kKindEntries[] = {
    {63652, kKindAll},      {63653, kKindAlarmNotes}, {63655, kKindAppointments},
    {63657, kKindContacts}, {63659, kKindTasks},
};

// The search box as a list the history fills.
class SearchBoxList : public ComboList {
 public:
  explicit SearchBoxList(DialogHost& host) : host_(host) {}
  void ResetContent() override { host_.ResetContent(kSearchBox); }
  void AddString(std::u16string_view text) override { host_.AddString(kSearchBox, text); }

 private:
  DialogHost& host_;
};

// The limit counts UTF-16 units: with a limit of 255, a text of 255 units passes unchanged and one
// of 256 loses its last.
std::u16string Cut(std::u16string text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace

bool IsPlaceholderFragment(std::u16string_view text) {
  // The empty text needs its own test, because starts_with is true for it. "< ." is a fragment; "<
  // ... >x" is not, being longer than the placeholder.
  return !text.empty() && kPlaceholder.starts_with(text);
}

std::vector<int> KindWordsIn(std::u16string_view commandLine) {
  std::vector<int> indexes;
  // Walks the table and not the command line, so "Tasks Contacts" also gives 3, 4. A repeated word
  // still yields its index once.
  for (const KindWord& word : kKindWords) {
    if (commandLine.find(word.word) != std::u16string_view::npos) indexes.push_back(word.index);
  }
  return indexes;
}

// ---- Opening ----

void SearchForm::OnInitDialog() {
  // The result is not looked at here; a failure is acted on when QFM_ENGINE_FAILED arrives.
  engine_.Start();
  host_.SetText(kFindButton, platform::SuiteString(kFindCaptionString));
  for (const KindEntry& entry : kKindEntries) {
    const int index = host_.AddString(kKindChooser, platform::SuiteString(entry.text));
    // The mask travels with the entry, so the handlers can get from a chooser index to a mask
    // without consulting the table.
    host_.SetItemData(kKindChooser, index, entry.mask);
  }
  // This first selection is not passed on to the engine; SetKinds is called from
  // KindChooserChanged and SelectKind.
  host_.SetCurSel(kKindChooser, 0);
  host_.SetText(kKindLabel, platform::SuiteString(kKindEntries[0].text));
  host_.ShowControl(kKindLabel, true);
  host_.ShowControl(kKindArrow, true);
  host_.ShowControl(kKindChooser, false);
  // The result list: whole rows are selected, and a single tap opens one.
  host_.SetExtendedListViewStyle(
      kResultList, platform::LVS_EX_FULLROWSELECT | platform::LVS_EX_ONECLICKACTIVATE);

  const std::u16string& current = options_.currentString();
  const std::u16string shown = current.empty() ? std::u16string(kPlaceholder) : current;
  // Label and box start out equal, because SearchBoxDroppedDown later takes the box's text from
  // the label.
  host_.SetText(kSearchLabel, shown);
  host_.SetText(kSearchBox, shown);
  // The search box opens in use, with the focus: its label waits until it loses it.
  host_.ShowControl(kSearchBox, true);
  host_.ShowControl(kSearchLabel, false);
  host_.ShowControl(kSearchArrow, false);
  Layout(host_.ClientSize());
  host_.SetFocus(kSearchBox);
}

// ---- Notifications ----

bool SearchForm::OnCommand(int id, int code) {
  switch (id) {
    case kSearchLabel:
    case kSearchArrow:
      if (code != platform::BN_CLICKED) return false;
      ShowSearchBox();
      return true;
    case kSearchBox:
      if (code == platform::CBN_KILLFOCUS) {
        SearchBoxLeft();
      } else if (code == platform::CBN_DROPDOWN) {
        SearchBoxDroppedDown();
      } else if (code == platform::CBN_EDITCHANGE) {
        SearchTextEdited();
      } else {
        return false;
      }
      return true;
    case kKindLabel:
    case kKindArrow:
      if (code != platform::BN_CLICKED) return false;
      ShowKindChooser();
      return true;
    case kKindChooser:
      // KindChooserChanged sorts out the codes itself, so this case reports even the ignored ones
      // as handled, unlike the search box above.
      KindChooserChanged(code);
      return true;
    case kFindButton:
      if (code != platform::BN_CLICKED) return false;
      FindPressed();
      return true;
    default:
      return false;
  }
}

bool SearchForm::OnNotify(const Notification& notification) {
  if (notification.id != kResultList) return false;
  if (notification.code == platform::LVN_ITEMACTIVATE) {
    ActivateRow(notification.item);
    return true;
  }
  return false;
}

bool SearchForm::OnKeyDown(int id, int virtualKey) {
  if (virtualKey == platform::VK_BACK || virtualKey == platform::VK_LEFT) {
    // The placeholder guard: the placeholder cannot be edited, only typed over.
    if (id == kSearchBox && host_.GetText(kSearchBox) == kPlaceholder) {
      host_.SetText(kSearchBox, kPlaceholder);
      // With the whole text selected, the next typed character replaces the placeholder instead of
      // joining it.
      host_.SetEditSel(kSearchBox, 0, -1);
      return true;
    }
    return false;
  }
  // Up, Down and the Action key pressed on the form itself go to the result list.
  if (id == platform::kNoControlId &&
      (virtualKey == platform::VK_UP || virtualKey == platform::VK_DOWN ||
       virtualKey == VK_ACTION)) {
    // The focus moves but the key is not claimed: the result stays false.
    if (host_.GetFocus() != kResultList) host_.SetFocus(kResultList);
    return false;
  }
  return false;
}

void SearchForm::OnStylusUp(int id) {
  // A tap on the placeholder empties the box, so that what is typed next stands alone.
  if (id == kSearchBox && host_.GetText(kSearchBox) == kPlaceholder) {
    host_.SetText(kSearchBox, u"");
  }
}

bool SearchForm::OnMessage(Message& message) {
  switch (message.message) {
    case QFM_SELECT_KIND:
      SelectKind(static_cast<int>(message.wParam));
      return true;
    case QFM_HIT: {
      // The row keeps the message's own payload: a hit costs no allocation of its own.
      HitRow hit;
      // The cast is made only after Get has returned a FindHit, and release passes the ownership
      // to hit. Otherwise hit stays null, which HitArrived still counts as the first arrival.
      if (message.Get<FindHit>() != nullptr)
        hit.reset(static_cast<platform::PayloadOf<FindHit>*>(message.payload.release()));
      HitArrived(std::move(hit));
      return true;
    }
    case QFM_SEARCH_FINISHED:
      SearchFinished();
      return true;
    case QFM_ENGINE_FAILED:
      platform::MessageBox(host_.Window(), platform::SuiteString(kEngineFailedString),
                           platform::SuiteString(kProgramTitleString), platform::MB_OK);
      owner_.EndProgram();
      return true;
    default:
      return false;
  }
}

std::uint32_t SearchForm::OnCustomDraw(platform::CustomDraw& draw) {
  if (draw.id == kFindButton || draw.id == kSearchArrow || draw.id == kKindArrow) {
    if (buttonPainter_ == nullptr) return platform::CDRF_DODEFAULT;
    if (draw.id == kFindButton) {
      // The caption is read from the control at each paint, so it follows the switch between the
      // find and stop captions.
      buttonPainter_->PaintFindButton(draw, Cut(host_.GetText(kFindButton), kMaxKindText));
    } else {
      buttonPainter_->PaintArrowButton(draw);
    }
    return platform::CDRF_SKIPDEFAULT;
  }
  if (draw.id != kResultList) return platform::CDRF_DODEFAULT;
  // The list first announces the painting as a whole; without this answer no stage for the single
  // rows would follow.
  if (draw.stage == platform::CDDS_PREPAINT) return platform::CDRF_NOTIFYITEMDRAW;
  const FindHit* hit = HitAt(draw.item);
  if (draw.stage != platform::CDDS_ITEMPREPAINT || hit == nullptr || painter_ == nullptr) {
    return platform::CDRF_DODEFAULT;
  }
  painter_->Paint(draw, *hit);
  return platform::CDRF_SKIPDEFAULT;
}

// ---- The search box and its label ----

std::u16string SearchForm::SearchText() const {
  return Cut(host_.GetText(kSearchBox), kMaxSearchText);
}

void SearchForm::ShowSearchBox() {
  host_.ShowControl(kSearchBox, true);
  host_.ShowControl(kSearchLabel, false);
  host_.ShowControl(kSearchArrow, false);
  // While the box is hidden its text lives on the label, so it is fetched from there.
  host_.SetText(kSearchBox, host_.GetText(kSearchLabel));
  host_.SetFocus(kSearchBox);
  // The list drops down last, as the posted request would: it fills the list from the
  // history and leaves the whole text selected.
  host_.ShowDropDown(kSearchBox, true);
  SearchBoxDroppedDown();
}

void SearchForm::SearchBoxLeft() {
  // The label must take the text over here, since ShowSearchBox and SearchBoxDroppedDown restore
  // the box from it.
  host_.SetText(kSearchLabel, SearchText());
  host_.ShowControl(kSearchLabel, true);
  host_.ShowControl(kSearchArrow, true);
  host_.ShowControl(kSearchBox, false);
}

void SearchForm::SearchBoxDroppedDown() {
  SearchBoxList list(host_);
  options_.FillList(list);
  const std::u16string label = host_.GetText(kSearchLabel);
  // In Win32, resetting a combo box also clears its edit field, so the text is set after the fill.
  // The label can be empty when a tap emptied the box and the focus left before anything was
  // typed.
  host_.SetText(kSearchBox, label.empty() ? std::u16string(kPlaceholder) : label);
  host_.SetEditSel(kSearchBox, 0, -1);
}

void SearchForm::SearchTextEdited() {
  const std::u16string text = SearchText();
  // Deleting the last character ends here: "a" becomes "", the placeholder returns selected, and
  // nothing is prefetched.
  if (text.empty()) {
    host_.SetText(kSearchBox, kPlaceholder);
    host_.SetEditSel(kSearchBox, 0, -1);
    return;
  }
  if (!IsPlaceholderFragment(text)) engine_.Prefetch(text);
}

// ---- The kind chooser and its label ----

void SearchForm::ShowKindChooser() {
  host_.ShowControl(kKindChooser, true);
  host_.ShowControl(kKindLabel, false);
  host_.ShowControl(kKindArrow, false);
  host_.ShowDropDown(kKindChooser, true);
  host_.SetFocus(kKindChooser);
}

void SearchForm::KindChooserChanged(int code) {
  // The three codes that pass refresh the label; the last two also put it back in the chooser's
  // place, and only a changed selection reaches the engine.
  if (code != platform::CBN_SELCHANGE && code != platform::CBN_KILLFOCUS &&
      code != platform::CBN_CLOSEUP) {
    return;
  }
  host_.SetText(kKindLabel, Cut(host_.GetText(kKindChooser), kMaxKindText));
  // One use of the chooser can bring both codes; the second pass changes nothing, as the swap is
  // already done.
  if (code == platform::CBN_KILLFOCUS || code == platform::CBN_CLOSEUP) {
    host_.ShowControl(kKindLabel, true);
    host_.ShowControl(kKindArrow, true);
    host_.ShowControl(kKindChooser, false);
  }
  if (code == platform::CBN_SELCHANGE) {
    const int selected = host_.GetCurSel(kKindChooser);
    // A negative index means that nothing is selected, and the engine keeps its mask.
    if (selected >= 0) {
      engine_.SetKinds(static_cast<std::uint32_t>(host_.GetItemData(kKindChooser, selected)));
    }
  }
}

void SearchForm::SelectKind(int index) {
  // An index the chooser does not have leaves label and engine untouched. Selecting from code
  // sends no CBN_SELCHANGE in Win32, so both are updated here by hand.
  if (host_.SetCurSel(kKindChooser, index) < 0) return;
  host_.SetText(kKindLabel, Cut(host_.GetItemText(kKindChooser, index), kMaxKindText));
  engine_.SetKinds(static_cast<std::uint32_t>(host_.GetItemData(kKindChooser, index)));
}

// ---- Searching ----

void SearchForm::FindPressed() {
  if (searching_) {
    // Cancelling only asks: searching_ and the locked controls stay as they are until
    // QFM_SEARCH_FINISHED arrives.
    engine_.Cancel();
    return;
  }
  const std::u16string text = SearchText();
  // Only the whole placeholder is refused. A fragment such as "<" is searched for, although it is
  // not prefetched.
  if (text.empty() || text == kPlaceholder) {
    platform::MessageBeep(platform::MB_ICONASTERISK);
    return;
  }
  searching_ = true;
  ClearList();
  // Must be set before a hit is handled, because HitArrived clears the list only while this is
  // true.
  noHitYet_ = true;
  host_.EnableControl(kSearchBox, false);
  host_.EnableControl(kKindChooser, false);
  owner_.EnableMenuBar(false);
  ShowMessageRow(kSearchingString);
  owner_.SetWaitCursor(true);
  engine_.Search(text);
  host_.SetText(kFindButton, platform::SuiteString(kStopCaptionString));
  host_.Invalidate(kFindButton);
  // Recorded at the start and not at the end, so a cancelled or fruitless search is in the history
  // too.
  options_.AddToHistory(text);
  options_.Save();
}

void SearchForm::SearchFinished() {
  owner_.SetWaitCursor(false);
  searching_ = false;
  host_.SetText(kFindButton, platform::SuiteString(kFindCaptionString));
  host_.Invalidate(kFindButton);
  host_.EnableControl(kSearchBox, true);
  host_.EnableControl(kKindChooser, true);
  owner_.EnableMenuBar(true);
  if (noHitYet_) {
    // ShowMessageRow inserts in front and replaces nothing, so the searching row has to go first.
    ClearList();
    ShowMessageRow(kNothingFoundString);
    return;
  }
  host_.SetFocus(kResultList);
  const std::uint32_t both = platform::LVIS_SELECTED | platform::LVIS_FOCUSED;
  host_.SetRowState(kResultList, 0, both, both);
}

void SearchForm::HitArrived(HitRow hit) {
  if (noHitYet_) {
    noHitYet_ = false;
    ClearList();
  }
  if (!hit) return;
  // The size before the insertion is the new row's index: 0 for the first hit, 1 for the second.
  // rows_ grows before the host's list, so a row drawn during the insertion already finds its hit.
  const int row = static_cast<int>(rows_.size());
  rows_.push_back(std::move(hit));
  host_.InsertRow(kResultList, row, u"", row);
}

// ---- The result list ----

const FindHit* SearchForm::HitAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
  // The entries are never null: HitArrived drops null hits and ShowMessageRow makes its own. Each
  // hit has its own allocation, so the pointer survives growth of rows_ but not ClearList.
  return &rows_[static_cast<std::size_t>(row)]->value;
}

void SearchForm::ClearList() {
  host_.DeleteAllRows(kResultList);
  rows_.clear();
}

void SearchForm::ShowMessageRow(std::uint32_t text) {
  // A message is stored as an ordinary hit of its own kind, so it is painted like the others while
  // ActivateRow opens nothing for it.
  FindHit message;
  message.kind = kHitMessage;
  message.title = platform::SuiteString(text);
  auto row = std::make_unique<platform::PayloadOf<FindHit>>(std::move(message));
  // Both callers clear the list first, which leaves nothing to renumber below. Over two existing
  // hits, their indexes would go from 0 and 1 to 1 and 2.
  rows_.insert(rows_.begin(), std::move(row));
  host_.InsertRow(kResultList, 0, u"", 0);
  // Rows hold their index; those after the new one moved down by one.
  for (int i = 1; i < static_cast<int>(rows_.size()); ++i)
    host_.SetRowParam(kResultList, i, i);
}

void SearchForm::ActivateRow(int row) {
  const FindHit* hit = HitAt(row);
  if (hit == nullptr) return;
  platform::SystemTime date;
  switch (hit->kind) {
    case kHitAlarmNote:
      owner_.OpenAlarmNote(hit->ref);
      break;
    case kHitAppointment:
    case kHitAllDayAppointment:
      platform::VariantTimeToSystemTime(hit->date, &date);
      owner_.OpenAppointment(hit->oid, date);
      break;
    case kHitContact:
      owner_.OpenContact(hit->oid);
      break;
    case kHitTask:
      platform::VariantTimeToSystemTime(hit->date, &date);
      owner_.OpenTask(hit->oid, date);
      break;
    default:
      break;
  }
}

// ---- Layout ----

void SearchForm::Layout(platform::Size client) {
  using platform::Rect;
  const Rect find = host_.ControlRect(kFindButton);
  // The right edges follow from this one value. With a client 240 wide and a button of 40 it is
  // 200: the boxes end at 199, an arrow 10 wide spans 188 to 198, and the labels end at 196.
  // Widths and tops are read back from the controls, so a repeated call with the same size changes
  // nothing.
  const int findLeft = client.cx - find.width();
  host_.MoveControl(kFindButton, {findLeft, 0, client.cx, find.height()});
  for (const int id : {kSearchBox, kKindChooser}) {
    const Rect r = host_.ControlRect(id);
    host_.MoveControl(id, {r.left, r.top, findLeft - 1, r.bottom});
  }
  for (const int id : {kSearchArrow, kKindArrow}) {
    const Rect r = host_.ControlRect(id);
    host_.MoveControl(id, {findLeft - 2 - r.width(), r.top, findLeft - 2, r.bottom});
  }
  for (const int id : {kSearchLabel, kKindLabel}) {
    const Rect r = host_.ControlRect(id);
    host_.MoveControl(id, {r.left, r.top, findLeft - 4, r.bottom});
  }
  const Rect list = host_.ControlRect(kResultList);
  host_.MoveControl(kResultList, {0, list.top, client.cx, client.cy});
}

}  // namespace qv::find
