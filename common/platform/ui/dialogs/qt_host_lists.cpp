// The Qt host's combo boxes, list boxes, list views and tabs.
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTabBar>

#include "common/platform/ui/dialogs/qt_controls.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/platform/ui/dialogs/qt_list_view.h"
#include "common/platform/ui/qt_text.h"

namespace qv::platform {

namespace {

// Carries out list-style dialog calls on the Qt widgets behind the control ids: combo boxes, list
// boxes, list views and tabs. A call finds its widget, casts it to the kind it needs, and on a
// mismatch gives an error value or does nothing. Changes made here must not come back to the
// presenter as user acts, so they run under a signal blocker or with quiet_ raised. List view rows
// live in the widget's row model, while their selection and focus live in Qt's selection model,
// and RowState and SetRowState join the two.
bool InRange(int index, int count) {
  return index >= 0 && index < count;
}

}  // namespace

// ---- Combo boxes and list boxes: one set of calls for both ----

int QtDialogHost::AddString(int id, std::u16string_view text) {
  // Passes -1, which InsertString takes as the end of the list. That is also the one index it
  // accepts for a tab bar.
  return InsertString(id, -1, text);
}

// Valid positions run from 0 to the count inclusive: with three items, 3 appends and 4 is refused.
// The result is the position used, with -1 already turned into the real one.
int QtDialogHost::InsertString(int id, int index, std::u16string_view text) {
  QWidget* widget = control(id);
  // A null widget is allowed: the blocker ignores it, the casts below fail, and the call ends in
  // an error value.
  const QSignalBlocker block(widget);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    if (index == -1) index = combo->count();
    if (index < 0 || index > combo->count()) return CB_ERR;
    // Adding to an empty list must not choose the new item, as Qt would.
    const QString edit = combo->currentText();
    // The text and selection are read before the insertion, because Qt changes both when an item
    // enters an empty combo.
    const int selection = combo->currentIndex();
    combo->insertItem(index, ToQString(text), QVariant::fromValue<qlonglong>(0));
    if (selection == -1) {
      // Going back to no selection also empties the edit field, so whatever stood there is put
      // back afterwards.
      combo->setCurrentIndex(-1);
      if (combo->isEditable()) combo->setEditText(edit);
    }
    return index;
  }
  auto* list = qobject_cast<QListWidget*>(widget);
  const Control* found = Find(id);
  // The kind is read after the cast has succeeded; for other widgets the first test already
  // decides.
  if (list == nullptr || found->kind != ControlClass::ListBox) {
    if (auto* tabs = qobject_cast<QTabBar*>(widget); tabs != nullptr && index == -1) {
      return tabs->addTab(ToQString(text));
    }
    return CB_ERR;
  }
  if (index == -1) index = list->count();
  if (index < 0 || index > list->count()) return LB_ERR;
  auto* row = new QListWidgetItem(ToQString(text));
  row->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(0));
  list->insertItem(index, row);
  return index;
}

// Gives the number of items left, not the index: removing one of three returns 2.
int QtDialogHost::DeleteString(int id, int index) {
  QWidget* widget = control(id);
  const QSignalBlocker block(widget);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    if (!InRange(index, combo->count())) return CB_ERR;
    // Must be asked before the removal, since Qt may move the selection to a neighbouring item.
    // Deleting the selected item is to leave nothing selected.
    const bool wasSelected = combo->currentIndex() == index;
    combo->removeItem(index);
    if (wasSelected) combo->setCurrentIndex(-1);
    return combo->count();
  }
  auto* list = qobject_cast<QListWidget*>(widget);
  if (list == nullptr || Find(id)->kind != ControlClass::ListBox ||
      !InRange(index, list->count())) {
    return LB_ERR;
  }
  // takeItem hands the item's ownership to the caller, so it has to be deleted here.
  delete list->takeItem(index);
  return list->count();
}

void QtDialogHost::ResetContent(int id) {
  QWidget* widget = control(id);
  const QSignalBlocker block(widget);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    combo->clear();
  } else if (auto* list = qobject_cast<QListWidget*>(widget);
             list != nullptr && Find(id)->kind == ControlClass::ListBox) {
    list->clear();
  }
}

