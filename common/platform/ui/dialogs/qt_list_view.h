// The Qt host's list view: a QListView over a model that keeps, per row, only its
// parameter, its state bits and its text (empty for rows the presenter draws), so that a
// list of 100,000 rows holds no widget item per row. Internal to the Qt host.
//
// Rules kept on purpose:
//  1. Selection and focus are the view's own (its selection model and current index);
//     the other state bits (the state image) are kept in the row.
//  2. Rows are all one height, set by the host; the view lays them out without asking
//     each one.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <cstdint>
#include <vector>

namespace qv::platform {

class ListViewModel final : public QAbstractListModel {
 public:
  struct Row {
    QString text;
    std::int64_t param = 0;
    std::uint32_t state = 0;  // bits other than selection and focus
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  int Insert(int index, Row row);
  bool Remove(int index);
  void Clear();
  Row* At(int index);
  const Row* At(int index) const;
  int Count() const { return static_cast<int>(rows_.size()); }
  // Tells the view that a row's text changed.
  void Changed(int index);

 private:
  std::vector<Row> rows_;
};

// The view with its model (owned by the view).
class ListViewWidget final : public QListView {
 public:
  explicit ListViewWidget(QWidget* parent);
  ListViewModel& rows() const { return *model_; }
  // LVS_EX_ONECLICKACTIVATE: a tap activates the row; a double tap is two taps.
  void SetOneClickActivate(bool on) { oneClickActivate_ = on; }
  bool oneClickActivate() const { return oneClickActivate_; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ListViewModel* model_;
  bool oneClickActivate_ = false;
};

}  // namespace qv::platform
