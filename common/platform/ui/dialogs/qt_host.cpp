/*
 * Runs a dialog built from a template in a Qt window and stands between its widgets and the
 * presenter. The constructor derives the pixel sizes from the font and builds the controls;
 * RunModal or Show then calls the presenter's OnInitDialog before the window is placed and shown.
 * Widget events arrive through methods such as Command, Notify, KeyDown and FocusChanged, and
 * these four drop them when there is no presenter or the dialog has ended. In the other direction
 * the presenter reaches controls by identifier through controls_. EndDialog only marks the end and
 * leaves the closing to the event loop, so a running presenter call can finish first.
 */
#include "common/platform/ui/dialogs/qt_host.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "common/platform/message_box.h"
#include "common/platform/ui/dialogs/qt_controls.h"
#include "common/platform/ui/gdi/bitmap.h"
#include "common/platform/ui/gdi/fonts.h"
#include "common/platform/ui/gdi/screen.h"
#include "common/platform/ui/ink/ink_control.h"
#include "common/platform/ui/qt_text.h"

namespace qv::platform {

namespace {

// Qt shows "&&" as "&" and underlines the letter after a single "&", as the suite's texts
// expect.
QString MenuText(std::u16string_view text) {
  return ToQString(text);
}

// The window: Escape and the close button go to the host (rule 3).
class HostDialog : public QDialog {
 public:
  HostDialog(QtDialogHost& host, QWidget* owner) : QDialog(owner), host_(host) {}

  // QDialog would hide itself here. Overriding reject turns Escape into a command, and the dialog
  // stays open unless the presenter ends it.
  void reject() override { host_.EscapePressed(); }

  // The client area's resizes reach the host as WM_SIZE.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The host installs this filter on the client area only, so resizes of the dialog itself are
    // not reported here.
    if (event->type() == QEvent::Resize) host_.ClientResized();
    return QDialog::eventFilter(watched, event);
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && isMinimized()) host_.Minimized();
    // A dialog embedded as a child is not a window, and activation of the window around it is not
    // passed on.
    if (event->type() == QEvent::ActivationChange && isWindow()) {
      host_.ActivationChanged(isActiveWindow());
    }
    QDialog::changeEvent(event);
  }

  void closeEvent(QCloseEvent* event) override {
    // Before the end the close is refused and becomes a request to the presenter; once EndDialog
    // has run it is let through.
    if (host_.ended()) {
      event->accept();
      return;
    }
    event->ignore();
    host_.CloseRequested();
  }

 private:
  QtDialogHost& host_;
};

// The horizontal unit is the average width of the 52 letters, rounded to the nearest pixel: a
// total of 312 gives 312 / 26 = 12 and (12 + 1) / 2 = 6, a total of 338 gives 13 and then 7.
DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(width / 26 + 1) / 2, metrics.height()};
}

QRect ToQRect(const Rect& r) {
  return QRect(r.left, r.top, r.width(), r.height());
}

// A drop-down's template height includes its list; closed, it is as high as its field.
QRect PlaceOf(ControlClass kind, const QWidget& widget, const QRect& r) {
  if (kind != ControlClass::DropDownCombo && kind != ControlClass::DropDownList) return r;
  // With a field 22 pixels high, a template height of 100 becomes 22, while a height of 12 is
  // kept.
  return QRect(r.left(), r.top(), r.width(), std::min(r.height(), widget.sizeHint().height()));
}

