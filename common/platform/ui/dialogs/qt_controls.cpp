/*
 * Builds the Qt widget for a template item and connects it to the host. Clicks, edits, selections
 * and popups become Command or Notify calls with the control's identifier and a Windows-style
 * code, while an event filter on controls with an identifier reports keys and focus before the
 * widget handles them. Drawing by the presenter wraps the QPainter in a Dc and passes it on in a
 * CustomDraw. Signals that a change made by the program can raise as well are held back while the
 * host is quiet. The widgets, filters and lambdas keep a reference to the host, which must
 * therefore outlive them.
 */
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabBar>

#include "common/platform/text.h"
#include "common/platform/ui/dialogs/qt_controls.h"
#include "common/platform/ui/dialogs/qt_host.h"
#include "common/platform/ui/dialogs/qt_list_view.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/ink/ink_control.h"
#include "common/platform/ui/qt_text.h"

namespace qv::platform {

namespace {

// WS_BORDER: a frame around the control.
constexpr std::uint32_t kBorderStyle = 0x00800000;

// Keys and focus of any control: the presenter hears them first.
class ControlEvents : public QObject {
 public:
  ControlEvents(QtDialogHost& host, int id, ControlClass kind, QObject* parent)
      : QObject(parent), host_(host), id_(id), kind_(kind) {}

 protected:
  // Returning true ends the event here, so a key the presenter has handled does not reach the
  // widget. Focus changes are only reported and go on to the widget in any case.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        const int key = VirtualKeyOf(static_cast<QKeyEvent*>(event)->key());
        // Keys without a virtual key in VirtualKeyOf, letters for example, go straight to the
        // widget.
        if (key == 0) break;
        // A list view reports its keys as a notification, with -1 for the item because the key
        // belongs to no particular row.
        if (kind_ == ControlClass::ListView) {
          if (host_.Notify({id_, LVN_KEYDOWN, -1, key})) return true;
        } else if (host_.KeyDown(id_, key)) {
          return true;
        }
        break;
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A popup opening or the window losing the activation is not a move of the focus.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) break;
        host_.FocusChanged(id_, event->type() == QEvent::FocusIn);
        break;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QtDialogHost& host_;
  int id_;
  ControlClass kind_;
};

// A push button the presenter draws.
class OwnerDrawButton : public QAbstractButton {
 public:
  OwnerDrawButton(QtDialogHost& host, int id, QWidget* parent)
      : QAbstractButton(parent), host_(host), id_(id) {}

 protected:
  // The presenter draws the whole button. Its answer is not looked at, since there is no default
  // drawing to fall back on. The Dc lives on the stack, so draw.dc is valid only during the call.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Dc dc(painter);
    // The button's own font, as the control's drawing context carries it: the dialog's,
    // scaled to the screen.
    dc.SelectFont(font());
    CustomDraw draw;
    draw.id = id_;
    draw.stage = CDDS_ITEMPREPAINT;
    // The flags combine: a focused button held down carries both CDIS_SELECTED and CDIS_FOCUS.
    draw.itemState = (isDown() ? CDIS_SELECTED : 0u) | (hasFocus() ? CDIS_FOCUS : 0u) |
                     (isEnabled() ? 0u : CDIS_DISABLED);
    draw.bounds = {0, 0, width(), height()};
    draw.dc = &dc;
    host_.CustomDrawn(draw);
  }

 private:
  QtDialogHost& host_;
  int id_;
};

// A text that reports taps.
class TapLabel : public QLabel {
 public:
  TapLabel(QtDialogHost& host, int id, QWidget* parent) : QLabel(parent), host_(host), id_(id) {}

 protected:
  // The tap is reported when the button goes down, not on release, and whichever mouse button it
  // was.
  void mousePressEvent(QMouseEvent* event) override {
    QLabel::mousePressEvent(event);
    host_.Command(id_, STN_CLICKED);
  }

 private:
  QtDialogHost& host_;
  int id_;
};

// A combo box that tells the presenter before its list drops down.
class ComboBox : public QComboBox {
 public:
  ComboBox(QtDialogHost& host, int id, QWidget* parent) : QComboBox(parent), host_(host), id_(id) {}

  // The edit field's stylus releases reach the presenter before the field handles them.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // MakeWidget installs this filter on the edit field. The event is not consumed, so the field
    // still gets the release afterwards.
    if (event->type() == QEvent::MouseButtonRelease && watched == lineEdit() && !host_.quiet()) {
      host_.StylusUp(id_);
    }
    return QComboBox::eventFilter(watched, event);
  }

  void showPopup() override {
    // Sent before the base class opens the list, so entries the presenter adds in its handler are
    // already there when the list appears.
    if (!host_.quiet()) host_.Command(id_, CBN_DROPDOWN);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    // The reverse order of showPopup: the list is closed by the time the presenter hears of it.
    QComboBox::hidePopup();
    if (!host_.quiet()) host_.Command(id_, CBN_CLOSEUP);
  }

 private:
  QtDialogHost& host_;
  int id_;
};

