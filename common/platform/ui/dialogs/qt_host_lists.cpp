// The Qt host's combo boxes, list boxes, list views and tabs.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTabBar>

#include "common/platform/ui/dialogs/qt_controls.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/platform/ui/qt_text.h"

namespace qv::platform {

namespace {

bool InRange(int index, int count) {
  return index >= 0 && index < count;
}

// Row states beyond selection and focus (the state image) live in a role of their own.
constexpr int kStateRole = Qt::UserRole + 1;

}  // namespace

// ---- Combo boxes and list boxes: one set of calls for both ----

int QtDialogHost::AddString(int id, std::u16string_view text) {
  return InsertString(id, -1, text);
}

int QtDialogHost::InsertString(int id, int index, std::u16string_view text) {
  QWidget* widget = control(id);
  const QSignalBlocker block(widget);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    if (index == -1) index = combo->count();
    if (index < 0 || index > combo->count()) return CB_ERR;
    // Adding to an empty list must not choose the new item, as Qt would.
    const QString edit = combo->currentText();
    const int selection = combo->currentIndex();
    combo->insertItem(index, ToQString(text), QVariant::fromValue<qlonglong>(0));
    if (selection == -1) {
      combo->setCurrentIndex(-1);
      if (combo->isEditable()) combo->setEditText(edit);
    }
    return index;
  }
  auto* list = qobject_cast<QListWidget*>(widget);
  const Control* found = Find(id);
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

int QtDialogHost::DeleteString(int id, int index) {
  QWidget* widget = control(id);
  const QSignalBlocker block(widget);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    if (!InRange(index, combo->count())) return CB_ERR;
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
    list->setCurrentRow(-1);
    list->clearSelection();
    return LB_ERR;
  }
  if (!InRange(index, list->count())) return LB_ERR;
  list->setCurrentRow(index);
  return index;
}

int QtDialogHost::GetCurSel(int id) const {
  QWidget* widget = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentIndex();
  if (auto* list = qobject_cast<QListWidget*>(widget);
      list != nullptr && Find(id)->kind == ControlClass::ListBox) {
    return list->currentRow();
  }
  return CB_ERR;
}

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
  return CB_ERR;
}

void QtDialogHost::ShowDropDown(int id, bool show) {
  auto* combo = qobject_cast<QComboBox*>(control(id));
  if (combo == nullptr) return;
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
  return combo != nullptr && combo->view() != nullptr && combo->view()->isVisible();
}

void QtDialogHost::SetEditSel(int id, int start, int end) {
  QWidget* widget = control(id);
  QLineEdit* edit = qobject_cast<QLineEdit*>(widget);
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

QListWidget* ListViewOf(const QtDialogHost& host, int id) {
  auto* list = qobject_cast<QListWidget*>(host.control(id));
  return list;
}

}  // namespace

int QtDialogHost::InsertRow(int id, int index, std::u16string_view text, std::int64_t param) {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView || index < 0) return -1;
  auto* list = static_cast<QListWidget*>(found->widget);
  if (index > list->count()) index = list->count();
  auto* row = new QListWidgetItem(ToQString(text));
  row->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(param));
  row->setData(kStateRole, 0u);
  ++quiet_;
  list->insertItem(index, row);
  --quiet_;
  return index;
}

bool QtDialogHost::DeleteRow(int id, int index) {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return false;
  auto* list = static_cast<QListWidget*>(found->widget);
  if (!InRange(index, list->count())) return false;
  ++quiet_;
  delete list->takeItem(index);
  --quiet_;
  return true;
}

void QtDialogHost::DeleteAllRows(int id) {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return;
  ++quiet_;
  static_cast<QListWidget*>(found->widget)->clear();
  --quiet_;
}

int QtDialogHost::RowCount(int id) const {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return 0;
  return static_cast<QListWidget*>(found->widget)->count();
}

namespace {

QListWidgetItem* RowOf(QListWidget* list, int index) {
  return list != nullptr && InRange(index, list->count()) ? list->item(index) : nullptr;
}

}  // namespace