// Counts tabs as well as combo and list box items. List view rows are counted by RowCount.
int QtDialogHost::GetCount(int id) const {
  QWidget* widget = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->count();
  if (auto* list = qobject_cast<QListWidget*>(widget);
      list != nullptr && Find(id)->kind == ControlClass::ListBox) {
    return list->count();
  }
  if (auto* tabs = qobject_cast<QTabBar*>(widget)) return tabs->count();
  return CB_ERR;
}

// Clearing with -1 returns the error value even though it worked, so the result alone does not
// tell clearing from failure. An index out of range leaves the selection as it was.
int QtDialogHost::SetCurSel(int id, int index) {
  QWidget* widget = control(id);
  const QSignalBlocker block(widget);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    if (index == -1) {
      combo->setCurrentIndex(-1);
      if (combo->isEditable()) combo->setEditText(QString());
      return CB_ERR;
    }
    if (!InRange(index, combo->count())) return CB_ERR;
    combo->setCurrentIndex(index);
    return index;
  }
  auto* list = qobject_cast<QListWidget*>(widget);
  if (list == nullptr || Find(id)->kind != ControlClass::ListBox) return LB_ERR;
  if (index == -1) {
    // Qt keeps the current row and the selected rows apart, so both are cleared.
    list->setCurrentRow(-1);
    list->clearSelection();
    return LB_ERR;
  }
  if (!InRange(index, list->count())) return LB_ERR;
  list->setCurrentRow(index);
  return index;
}

// For a list box this is the current row, which is what SetCurSel sets.
int QtDialogHost::GetCurSel(int id) const {
  QWidget* widget = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentIndex();
  if (auto* list = qobject_cast<QListWidget*>(widget);
      list != nullptr && Find(id)->kind == ControlClass::ListBox) {
    return list->currentRow();
  }
  return CB_ERR;
}

// An empty result can mean an empty item, an index out of range or a control of another kind.
std::u16string QtDialogHost::GetItemText(int id, int index) const {
  QWidget* widget = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(widget);
      combo != nullptr && InRange(index, combo->count())) {
    return FromQString(combo->itemText(index));
  }
  if (auto* list = qobject_cast<QListWidget*>(widget);
      list != nullptr && Find(id)->kind == ControlClass::ListBox && InRange(index, list->count())) {
    return FromQString(list->item(index)->text());
  }
  return {};
}

// The number is kept under Qt::UserRole in both kinds of widget, the role GetItemData reads and
// InsertString starts at 0.
bool QtDialogHost::SetItemData(int id, int index, std::int64_t data) {
  QWidget* widget = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(widget);
      combo != nullptr && InRange(index, combo->count())) {
    combo->setItemData(index, QVariant::fromValue<qlonglong>(data));
    return true;
  }
  if (auto* list = qobject_cast<QListWidget*>(widget);
      list != nullptr && Find(id)->kind == ControlClass::ListBox && InRange(index, list->count())) {
    list->item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
    return true;
  }
  return false;
}

std::int64_t QtDialogHost::GetItemData(int id, int index) const {
  QWidget* widget = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(widget);
      combo != nullptr && InRange(index, combo->count())) {
    return combo->itemData(index).toLongLong();
  }
  if (auto* list = qobject_cast<QListWidget*>(widget);
      list != nullptr && Find(id)->kind == ControlClass::ListBox && InRange(index, list->count())) {
    return list->item(index)->data(Qt::UserRole).toLongLong();
  }
  // A stored value equal to CB_ERR reads the same as a failure.
  return CB_ERR;
}

void QtDialogHost::ShowDropDown(int id, bool show) {
  auto* combo = qobject_cast<QComboBox*>(control(id));
  if (combo == nullptr) return;
  // quiet_ is a counter, not a flag, so nested changes stay silent until the outermost one has
  // finished. Each increment needs its decrement on the way out.
  ++quiet_;
  if (show) {
    combo->showPopup();
  } else {
    combo->hidePopup();
  }
  --quiet_;
}

bool QtDialogHost::IsDropDownShown(int id) const {
  auto* combo = qobject_cast<QComboBox*>(control(id));
  // The visibility of the combo's item view stands for the state of its popup.
  return combo != nullptr && combo->view() != nullptr && combo->view()->isVisible();
}

