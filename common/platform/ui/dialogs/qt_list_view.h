// The Qt host's list view: a QListView over a model that keeps, per row, only its
// parameter, its state bits and its text (empty for rows the presenter draws), so that a
// list of 100,000 rows holds no widget item per row. Internal to the Qt host.
//
// Rules kept on purpose:
//  1. Selection and focus are the view's own (its selection model and current index);
//     the other state bits (the state image) are kept in the row.
//  2. Rows are all one height, set by the host; the view lays them out without asking
//     each one.
//  3. Rows appended at the end reach the view together, kAnnounceDelayMs after the first
//     of them: the view lays out all its rows again after every insertion it hears of,
//     so hearing of 60,000 appended rows one by one would cost it 60,000 layouts of up
//     to 60,000 rows. Any other change, and an index asked for a row the view has not
//     heard of yet, tells the view of them first, and so does a paint that would show
//     them: the host's calls see every row at once, and a list drawn shows them.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <cstdint>
#include <vector>

class QTimer;

namespace qv::platform {

class ListViewModel final : public QAbstractListModel {
 public:
  struct Row {
    QString text;
    std::int64_t param = 0;
    std::uint32_t state = 0;  // bits other than selection and focus
  };

  // Long enough to gather the rows of several arrivals, short enough not to be seen.
  static constexpr int kAnnounceDelayMs = 40;

  explicit ListViewModel(QObject* parent);

  // The rows the view has heard of (rule 3).
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  int Insert(int index, Row row);
  bool Remove(int index);
  void Clear();
  Row* At(int index);
  const Row* At(int index) const;
  int Count() const { return static_cast<int>(rows_.size()); }
  // Tells the view that a row's text changed.
  void Changed(int index);
  // Tells the view of the appended rows it has not heard of yet (rule 3); false when
  // there were none.
  bool Announce();
  // Whether some appended rows wait to be announced.
  bool Waiting() const { return announced_ < Count(); }

 private:
  std::vector<Row> rows_;
  int announced_ = 0;
  QTimer* announceTimer_;  // owned by the model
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
  bool viewportEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  ListViewModel* model_;
  bool oneClickActivate_ = false;
};

}  // namespace qv::platform