// Rows drawn by the presenter when it asks to (the host's rule 4).
class CustomDrawDelegate : public QStyledItemDelegate {
 public:
  CustomDrawDelegate(QtDialogHost& host, int id, QObject* parent)
      : QStyledItemDelegate(parent), host_(host), id_(id) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // A height of 0 or less means that the presenter asked for none, and the style's own row
    // height is used.
    const int height = host_.RowHeight(id_);
    if (height <= 0) return QStyledItemDelegate::sizeHint(option, index);
    return QSize(option.rect.width(), height);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    std::uint32_t answer = CDRF_DODEFAULT;
    {
      // The enclosing block ends the Dc before the default painting below takes up the same
      // painter.
      Dc dc(*painter);
      CustomDraw draw;
      draw.id = id_;
      draw.stage = CDDS_ITEMPREPAINT;
      draw.item = index.row();
      // A row without data under Qt::UserRole gives 0.
      draw.itemParam = index.data(Qt::UserRole).toLongLong();
      draw.itemState = ((option.state & QStyle::State_Selected) ? CDIS_SELECTED : 0u) |
                       ((option.state & QStyle::State_HasFocus) ? CDIS_FOCUS : 0u);
      const QRect r = option.rect;
      // QRect's right() and bottom() name the last pixel inside, while Rect holds the edge past
      // it: a row from 0 with width 100 has right() 99 and gets the right edge 100.
      draw.bounds = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
      draw.dc = &dc;
      answer = host_.CustomDrawn(draw);
    }
    // Unless the presenter answers that it drew the row itself, Qt paints the row over whatever
    // was drawn above.
    if ((answer & CDRF_SKIPDEFAULT) == 0) QStyledItemDelegate::paint(painter, option, index);
  }

 private:
  QtDialogHost& host_;
  int id_;
};