// Limits the range to the text before selecting. In a text of five characters, 0 and -1 select all
// five, while 4 and 2 become 2 and 2, an empty selection.
void QtDialogHost::SetEditSel(int id, int start, int end) {
  QWidget* widget = control(id);
  QLineEdit* edit = qobject_cast<QLineEdit*>(widget);
  // A combo that is not editable has no line edit, and the call then does nothing.
  if (auto* combo = qobject_cast<QComboBox*>(widget)) edit = combo->lineEdit();
  if (edit == nullptr) return;
  const int length = static_cast<int>(edit->text().size());
  if (end < 0 || end > length) end = length;
  if (start < 0) start = 0;
  if (start > end) start = end;
  edit->setSelection(start, end - start);
}

// ---- List views ----

namespace {

// Gives null for a null widget and for any other kind, so callers test the result before using it.
ListViewWidget* ListViewOf(QWidget* widget) {
  return dynamic_cast<ListViewWidget*>(widget);
}

}  // namespace

// Negative indexes are refused here, unlike in InsertString where -1 appends. The new row starts
// with no state bits, and the result is the position the model reports.
int QtDialogHost::InsertRow(int id, int index, std::u16string_view text, std::int64_t param) {
  ListViewWidget* list = ListViewOf(control(id));
  if (list == nullptr || index < 0) return -1;
  ++quiet_;
  const int at = list->rows().Insert(index, {ToQString(text), param, 0});
  --quiet_;
  return at;
}

bool QtDialogHost::DeleteRow(int id, int index) {
  ListViewWidget* list = ListViewOf(control(id));
  if (list == nullptr) return false;
  ++quiet_;
  const bool removed = list->rows().Remove(index);
  --quiet_;
  return removed;
}

void QtDialogHost::DeleteAllRows(int id) {
  ListViewWidget* list = ListViewOf(control(id));
  if (list == nullptr) return;
  ++quiet_;
  list->rows().Clear();
  --quiet_;
}

int QtDialogHost::RowCount(int id) const {
  const ListViewWidget* list = ListViewOf(control(id));
  return list != nullptr ? list->rows().Count() : 0;
}

bool QtDialogHost::SetRowText(int id, int index, std::u16string_view text) {
  ListViewWidget* list = ListViewOf(control(id));
  ListViewModel::Row* row = list != nullptr ? list->rows().At(index) : nullptr;
  if (row == nullptr) return false;
  row->text = ToQString(text);
  // The text was written straight into the row, so the model has to be told about it separately.
  list->rows().Changed(index);
  return true;
}

std::u16string QtDialogHost::RowText(int id, int index) const {
  const ListViewWidget* list = ListViewOf(control(id));
  const ListViewModel::Row* row = list != nullptr ? list->rows().At(index) : nullptr;
  return row != nullptr ? FromQString(row->text) : std::u16string();
}

bool QtDialogHost::SetRowParam(int id, int index, std::int64_t param) {
  ListViewWidget* list = ListViewOf(control(id));
  ListViewModel::Row* row = list != nullptr ? list->rows().At(index) : nullptr;
  if (row == nullptr) return false;
  row->param = param;
  return true;
}

std::int64_t QtDialogHost::RowParam(int id, int index) const {
  const ListViewWidget* list = ListViewOf(control(id));
  const ListViewModel::Row* row = list != nullptr ? list->rows().At(index) : nullptr;
  return row != nullptr ? row->param : 0;
}

