/*
 * Turns a message-box request into a QMessageBox and the button pressed in it back into a Win32
 * answer ID. One table, ButtonsOf, is read both when the box is built and when the answer is
 * looked up, so the two agree as long as both get the same type. ShowQtMessageBox builds the box,
 * runs it and reads the answer, in that order; the installed handler takes that path only when a
 * box can be shown, and otherwise answers without one.
 */
#include "common/platform/ui/dialogs/qt_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <cstdio>

#include "common/platform/text.h"
#include "common/platform/ui/qt_text.h"

namespace qv::platform {

namespace {

struct ButtonAnswer {
  QMessageBox::StandardButton button;
  int answer;
};

// The order counts: MB_DEFBUTTON2 and MB_DEFBUTTON3 pick by position in this list. A type with no
// case of its own, such as MB_OK, gets the single OK button.
std::vector<ButtonAnswer> ButtonsOf(std::uint32_t type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT},
              {QMessageBox::Retry, IDRETRY},
              {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
      return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(std::uint32_t type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONASTERISK:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

std::unique_ptr<QMessageBox> MakeQtMessageBox(const MessageBoxRequest& request) {
  auto box = std::make_unique<QMessageBox>();
  box->setWindowTitle(ToQString(request.caption));
  box->setText(ToQString(request.text));
  box->setIcon(IconOf(request.type));
  const std::vector<ButtonAnswer> buttons = ButtonsOf(request.type);
  QMessageBox::StandardButtons all;
  for (const ButtonAnswer& b : buttons)
    all |= b.button;
  box->setStandardButtons(all);
  // MB_YESNO with MB_DEFBUTTON3 gives index 2, past its two buttons, so the default falls back to
  // the first, Yes.
  const std::size_t defaultIndex = (request.type & MB_DEFBUTTON3) != 0   ? 2
                                   : (request.type & MB_DEFBUTTON2) != 0 ? 1
                                                                         : 0;
  box->setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].button);
  // Escape answers as the box's cancel button (rule 1).
  const int cancel = DefaultMessageBoxAnswer(request.type);
  for (const ButtonAnswer& b : buttons) {
    if (b.answer == cancel) box->setEscapeButton(b.button);
  }
  return box;
}

int AnswerOf(const QMessageBox& box, std::uint32_t type) {
  QAbstractButton* clicked = box.clickedButton();
  for (const ButtonAnswer& b : ButtonsOf(type)) {
    // The null test is needed because button() returns null for a button the box lacks, which
    // would equal a null clickedButton().
    if (clicked != nullptr && clicked == box.button(b.button)) return b.answer;
  }
  return DefaultMessageBoxAnswer(type);
}

int ShowQtMessageBox(const MessageBoxRequest& request) {
  const std::unique_ptr<QMessageBox> box = MakeQtMessageBox(request);
  box->exec();
  return AnswerOf(*box, request.type);
}

void InstallQtMessageBoxHandler() {
  SetMessageBoxHandler([](const MessageBoxRequest& request) {
    // Decided at each request, not at installation, so the handler can be installed before the
    // application exists. The instance is tested first because the thread test dereferences it.
    const bool visible = QApplication::instance() != nullptr &&
                         QThread::currentThread() == QApplication::instance()->thread() &&
                         QGuiApplication::platformName() != QLatin1String("offscreen");
    if (!visible) {
      std::fprintf(stderr, "%s: %s\n", ToUtf8(request.caption).c_str(),
                   ToUtf8(request.text).c_str());
      return DefaultMessageBoxAnswer(request.type);
    }
    return ShowQtMessageBox(request);
  });
}

}  // namespace qv::platform