// `radioGroup` carries the current run of radio buttons from one call to the next, so items must
// come in template order. Another kind of control sets it to null, and the next radio button
// starts a new group: RADIO, RADIO, BUTTON, RADIO makes two groups.
QWidget* MakeWidget(QtDialogHost& host, const DialogItem& item, QWidget* parent,
                    QButtonGroup*& radioGroup) {
  // Copied so that the lambdas below capture a number and no reference to `item`, which need not
  // live as long as the widget.
  const int id = item.id;
  const QString text = ToQString(item.text);
  if (item.kind != ControlClass::RadioButton) radioGroup = nullptr;
  switch (item.kind) {
    case ControlClass::PushButton: {
      auto* button = new QPushButton(text, parent);
      QObject::connect(button, &QPushButton::clicked,
                       [&host, id] { host.Command(id, BN_CLICKED); });
      return button;
    }
    case ControlClass::OwnerDrawButton: {
      auto* button = new OwnerDrawButton(host, id, parent);
      QObject::connect(button, &QAbstractButton::clicked,
                       [&host, id] { host.Command(id, BN_CLICKED); });
      return button;
    }
    case ControlClass::CheckBox: {
      auto* box = new QCheckBox(text, parent);
      // clicked, unlike toggled, is not raised by setChecked, so a check set by the program sends
      // no command.
      QObject::connect(box, &QCheckBox::clicked, [&host, id] { host.Command(id, BN_CLICKED); });
      return box;
    }
    case ControlClass::RadioButton: {
      auto* radio = new QRadioButton(text, parent);
      // Qt's own exclusion would work across radio buttons with the same parent, but here several
      // runs share one parent.
      radio->setAutoExclusive(false);
      if (radioGroup == nullptr) {
        radioGroup = new QButtonGroup(parent);
        // Programs may clear every button of a group; the user cannot.
        radioGroup->setExclusive(false);
      }
      radioGroup->addButton(radio);
      QButtonGroup* group = radioGroup;
      // Exclusion is done by hand. With A and B in a group, clicking A sets A and clears B;
      // clicking A again would toggle it off in a non-exclusive group, and the loop sets it again.
      // The command goes out last, so the presenter reads the final state.
      QObject::connect(radio, &QRadioButton::clicked, [&host, id, radio, group] {
        for (QAbstractButton* other : group->buttons())
          other->setChecked(other == radio);
        host.Command(id, BN_CLICKED);
      });
      return radio;
    }
    case ControlClass::GroupBox:
      return new QGroupBox(text, parent);
    case ControlClass::Static:
    case ControlClass::Image: {
      auto* label = new QLabel(text, parent);
      // A name from the user's data is shown as written, never read as markup.
      label->setTextFormat(Qt::PlainText);
      // 0x1 is tested first: a style with 0x1 is centred even if 0x2 is set too, 0x2 alone aligns
      // right, and neither bit aligns left.
      label->setAlignment((item.style & 0x1) != 0   ? Qt::AlignHCenter | Qt::AlignTop
                          : (item.style & 0x2) != 0 ? Qt::AlignRight | Qt::AlignTop
                                                    : Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(item.kind == ControlClass::Static);
      return label;
    }
    case ControlClass::TapLabel: {
      auto* label = new TapLabel(host, id, parent);
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      return label;
    }
    case ControlClass::Edit: {
      auto* edit = new QLineEdit(text, parent);
      // textEdited is raised by the user's editing and not by setText, so a text set by the
      // program sends no EN_CHANGE.
      QObject::connect(edit, &QLineEdit::textEdited, [&host, id] { host.Command(id, EN_CHANGE); });
      return edit;
    }
    case ControlClass::ComboBox:
    case ControlClass::DropDownCombo:
    case ControlClass::DropDownList: {
      auto* combo = new ComboBox(host, id, parent);
      // Making the combo box editable creates its edit field, so this must come before the lines
      // that use lineEdit(). A DropDownList has no such field and skips them.
      combo->setEditable(item.kind != ControlClass::DropDownList);
      // Otherwise Return in the edit field would add the typed text to the list as a new entry.
      combo->setInsertPolicy(QComboBox::NoInsert);
      if (combo->lineEdit() != nullptr) {
        combo->lineEdit()->installEventFilter(combo);
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited,
                         [&host, id] { host.Command(id, CBN_EDITCHANGE); });
      }
      // activated stands for a choice by the user, and is raised even when the entry chosen is the
      // one already selected.
      QObject::connect(combo, QOverload<int>::of(&QComboBox::activated),
                       [&host, id] { host.Command(id, CBN_SELCHANGE); });
      return combo;
    }
    case ControlClass::ListView: {
      auto* list = new ListViewWidget(parent);
      // The view does not take ownership of a delegate; being a child of the list is what frees
      // it.
      list->setItemDelegate(new CustomDrawDelegate(host, id, list));
      QObject::connect(list, &QListView::activated, [&host, id](const QModelIndex& row) {
        host.Notify({id, LVN_ITEMACTIVATE, row.row(), 0});
      });
      QObject::connect(list, &QListView::clicked, [&host, id, list](const QModelIndex& row) {
        host.Notify({id, NM_CLICK, row.row(), 0});
        if (list->oneClickActivate()) host.Notify({id, LVN_ITEMACTIVATE, row.row(), 0});
      });
      // This is tied to the selection model the list has now. Setting another model on the list
      // later would give it a new selection model without this connection.
      QObject::connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged,
                       [&host, id](const QModelIndex& current) {
                         // The row is -1 when no row is current any more.
                         if (!host.quiet()) host.Notify({id, LVN_ITEMCHANGED, current.row(), 0});
                       });
      return list;
    }
    case ControlClass::ListBox: {
      auto* list = new QListWidget(parent);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      QObject::connect(list, &QListWidget::currentRowChanged, [&host, id] {
        // currentRowChanged is also raised when the program selects a row or clears the list; only
        // quiet() tells those changes from the user's.
        if (!host.quiet()) host.Command(id, LBN_SELCHANGE);
      });
      return list;
    }
    case ControlClass::Tab: {
      auto* tabs = new QTabBar(parent);
      // QTabBar makes the first tab added the current one and raises this signal, so filling the
      // bar also needs a quiet host if the presenter is not to hear of it.
      QObject::connect(tabs, &QTabBar::currentChanged, [&host, id](int index) {
        if (!host.quiet()) host.Notify({id, TCN_SELCHANGE, index, 0});
      });
      return tabs;
    }
    case ControlClass::Ink: {
      auto* ink = new InkControl(parent);
      ink->SetFramed((item.style & kBorderStyle) != 0);
      return ink;
    }
  }
  // Reached only by a kind outside the cases above; a plain widget spares the callers a check for
  // null.
  return new QWidget(parent);
}

}  // namespace

QWidget* MakeControlWidget(QtDialogHost& host, const DialogItem& item, QWidget* parent,
                           QButtonGroup*& radioGroup) {
  QWidget* widget = MakeWidget(host, item, parent, radioGroup);
  // Without an identifier the presenter could not tell which control an event came from, so such
  // items get no filter. The filter is a child of the widget and is deleted with it.
  if (item.id != kNoControlId) {
    // An editable combo box takes the focus and the keys itself and forwards them to its
    // edit field, so one filter on the control hears them once.
    widget->installEventFilter(new ControlEvents(host, item.id, item.kind, widget));
  }
  return widget;
}

int VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace:
      return VK_BACK;
    // The main Return key and the keypad's Enter are two keys to Qt but one virtual key.
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    default:
      return 0;
  }
}

}  // namespace qv::platform
