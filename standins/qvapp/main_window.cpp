/*
 * Turns command lines and window messages into recorded lines, started programs and window
 * changes. Open makes the entry in the window table, hooks up the message handler and carries out
 * the first command. Later commands reach OnMessage as hand-overs and go through the same
 * CarryOut. These steps report through Record, so its lines tell in order what happened. WM_CLOSE
 * and the window's own close event both end in Shut, which acts only once.
 */
#include "standins/qvapp/main_window.h"

#include <QCloseEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QShortcut>
#include <QString>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/files/journal.h"
#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/process/process.h"
#include "common/platform/text.h"
#include "common/platform/ui/app/application.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/ui/gdi/screen.h"
#include "common/platform/windows/atoms.h"
#include "launcher/main_app.h"
#include "standins/qvapp/commands.h"
#include "standins/qvapp/hand_over.h"

namespace qv::qvapp {

using namespace qv::platform;

namespace {

std::u16string Numbers(const Message& message) {
  return u" (" + ToUtf16(std::to_string(message.wParam)) + u", " +
         ToUtf16(std::to_string(message.lParam)) + u")";
}

// Starts a program the suite's way, its standard input and output on /dev/null: the
// programs qvapp starts write nothing worth reading, and must not hold this program's
// output open after it ends. False, with the last error set, when it cannot be started.
bool StartQuietly(std::u16string_view program, std::u16string_view commandLine) {
  // O_CLOEXEC keeps this extra descriptor from staying open in a program that is started; the
  // child is given it through the startup information instead.
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const StartupInfo startup{devNull, devNull, -1};
  const bool started = CreateProcess(program, commandLine, nullptr, &startup);
  // The descriptor is closed here whether or not the start worked; a failed open left -1, which
  // must not be closed.
  if (devNull >= 0) ::close(devNull);
  return started;
}

}  // namespace

MainWindow::MainWindow(Application& app, const settings::Settings& settings)
    : app_(app), settings_(settings), list_(new QListWidget(this)) {
  setWindowTitle(QString::fromStdU16String(kMainAppTitle));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // A log to read on a narrow screen: long lines wrap instead of scrolling sideways, and
  // alternate rows tell one entry from the next.
  list_->setWordWrap(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setAlternatingRowColors(true);
  list_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(list_);
  resize(HandheldScreenSize());
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  // close() leads to closeEvent, so Ctrl+Q ends the program by the same path as the window
  // manager's close.
  QObject::connect(quit, &QShortcut::activated, this, [this] { close(); });
  // Both numbers are looked up once by name. A 0 means there is none, and OnMessage tests for
  // that.
  alarmNoteInfoChange_ = RegisterWindowMessage(launcher::kAlarmNoteInfoChangeMessage);
  contactPhotoChange_ = RegisterWindowMessage(launcher::kContactPhotoChangeMessage);
}

bool MainWindow::Open(std::u16string_view commandLine) {
  // Comes first because the steps below need the window number that host_ holds.
  host_ = CreateTopLevelWindow(launcher::kMainAppWindowClass, kMainAppTitle, app_.UiThread());
  if (!host_) {
    std::fprintf(stderr, "qvapp: no window: %s\n", LastErrorText().c_str());
    return false;
  }
  app_.RegisterWindow(host_.window(), this);
  app_.SetMessageHandler([this](Message& message) { OnMessage(message); });
  Record(u"started: " + std::u16string(commandLine));
  // Passes false because the window is not on screen yet; the result decides below whether show()
  // may activate it. The attribute has to be set before show() to have an effect.
  const bool activate = CarryOut(commandLine, false);
  setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  show();
  if (activate) {
    raise();
    activateWindow();
  }
  // Written last, when the window is shown: QvAppChild::Start reads up to this line and takes the
  // window number from it.
  Record(u"ready: window " + ToUtf16(std::to_string(ToUint(host_.window()))));
  return true;
}

void MainWindow::Record(std::u16string_view line) {
  std::string text = ToUtf8(line);
  // Replacing single bytes cannot damage a UTF-8 character, since the bytes of multi-byte
  // characters are all 0x80 or above. Only standard output gets this changed text; the list and
  // the journal get the line as it came.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Standard output on a pipe is buffered in blocks, so without the flush a reading process would
  // wait for lines already recorded.
  std::fflush(stdout);
  list_->insertItem(0, QString::fromStdU16String(std::u16string(line)));
  files::JournalText(settings_, line);
}

// Returns whether the window should come to the front. For example, "ContactPhoto 42 NoActivate"
// starts the picker with "[42]", records that it stays behind and returns false. Programs are
// started before that decision, so their lines come first.
bool MainWindow::CarryOut(std::u16string_view commandLine, bool raise) {
  const CommandPlan plan = PlanCommand(commandLine);
  if (plan.reminderCommandLine) StartReminder(*plan.reminderCommandLine);
  if (plan.photoPickerCommandLine) StartPhotoPicker(*plan.photoPickerCommandLine);
  if (plan.photoPickerWithoutContact) Record(u"photo picker not started: no contact ID");
  if (!plan.activate) {
    Record(u"stays behind: NoActivate");
    return false;
  }
  Record(u"to the front");
  // Only a hand-over needs this call; at the first start Open raises the window itself after
  // showing it.
  if (raise) SetForegroundWindow(host_.window());
  return true;
}

void MainWindow::StartReminder(const std::u16string& commandLine) {
  // The path begins after the command word and one separator. substr throws when its start lies
  // past the end, so min limits it to the length, and a command without a path gives an empty one.
  const std::u16string path =
      commandLine.substr(std::min(commandLine.size(), launcher::kViewAlarmNoteCommand.size() + 1));
  if (!FileExists(path)) {
    Record(u"reminder not started: no note file " + path);
    return;
  }
  if (StartQuietly(launcher::kReminderProgram, commandLine)) {
    Record(u"started the reminder: " + commandLine);
  } else {
    Record(u"reminder not started: " + ToUtf16(LastErrorText()));
  }
}

void MainWindow::StartPhotoPicker(const std::u16string& commandLine) {
  if (StartQuietly(launcher::kPhotoPickerProgram, commandLine)) {
    Record(u"started the photo picker: " + commandLine);
  } else {
    Record(u"photo picker not started: " + ToUtf16(LastErrorText()));
  }
}

// The two registered numbers are compared only when they are not 0, so a failed registration
// cannot claim message 0. Whatever matches no branch is still recorded, with its number.
void MainWindow::OnMessage(Message& message) {
  if (message.message == kHandOverMessage) {
    const std::optional<std::u16string> text = TakeHandOver(message.wParam, message.lParam);
    if (!text) {
      Record(u"hand-over dropped: unreadable" + Numbers(message));
      return;
    }
    Record(u"handed over: " + *text);
    // The sender has its own process, so the running copy must bring itself forward here, unless
    // the command says NoActivate.
    CarryOut(*text, true);
  } else if (message.message == WM_CLOSE) {
    Shut(u"WM_CLOSE: closing");
  } else if (alarmNoteInfoChange_ != 0 && message.message == alarmNoteInfoChange_) {
    Record(u"received " + std::u16string(launcher::kAlarmNoteInfoChangeMessage) + Numbers(message));
  } else if (contactPhotoChange_ != 0 && message.message == contactPhotoChange_) {
    Record(u"received " + std::u16string(launcher::kContactPhotoChangeMessage) + Numbers(message));
  } else {
    Record(u"received message " + ToUtf16(std::to_string(message.message)) + Numbers(message));
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  Shut(u"closed by the user");
  event->accept();
}

void MainWindow::Shut(std::u16string_view why) {
  if (shut_) return;
  // Set before anything else, so a close that arrives during or after the steps below returns at
  // once, and one reason is recorded and one quit posted.
  shut_ = true;
  Record(why);
  // Out of the table first: from now on nobody finds or reaches this copy.
  app_.UnregisterWindow(host_.window());
  // Must follow the removal from the table, which still asks host_ for the window number.
  host_.Destroy();
  hide();
  PostQuitMessage(0);
}

}  // namespace qv::qvapp