bool QtDialogHost::SetRowText(int id, int index, std::u16string_view text) {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return false;
  QListWidgetItem* row = RowOf(ListViewOf(*this, id), index);
  if (row == nullptr) return false;
  row->setText(ToQString(text));
  return true;
}

std::u16string QtDialogHost::RowText(int id, int index) const {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return {};
  QListWidgetItem* row = RowOf(ListViewOf(*this, id), index);
  return row != nullptr ? FromQString(row->text()) : std::u16string();
}

bool QtDialogHost::SetRowParam(int id, int index, std::int64_t param) {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return false;
  QListWidgetItem* row = RowOf(ListViewOf(*this, id), index);
  if (row == nullptr) return false;
  row->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(param));
  return true;
}

std::int64_t QtDialogHost::RowParam(int id, int index) const {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return 0;
  QListWidgetItem* row = RowOf(ListViewOf(*this, id), index);
  return row != nullptr ? row->data(Qt::UserRole).toLongLong() : 0;
}

bool QtDialogHost::SetRowState(int id, int index, std::uint32_t state, std::uint32_t mask) {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return false;
  QListWidget* list = ListViewOf(*this, id);
  QListWidgetItem* row = RowOf(list, index);
  if (row == nullptr) return false;
  ++quiet_;
  if ((mask & LVIS_SELECTED) != 0) row->setSelected((state & LVIS_SELECTED) != 0);
  if ((mask & LVIS_FOCUSED) != 0) {
    if ((state & LVIS_FOCUSED) != 0) {
      list->setCurrentItem(row, QItemSelectionModel::NoUpdate);
    } else if (list->currentItem() == row) {
      list->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
    }
  }
  const std::uint32_t other = mask & ~(LVIS_SELECTED | LVIS_FOCUSED);
  const std::uint32_t kept = row->data(kStateRole).toUInt();
  row->setData(kStateRole, (kept & ~other) | (state & other));
  --quiet_;
  return true;
}

std::uint32_t QtDialogHost::RowState(int id, int index, std::uint32_t mask) const {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return 0;
  QListWidget* list = ListViewOf(*this, id);
  QListWidgetItem* row = RowOf(list, index);
  if (row == nullptr) return 0;
  std::uint32_t state = row->data(kStateRole).toUInt();
  if (row->isSelected()) state |= LVIS_SELECTED;
  if (list->currentItem() == row) state |= LVIS_FOCUSED;
  return state & mask;
}

int QtDialogHost::NextRow(int id, int after, std::uint32_t flags) const {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return -1;
  std::uint32_t wanted = 0;
  if ((flags & LVNI_SELECTED) != 0) wanted |= LVIS_SELECTED;
  if ((flags & LVNI_FOCUSED) != 0) wanted |= LVIS_FOCUSED;
  for (int i = after < 0 ? 0 : after + 1; i < RowCount(id); ++i) {
    if (RowState(id, i, wanted) == wanted) return i;
  }
  return -1;
}

void QtDialogHost::EnsureRowVisible(int id, int index) {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return;
  QListWidget* list = ListViewOf(*this, id);
  if (QListWidgetItem* row = RowOf(list, index)) list->scrollToItem(row);
}

Rect QtDialogHost::RowRect(int id, int index) const {
  const Control* found = Find(id);
  if (found == nullptr || found->kind != ControlClass::ListView) return {};
  QListWidget* list = ListViewOf(*this, id);
  QListWidgetItem* row = RowOf(list, index);
  if (row == nullptr) return {};
  const QRect r = list->visualItemRect(row);
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// ---- Tabs ----

int QtDialogHost::AddTab(int id, std::u16string_view text) {
  auto* tabs = qobject_cast<QTabBar*>(control(id));
  if (tabs == nullptr) return -1;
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
  if (tabs == nullptr || !InRange(index, tabs->count())) return;
  ++quiet_;
  tabs->setCurrentIndex(index);
  --quiet_;
}

}  // namespace qv::platform