Rect FromQRect(const QRect& r) {
  // right() and bottom() of a QRect are one less than the edges wanted here, hence the sums.
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

// The order of the steps matters: the font gives the base units, these give the client size, and
// BuildControls needs both the base units and client_.
QtDialogHost::QtDialogHost(const DialogTemplate& dialogTemplate, std::u16string_view windowClass,
                           QWidget* owner, HostPlacement placement)
    : dialog_(std::make_unique<HostDialog>(*this, owner)),
      child_(placement == HostPlacement::kChild) {
  // Drops the window flag that a QDialog has from the start, so that it is embedded in its owner.
  if (child_) dialog_->setWindowFlags(Qt::Widget);
  font_ =
      FontForFace(dialogTemplate.fontFace, PointsToPixels(dialogTemplate.pointSize, ScreenDpiY()));
  base_ = BaseUnitsOf(font_);
  clientSize_ = DialogUnitsToPixels(dialogTemplate.units, base_);

  dialog_->setFont(font_);
  dialog_->setWindowTitle(ToQString(dialogTemplate.title));
  auto* layout = new QVBoxLayout(dialog_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  strip_ = new QWidget(dialog_.get());
  auto* stripLayout = new QHBoxLayout(strip_);
  stripLayout->setContentsMargins(4, 2, 4, 2);
  title_ = new QLabel(ToQString(dialogTemplate.title), strip_);
  QFont bold = font_;
  bold.setBold(true);
  title_->setFont(bold);
  done_ = new QPushButton(QStringLiteral("ok"), strip_);
  // Buttons in a QDialog are auto-default, and Return in another control could otherwise press
  // this one.
  done_->setAutoDefault(false);
  // As narrow as its word, so that the title beside it keeps the strip's width.
  const QFontMetrics doneMetrics(done_->font());
  done_->setFixedWidth(doneMetrics.horizontalAdvance(done_->text()) +
                       4 * doneMetrics.averageCharWidth());
  done_->hide();
  QObject::connect(done_, &QPushButton::clicked, [this] { Command(IDOK, BN_CLICKED); });
  stripLayout->addWidget(title_, 1);
  stripLayout->addWidget(done_);
  layout->addWidget(strip_);

  client_ = new QWidget(dialog_.get());
  // A child's client area follows whatever size the dialog is given. In a window of its own the
  // client area is fixed to the template's size, and the strip adds to the window's height.
  if (child_) {
    strip_->hide();
    dialog_->resize(clientSize_.cx, clientSize_.cy);
  } else {
    client_->setFixedSize(clientSize_.cx, clientSize_.cy);
  }
  layout->addWidget(client_, 1);
  BuildControls(dialogTemplate);
  client_->installEventFilter(dialog_.get());

  windowHost_ = CreateTopLevelWindow(windowClass, dialogTemplate.title, GetCurrentThreadId());
}

QtDialogHost::~QtDialogHost() {
  // The widgets may still paint or lose the focus while they are taken down; the
  // presenter, which may already be gone, hears none of it.
  presenter_ = nullptr;
  ended_ = true;
  // Deleting the widgets in the destructor's body, and not along with the members, keeps the
  // fields they call into alive until they are gone.
  dialog_.reset();
}

void QtDialogHost::BuildControls(const DialogTemplate& dialogTemplate) {
  // Shared by all passes of the loop, so radio buttons that follow each other in the template join
  // one group.
  QButtonGroup* radioGroup = nullptr;
  std::vector<QWidget*> groupBoxes;
  for (const DialogItem& item : dialogTemplate.items) {
    QWidget* widget = MakeControlWidget(*this, item, client_, radioGroup);
    const QRect place = ToQRect(DialogUnitsToPixels(item.units, base_));
    widget->setGeometry(PlaceOf(item.kind, *widget, place));
    // PlaceWindow widens a full-screen window to this edge. Items without an identifier count as
    // well, so this comes before they are skipped.
    controlsRight_ = std::max(controlsRight_, place.left() + place.width());
    if (item.kind == ControlClass::GroupBox) groupBoxes.push_back(widget);
    if (item.id == kNoControlId) continue;
    auto control = std::make_unique<Control>();
    control->kind = item.kind;
    control->widget = widget;
    // If an identifier occurs twice, the later item is the one found from then on; the earlier
    // widget stays in the client area.
    controls_[item.id] = std::move(control);
  }
  // Group boxes frame the controls drawn over them.
  for (QWidget* box : groupBoxes)
    box->lower();
}

QtDialogHost::Control* QtDialogHost::Find(int id) const {
  const auto it = controls_.find(id);
  return it != controls_.end() ? it->second.get() : nullptr;
}

// Null for an unknown identifier, which the methods on controls below treat as nothing to do.
QWidget* QtDialogHost::control(int id) const {
  const Control* found = Find(id);
  return found != nullptr ? found->widget : nullptr;
}

// ---- Running ----

int QtDialogHost::RunModal() {
  if (presenter_ != nullptr) presenter_->OnInitDialog();
  // The presenter may already have ended the dialog in OnInitDialog; the window is then not shown
  // at all.
  if (ended_) return result_;
  PlaceWindow();
  // Returns once the done() posted by EndDialog has run. The value handed back is result_, which
  // EndDialog has set.
  dialog_->exec();
  return result_;
}

void QtDialogHost::Show() {
  if (presenter_ != nullptr) presenter_->OnInitDialog();
  PlaceWindow();
  dialog_->show();
}

void QtDialogHost::PlaceWindow() {
  // InitDialog sets this flag, so the presenter has to ask for full screen by the end of
  // OnInitDialog.
  if (fullScreen_) {
    // The handheld's screen. A window of its own grows wider where its controls reach
    // past the screen in this font, so that none is cut off at the right; a child is laid
    // out by the window it sits in.
    QSize screen = HandheldScreenSize();
    // On a screen 240 wide with a control reaching to 260, the window becomes 260 wide.
    if (!child_) screen.setWidth(std::max(screen.width(), controlsRight_));
    dialog_->setFixedSize(screen);
    // Lifts the fixed size given in the constructor, so that the layout can stretch the client
    // area to the new window. The presenter hears of the change through ClientResized.
    client_->setMinimumSize(0, 0);
    client_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

bool QtDialogHost::Deliver(Message& message) {
  return presenter_ != nullptr && presenter_->OnMessage(message);
}

// ---- From the widgets ----

void QtDialogHost::Command(int id, int code) {
  if (presenter_ != nullptr && !ended_) presenter_->OnCommand(id, code);
}

bool QtDialogHost::Notify(const Notification& notification) {
  return presenter_ != nullptr && !ended_ && presenter_->OnNotify(notification);
}

// ended_ is not checked: after EndDialog the window stays up until the posted close runs, and its
// controls still have to be painted.
std::uint32_t QtDialogHost::CustomDrawn(CustomDraw& draw) {
  return presenter_ != nullptr ? presenter_->OnCustomDraw(draw) : CDRF_DODEFAULT;
}

bool QtDialogHost::KeyDown(int id, int virtualKey) {
  return presenter_ != nullptr && !ended_ && presenter_->OnKeyDown(id, virtualKey);
}

// Reports a change up to twice: as OnFocus for the control, then for combo boxes, edit fields and
// list views with the focus code of their class.
void QtDialogHost::FocusChanged(int id, bool gained) {
  if (presenter_ == nullptr || ended_) return;
  presenter_->OnFocus(id, gained);
  // Looked up only after OnFocus, because the presenter may have destroyed the control in that
  // call.
  const Control* found = Find(id);
  if (found == nullptr) return;
  switch (found->kind) {
    case ControlClass::ComboBox:
    case ControlClass::DropDownCombo:
    case ControlClass::DropDownList:
      presenter_->OnCommand(id, gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
      break;
    case ControlClass::Edit:
      presenter_->OnCommand(id, gained ? EN_SETFOCUS : EN_KILLFOCUS);
      break;
    case ControlClass::ListView:
      presenter_->OnNotify({id, gained ? NM_SETFOCUS : NM_KILLFOCUS, -1, 0});
      break;
    default:
      break;
  }
}

// The presenter takes the close over by returning true from OnClose, and the dialog then stays
// open until EndDialog is called. Otherwise, or without a presenter, it ends with IDCANCEL.
void QtDialogHost::CloseRequested() {
  const bool handled = presenter_ != nullptr && presenter_->OnClose();
  if (!handled) EndDialog(IDCANCEL);
}

void QtDialogHost::EscapePressed() {
  Command(IDCANCEL, BN_CLICKED);
}

void QtDialogHost::StylusUp(int id) {
  if (presenter_ != nullptr && !ended_) presenter_->OnStylusUp(id);
}

void QtDialogHost::ClientResized() {
  const Size size{client_->width(), client_->height()};
  // Compared with the last size known, at first the template's, so a resize event that changes
  // nothing does not reach the presenter.
  if (size.cx == clientSize_.cx && size.cy == clientSize_.cy) return;
  clientSize_ = size;
  if (presenter_ != nullptr && !ended_) presenter_->OnSize(size);
}

void QtDialogHost::Minimized() {
  if (presenter_ != nullptr && !ended_) presenter_->OnMinimize();
}

void QtDialogHost::ActivationChanged(bool active) {
  if (presenter_ != nullptr && !ended_) presenter_->OnActivate(active);
}

// ---- The window ----

HWnd QtDialogHost::Window() const {
  return windowHost_.Valid() ? windowHost_.window() : kNoWindow;
}

void QtDialogHost::InitDialog(std::uint32_t flags) {
  done_->setVisible((flags & SHIDIF_DONEBUTTON) != 0);
  // Only remembered here. PlaceWindow applies it, so a call after the window has been placed
  // changes nothing but the ok button.
  fullScreen_ = (flags & SHIDIF_SIZEDLGFULLSCREEN) != 0;
}

void QtDialogHost::SetWindowText(std::u16string_view text) {
  dialog_->setWindowTitle(ToQString(text));
  title_->setText(ToQString(text));
}

// Changes the strip alone: GetWindowText goes on returning the title given to SetWindowText or by
// the template.
void QtDialogHost::SetNavBarText(std::u16string_view text) {
  title_->setText(ToQString(text));
}

std::u16string QtDialogHost::GetWindowText() const {
  return FromQString(dialog_->windowTitle());
}

Size QtDialogHost::ClientSize() const {
  return {client_->width(), client_->height()};
}

// Only the first call counts; a later result is dropped. The posted close has the dialog as its
// context, so it is discarded if the host is destroyed before it runs.
void QtDialogHost::EndDialog(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  for (auto& [id, timer] : timers_)
    timer->stop();
  // The dialog closes once the presenter's call has returned to the host.
  QTimer::singleShot(0, dialog_.get(), [dialog = dialog_.get(), result] { dialog->done(result); });
}

void QtDialogHost::SetTimer(int timerId, int milliseconds) {
  // A new entry starts as null and is filled below. A repeated call finds the same timer and
  // restarts it with the new interval, and since the connection is made only once, OnTimer is not
  // called twice for one timeout.
  QTimer*& timer = timers_[timerId];
  if (timer == nullptr) {
    timer = new QTimer(dialog_.get());
    QObject::connect(timer, &QTimer::timeout, [this, timerId] {
      if (presenter_ != nullptr && !ended_) presenter_->OnTimer(timerId);
    });
  }
  // The timer repeats until KillTimer or EndDialog stops it.
  timer->start(milliseconds);
}

void QtDialogHost::KillTimer(int timerId) {
  const auto it = timers_.find(timerId);
  // The stopped timer stays in the map for the next SetTimer with this identifier.
  if (it != timers_.end()) it->second->stop();
}

// ---- Menu bar ----

bool QtDialogHost::CreateMenuBar(std::uint32_t flags, const Menu& menu) {
  // Checked before the old bar is taken down, so a refused call leaves that bar in place. With
  // SHCMBF_EMPTYBAR the menu passed in is not used.
  if ((flags & SHCMBF_EMPTYBAR) == 0 && !menu.Valid()) return false;
  DestroyMenuBar();
  barMenu_ = (flags & SHCMBF_EMPTYBAR) != 0 ? Menu::CreatePopupMenu() : menu;
  bar_ = new QMenuBar(dialog_.get());
  // Keeps the bar in the dialog's layout on platforms that would move it to a system-wide menu
  // bar.
  bar_->setNativeMenuBar(false);
  // The lambda receives itself as `self` because it cannot name itself while it is being defined.
  // `target` is the menu bar at the top level and a QMenu for each popup below it.
  auto fill = [this](auto& self, auto* target, const Menu& source) -> void {
    for (const MenuItem& item : source.Items()) {
      if (item.separator()) {
        target->addSeparator();
      } else if ((item.flags & MF_POPUP) != 0) {
        QMenu* popup = target->addMenu(MenuText(item.text));
        popup->setEnabled(item.enabled());
        self(self, popup, item.popup);
      } else {
        QAction* action = target->addAction(MenuText(item.text));
        action->setEnabled(item.enabled());
        action->setCheckable(item.checked());
        action->setChecked(item.checked());
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, [this, command] { Command(command, 0); });
        // If a command occurs twice in the menu, the action added last is the one that later calls
        // change.
        barActions_[command] = action;
      }
    }
  };
  fill(fill, bar_, *barMenu_);
  // Appended to the vertical layout, so the bar sits below the client area.
  dialog_->layout()->addWidget(bar_);
  return true;
}

void QtDialogHost::DestroyMenuBar() {
  if (bar_ == nullptr) return;
  // These pointers die with the bar, so they are dropped together with it. The bar itself is
  // deleted later because one of its own actions may be running this call.
  barActions_.clear();
  bar_->hide();
  bar_->deleteLater();
  bar_ = nullptr;
  barMenu_.reset();
}

int QtDialogHost::EnableMenuItem(int command, std::uint32_t flags) {
  if (!barMenu_) return -1;
  // The lookup is by command whatever the caller's flags say, since barActions_ knows no
  // positions. The stored menu and the visible action are changed together, and -1 means that the
  // command was not found.
  const int previous = barMenu_->EnableItem(command, (flags & ~MF_BYPOSITION) | MF_BYCOMMAND);
  const auto it = barActions_.find(command);
  if (previous != -1 && it != barActions_.end()) {
    it->second->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
  }
  return previous;
}

void QtDialogHost::EnableMenuBar(bool enable) {
  if (bar_ != nullptr) bar_->setEnabled(enable);
}

bool QtDialogHost::SetMenuBarButton(int command, const MenuBarButton& button) {
  const auto it = barActions_.find(command);
  // Only an unknown command gives false; a known one without a valid image gives true and keeps
  // its icon.
  if (it == barActions_.end()) return false;
  // The bar lays its buttons out by their content: a width asked for is not kept.
  if (button.image != nullptr && button.image->Valid()) {
    it->second->setIcon(QIcon(QPixmap::fromImage(button.image->image)));
  }
  return true;
}

// ---- Any control ----

bool QtDialogHost::CreateControl(const DialogItem& item, const Rect& pixels) {
  // A control without an identifier could not be reached or destroyed later, and an identifier in
  // use is refused instead of replaced.
  if (item.id == kNoControlId || Find(item.id) != nullptr) return false;
  // Starts as null on each call, so a radio button made here gets a group of its own and does not
  // join a run of the template.
  QButtonGroup* radioGroup = nullptr;
  QWidget* widget = MakeControlWidget(*this, item, client_, radioGroup);
  widget->setGeometry(PlaceOf(item.kind, *widget, ToQRect(pixels)));
  // A widget added to a parent that is already visible stays hidden until it is shown.
  widget->show();
  auto control = std::make_unique<Control>();
  control->kind = item.kind;
  control->widget = widget;
  controls_[item.id] = std::move(control);
  return true;
}

void QtDialogHost::DestroyControl(int id) {
  const auto it = controls_.find(id);
  if (it == controls_.end()) return;
  // The control may be the sender of what is running now: it goes once control returns
  // to the event loop.
  it->second->widget->hide();
  it->second->widget->deleteLater();
  // Erased at once, so CreateControl may use the identifier again before the old widget is gone.
  controls_.erase(it);
}

bool QtDialogHost::HasControl(int id) const {
  return Find(id) != nullptr;
}

void QtDialogHost::ShowControl(int id, bool show) {
  if (QWidget* widget = control(id)) widget->setVisible(show);
}

bool QtDialogHost::IsControlVisible(int id) const {
  const QWidget* widget = control(id);
  // isHidden asks for the control's own state: one that is not hidden itself counts as visible
  // even while the whole dialog is not shown.
  return widget != nullptr && !widget->isHidden();
}

void QtDialogHost::EnableControl(int id, bool enable) {
  if (QWidget* widget = control(id)) widget->setEnabled(enable);
}

bool QtDialogHost::IsControlEnabled(int id) const {
  const QWidget* widget = control(id);
  return widget != nullptr && widget->isEnabled();
}

void QtDialogHost::MoveControl(int id, const Rect& pixels) {
  if (const Control* found = Find(id)) {
    found->widget->setGeometry(PlaceOf(found->kind, *found->widget, ToQRect(pixels)));
  }
}

Rect QtDialogHost::ControlRect(int id) const {
  const QWidget* widget = control(id);
  return widget != nullptr ? FromQRect(widget->geometry()) : Rect{};
}

void QtDialogHost::SetText(int id, std::u16string_view text) {
  QWidget* widget = control(id);
  if (widget == nullptr) return;
  // Keeps the widget's change signals silent, so a text set by the program does not look like the
  // user's edit.
  const QSignalBlocker block(widget);
  const QString value = ToQString(text);
  // Controls that match none of these casts, such as list views and tab bars, are left as they
  // are.
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(value);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(value);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // A drop-down list shows its selected entry and has no field for free text.
    if (combo->isEditable()) combo->setEditText(value);
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(value);
  }
}

std::u16string QtDialogHost::GetText(int id) const {
  const QWidget* widget = control(id);
  // qobject_cast gives null for null, so an unknown identifier passes through the tests and ends
  // at the empty string.
  if (auto* button = qobject_cast<const QAbstractButton*>(widget))
    return FromQString(button->text());
  if (auto* label = qobject_cast<const QLabel*>(widget)) return FromQString(label->text());
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return FromQString(edit->text());
  if (auto* combo = qobject_cast<const QComboBox*>(widget))
    return FromQString(combo->currentText());
  if (auto* box = qobject_cast<const QGroupBox*>(widget)) return FromQString(box->title());
  return {};
}

void QtDialogHost::SetFocus(int id) {
  if (QWidget* widget = control(id)) widget->setFocus(Qt::OtherFocusReason);
}

int QtDialogHost::GetFocus() const {
  const QWidget* focus = dialog_->focusWidget();
  for (const auto& [id, found] : controls_) {
    // The focus may sit on a widget inside the control, so a control that contains it counts too.
    if (found->widget == focus || (focus != nullptr && found->widget->isAncestorOf(focus)))
      return id;
  }
  return kNoControlId;
}

void QtDialogHost::Invalidate(int id) {
  QWidget* widget = control(id);
  if (widget == nullptr) return;
  if (auto* list = qobject_cast<QAbstractItemView*>(widget)) {
    // Item views paint their rows on the viewport, and updating the view itself would not redraw
    // them.
    list->viewport()->update();
  } else {
    widget->update();
  }
}

void QtDialogHost::SetImage(int id, std::shared_ptr<const Bitmap> bitmap) {
  QWidget* widget = control(id);
  // A null bitmap gives a null pixmap, which removes the image shown before.
  const QPixmap pixmap = bitmap != nullptr ? QPixmap::fromImage(bitmap->image) : QPixmap();
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    // A QLabel shows either text or a pixmap, so the label's text gives way to the image.
    label->setPixmap(pixmap);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setIcon(QIcon(pixmap));
    // Without this a larger image would be shrunk to the style's icon size.
    button->setIconSize(pixmap.size());
  }
}

ControlReply QtDialogHost::SendControlMessage(int id, const ControlMessage& message) {
  ControlReply reply;
  const Control* found = Find(id);
  // Ink controls alone take such messages; others get the default reply. The check on the kind is
  // also what makes the cast below valid.
  if (found == nullptr || found->kind != ControlClass::Ink) return reply;
  reply.result = static_cast<InkControl*>(found->widget)
                     ->HandleMessage(message.message, message.wParam, message.lParam, message.bytes,
                                     &reply.bytes, id);
  return reply;
}

// ---- Buttons ----

void QtDialogHost::CheckDlgButton(int id, bool checked) {
  const Control* found = Find(id);
  if (found == nullptr ||
      (found->kind != ControlClass::CheckBox && found->kind != ControlClass::RadioButton)) {
    return;
  }
  const QSignalBlocker block(found->widget);
  // Changes this button only. The groups are not exclusive, so checking a radio button leaves the
  // others of its run as they are, and the caller has to clear them.
  static_cast<QAbstractButton*>(found->widget)->setChecked(checked);
}

bool QtDialogHost::IsDlgButtonChecked(int id) const {
  const Control* found = Find(id);
  // An unknown identifier or another kind of control counts as not checked, and the test must come
  // before the cast.
  if (found == nullptr ||
      (found->kind != ControlClass::CheckBox && found->kind != ControlClass::RadioButton)) {
    return false;
  }
  return static_cast<QAbstractButton*>(found->widget)->isChecked();
}

}  // namespace qv::platform
