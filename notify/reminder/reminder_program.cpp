/*
 * Runs the reminder dialog in a Qt window and carries out what it asks of its surroundings. Open
 * builds the host and the dialog and registers the window; Run shows it and waits. Messages posted
 * to the window return through the application's handler to the host, which passes them to the
 * dialog.
 */
#include "notify/reminder/reminder_program.h"

#include <QDialog>

#include <optional>
#include <utility>

#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/windows/atoms.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "launcher/main_app.h"
#include "resources/notify/notify_resources.h"

namespace qv::notify {

using namespace qv::platform;

// The handler is set before a window exists, so it drops messages until Open has made the host.
ReminderProgram::ReminderProgram(Application& app, std::u16string notePath)
    : app_(app),
      notePath_(std::move(notePath)),
      changeMessage_(RegisterWindowMessage(launcher::kAlarmNoteInfoChangeMessage)) {
  app_.SetMessageHandler([this](Message& message) {
    if (host_ != nullptr) host_->Deliver(message);
  });
}

ReminderProgram::~ReminderProgram() {
  // The handler captures this object, so it goes first; the window is unregistered while the host
  // can still name it.
  app_.SetMessageHandler({});
  if (host_ != nullptr) app_.UnregisterWindow(host_->Window());
  host_.reset();
  dialog_.reset();
  ClosePlayer(player_);
}

bool ReminderProgram::Open() {
  const std::optional<DialogTemplate> dialogTemplate =
      ParseDialogTemplate(NotifyDialogText(kReminderDialogTemplate));
  if (!dialogTemplate) return false;
  host_ = std::make_unique<QtDialogHost>(*dialogTemplate, kReminderWindowClass);
  // Set before the window is shown, because Qt hides a visible window when its flags change.
  host_->window()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dialog_ = std::make_unique<ReminderDialog>(*host_, *this, ReadReminderSettings(), notePath_);
  host_->Attach(*dialog_);
  app_.RegisterWindow(host_->Window(), host_->window());
  return true;
}

void ReminderProgram::Show() {
  if (host_ != nullptr || Open()) host_->Show();
}

int ReminderProgram::Run() {
  if (host_ == nullptr && !Open()) return 0;
  host_->RunModal();
  // The window has closed: take what is still queued, then leave.
  PostQuitMessage(0);
  app_.Run();
  return 0;
}

void ReminderProgram::StartSound(std::u16string_view soundPath, std::uint16_t repeatCount) {
  StartReminderSound(player_, soundPath, repeatCount);
}

void ReminderProgram::PauseSound() {
  PausePlayer(player_);
}

void ReminderProgram::TellMainApplication() {
  const HWnd mainApp = FindWindow(launcher::kMainAppWindowClass, std::nullopt);
  // Posting does not wait for the main application, so a busy one cannot hold up the closing of
  // the reminder.
  if (mainApp != kNoWindow && changeMessage_ != 0) PostMessage(mainApp, changeMessage_, 0, 0);
}

void ReminderProgram::BringToFront() {
  if (host_ == nullptr) return;
  host_->window()->activateWindow();
  SetForegroundWindow(host_->Window());
}

void ReminderProgram::ShowInputPanel(bool /*up*/) {
  // The desktop has no input panel: the keyboard is always there.
}

// Queued rather than called directly, so the dialog finishes its current work before the message
// reaches it.
void ReminderProgram::PostToWindow(std::uint32_t message) {
  if (host_ != nullptr) PostMessage(host_->Window(), message, 0, 0);
}

}  // namespace qv::notify