// Changes just the bits named in mask. Selection and focus go to Qt's selection model, the rest
// into the row itself.
bool QtDialogHost::SetRowState(int id, int index, std::uint32_t state, std::uint32_t mask) {
  ListViewWidget* list = ListViewOf(control(id));
  ListViewModel::Row* row = list != nullptr ? list->rows().At(index) : nullptr;
  if (row == nullptr) return false;
  ++quiet_;
  QItemSelectionModel* selection = list->selectionModel();
  const QModelIndex at = list->rows().index(index);
  if ((mask & LVIS_SELECTED) != 0) {
    selection->select(at, (state & LVIS_SELECTED) != 0 ? QItemSelectionModel::Select
                                                       : QItemSelectionModel::Deselect);
  }
  if ((mask & LVIS_FOCUSED) != 0) {
    if ((state & LVIS_FOCUSED) != 0) {
      // NoUpdate moves the focus without touching the selection, which has its own bit.
      selection->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    } else if (selection->currentIndex() == at) {
      selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
  }
  const std::uint32_t other = mask & ~(LVIS_SELECTED | LVIS_FOCUSED);
  // With a stored state of 0x1000, a mask of 0xF000 and a new state of 0x2000, the old bit is
  // cleared and 0x2000 remains.
  row->state = (row->state & ~other) | (state & other);
  --quiet_;
  return true;
}

// The reverse of SetRowState: the selection and focus bits are worked out afresh from Qt, so they
// follow what the user does in the view.
std::uint32_t QtDialogHost::RowState(int id, int index, std::uint32_t mask) const {
  const ListViewWidget* list = ListViewOf(control(id));
  const ListViewModel::Row* row = list != nullptr ? list->rows().At(index) : nullptr;
  if (row == nullptr) return 0;
  std::uint32_t state = row->state;
  const QModelIndex at = list->rows().index(index);
  if (list->selectionModel()->isSelected(at)) state |= LVIS_SELECTED;
  if (list->selectionModel()->currentIndex() == at) state |= LVIS_FOCUSED;
  return state & mask;
}

// A row must have all the states asked for. With neither flag, wanted is 0 and the next row
// matches whatever its state.
int QtDialogHost::NextRow(int id, int after, std::uint32_t flags) const {
  const ListViewWidget* list = ListViewOf(control(id));
  if (list == nullptr) return -1;
  std::uint32_t wanted = 0;
  if ((flags & LVNI_SELECTED) != 0) wanted |= LVIS_SELECTED;
  if ((flags & LVNI_FOCUSED) != 0) wanted |= LVIS_FOCUSED;
  // The search leaves out the row it starts from: after 3 it begins at 4, and a negative value
  // begins at row 0.
  for (int i = after < 0 ? 0 : after + 1; i < list->rows().Count(); ++i) {
    if (RowState(id, i, wanted) == wanted) return i;
  }
  return -1;
}

void QtDialogHost::EnsureRowVisible(int id, int index) {
  ListViewWidget* list = ListViewOf(control(id));
  if (list != nullptr && list->rows().At(index) != nullptr) {
    list->scrollTo(list->rows().index(index));
  }
}

Rect QtDialogHost::RowRect(int id, int index) const {
  const ListViewWidget* list = ListViewOf(control(id));
  if (list == nullptr || list->rows().At(index) == nullptr) return {};
  const QRect r = list->visualRect(list->rows().index(index));
  // Rect's right and bottom lie just past the last pixel, whereas QRect::right() is the last pixel
  // itself. A row at left 0 and 100 wide gives 100, not 99. The coordinates are those of the
  // list's viewport.
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void QtDialogHost::SetRowHeight(int id, int pixels) {
  ListViewWidget* list = ListViewOf(control(id));
  if (list == nullptr) return;
  // Stored before the new layout is asked for, so a size read through RowHeight during it is the
  // new one.
  rowHeights_[id] = pixels;
  list->doItemsLayout();
}

void QtDialogHost::SetExtendedListViewStyle(int id, std::uint32_t style) {
  ListViewWidget* list = ListViewOf(control(id));
  if (list == nullptr) return;
  // The one-click bit is the one acted on here, and a style without it switches the behaviour off
  // again.
  list->SetOneClickActivate((style & LVS_EX_ONECLICKACTIVATE) != 0);
}

// 0 means that no height was set for this control.
int QtDialogHost::RowHeight(int id) const {
  const auto it = rowHeights_.find(id);
  return it != rowHeights_.end() ? it->second : 0;
}

// ---- Tabs ----

int QtDialogHost::AddTab(int id, std::u16string_view text) {
  auto* tabs = qobject_cast<QTabBar*>(control(id));
  if (tabs == nullptr) return -1;
  // Qt makes the first tab of an empty bar current and signals it, which the presenter must not
  // take for a user's choice.
  ++quiet_;
  const int index = tabs->addTab(ToQString(text));
  --quiet_;
  return index;
}

int QtDialogHost::CurrentTab(int id) const {
  auto* tabs = qobject_cast<QTabBar*>(control(id));
  return tabs != nullptr ? tabs->currentIndex() : -1;
}

void QtDialogHost::SetCurrentTab(int id, int index) {
  auto* tabs = qobject_cast<QTabBar*>(control(id));
  // An index out of range leaves the current tab unchanged.
  if (tabs == nullptr || !InRange(index, tabs->count())) return;
  ++quiet_;
  tabs->setCurrentIndex(index);
  --quiet_;
}

}  // namespace qv::platform
