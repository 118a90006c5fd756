#include "common/platform/ui/dialogs/qt_list_view.h"

#include <QEvent>
#include <QTimer>

namespace qv::platform {

ListViewModel::ListViewModel(QObject* parent)
    : QAbstractListModel(parent), announceTimer_(new QTimer(this)) {
  announceTimer_->setSingleShot(true);
  announceTimer_->setInterval(kAnnounceDelayMs);
  connect(announceTimer_, &QTimer::timeout, this, &ListViewModel::Announce);
}

int ListViewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : announced_;
}

QModelIndex ListViewModel::index(int row, int column, const QModelIndex& parent) const {
  // Only the host asks for a row the view has not heard of; the view learns of it first,
  // so the index is valid for both.
  if (row >= announced_ && row < Count()) const_cast<ListViewModel*>(this)->Announce();
  return QAbstractListModel::index(row, column, parent);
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
  if (index >= Count()) {
    rows_.push_back(std::move(row));
    if (!announceTimer_->isActive()) announceTimer_->start();
    return Count() - 1;
  }
  Announce();
  beginInsertRows(QModelIndex(), index, index);
  rows_.insert(rows_.begin() + index, std::move(row));
  ++announced_;
  endInsertRows();
  return index;
}

bool ListViewModel::Remove(int index) {
  if (At(index) == nullptr) return false;
  Announce();
  beginRemoveRows(QModelIndex(), index, index);
  rows_.erase(rows_.begin() + index);
  --announced_;
  endRemoveRows();
  return true;
}

void ListViewModel::Clear() {
  announceTimer_->stop();
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  announced_ = 0;
  endResetModel();
}

bool ListViewModel::Announce() {
  announceTimer_->stop();
  if (announced_ == Count()) return false;
  beginInsertRows(QModelIndex(), announced_, Count() - 1);
  announced_ = Count();
  endInsertRows();
  return true;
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

bool ListViewWidget::viewportEvent(QEvent* event) {
  // Rows the view has not heard of are announced before a paint that would show them:
  // while the known rows leave room at the bottom (rule 3). Not before every paint: the
  // view asks for another paint after each insertion it hears of.
  if (event->type() == QEvent::Paint && model_->Waiting() &&
      !indexAt(QPoint(0, viewport()->height() - 1)).isValid() && model_->Announce()) {
    executeDelayedItemsLayout();
  }
  return QListView::viewportEvent(event);
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (oneClickActivate_) {
    mousePressEvent(event);
  } else {
    QListView::mouseDoubleClickEvent(event);
  }
}

}  // namespace qv::platform
