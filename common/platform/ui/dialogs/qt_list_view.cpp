#include "common/platform/ui/dialogs/qt_list_view.h"

namespace qv::platform {

int ListViewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
  const Row* row = At(index.row());
  if (row == nullptr) return {};
  if (role == Qt::DisplayRole) return row->text;
  if (role == Qt::UserRole) return QVariant::fromValue<qlonglong>(row->param);
  return {};
}

int ListViewModel::Insert(int index, Row row) {
  if (index < 0) return -1;
  if (index > Count()) index = Count();
  beginInsertRows(QModelIndex(), index, index);
  rows_.insert(rows_.begin() + index, std::move(row));
  endInsertRows();
  return index;
}

bool ListViewModel::Remove(int index) {
  if (At(index) == nullptr) return false;
  beginRemoveRows(QModelIndex(), index, index);
  rows_.erase(rows_.begin() + index);
  endRemoveRows();
  return true;
}

void ListViewModel::Clear() {
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  endResetModel();
}

ListViewModel::Row* ListViewModel::At(int index) {
  return index >= 0 && index < Count() ? &rows_[static_cast<std::size_t>(index)] : nullptr;
}

const ListViewModel::Row* ListViewModel::At(int index) const {
  return const_cast<ListViewModel*>(this)->At(index);
}

void ListViewModel::Changed(int index) {
  const QModelIndex changed = this->index(index);
  emit dataChanged(changed, changed);
}

ListViewWidget::ListViewWidget(QWidget* parent)
    : QListView(parent), model_(new ListViewModel(this)) {
  setModel(model_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (oneClickActivate_) {
    mousePressEvent(event);
  } else {
    QListView::mouseDoubleClickEvent(event);
  }
}

}  // namespace qv::platform
