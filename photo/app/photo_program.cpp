/*
 * Connects the main window's presenter and the dialog's presenter to real windows and to the
 * application's message loop. The main window comes first, through Open; OpenDialog later builds
 * the host and dialog, so methods that can run before then test for null. Requests between the two
 * windows travel as posted messages and come back through Route.
 */
#include "photo/app/photo_program.h"

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QPixmap>

#include <cstdio>
#include <optional>
#include <span>

#include "common/platform/errors.h"
#include "common/platform/message_box.h"
#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/windows/atoms.h"
#include "common/platform/windows/window_table.h"
#include "launcher/main_app.h"
#include "photo/display/picture_display.h"
#include "resources/photo/photo_resources.h"
#include "resources/photo/photo_strings.h"

namespace qv::photo {

using namespace qv::platform;

namespace {

// Icon 101 with its green ground clear.
QIcon ProgramIcon() {
  const std::span<const std::uint8_t> file = PhotoBitmapFile(kPhotoIcon);
  // ARGB32 gives the image the alpha channel that the clear pixels need.
  QImage image = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP")
                     .convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == qRgb(0, 255, 0)) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  }
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

PhotoProgram::PhotoProgram(Application& app, std::uint32_t contactId, PickerTexts texts)
    : app_(app),
      contactId_(contactId),
      texts_(texts),
      changeMessage_(RegisterWindowMessage(launcher::kContactPhotoChangeMessage)),
      mainPresenter_(*this) {
  app_.SetMessageHandler([this](Message& message) { Route(message); });
}

PhotoProgram::~PhotoProgram() {
  // Cleared first, since the handler captures `this` and would route messages into parts being
  // taken down.
  app_.SetMessageHandler({});
  if (host_ != nullptr) app_.UnregisterWindow(mainWindow_.window());
  // The shortcut is a child of the host's window, which would delete it too, so it goes first.
  // host_ then goes before dialog_, unlike in member destruction order, so the presenter attached
  // to it outlives it.
  quit_.reset();
  host_.reset();
  dialog_.reset();
  ReleasePictureHolder();
}

bool PhotoProgram::Open() {
  mainWindow_ = CreateTopLevelWindow(PhotoString(kWindowClassString), PhotoString(kTitleString),
                                     app_.UiThread());
  if (!mainWindow_) {
    std::fprintf(stderr, "qvphoto: no main window: %s\n", LastErrorText().c_str());
    return false;
  }
  return true;
}

void PhotoProgram::Route(Message& message) {
  // The main window's presenter sees each message first; what it declines is dropped while there
  // is no host.
  if (mainPresenter_.OnMessage(message)) return;
  if (host_ != nullptr) host_->Deliver(message);
}

// ---- The main window's parts ----

void PhotoProgram::OpenDialog() {
  const std::optional<DialogTemplate> dialogTemplate =
      ParseDialogTemplate(PhotoDialogText(kPhotoDialogTemplate));
  if (!dialogTemplate) return;
  host_ = std::make_unique<QtDialogHost>(*dialogTemplate, kPhotoDialogClass);
  host_->window()->setWindowIcon(ProgramIcon());
  dialog_ = std::make_unique<PhotoDialog>(*host_, *this, texts_, contactId_);
  host_->Attach(*dialog_);
  // Bringing the main window forward raises the dialog it owns.
  app_.RegisterWindow(mainWindow_.window(), host_->window());
  // Ctrl+Q: IDOK to the main window, wherever the focus is.
  quit_ = std::make_unique<QShortcut>(QKeySequence(Qt::CTRL | Qt::Key_Q), host_->window());
  // The default context would react only while the dialog's own window is active.
  quit_->setContext(Qt::ApplicationShortcut);
  QObject::connect(quit_.get(), &QShortcut::activated, [this] { mainPresenter_.OnCommand(IDOK); });
  host_->Show();
  host_->window()->activateWindow();
}

bool PhotoProgram::DialogOpen() const {
  // dialog_ is kept after the dialog closes, until the destructor, so a null test alone would not
  // do.
  return dialog_ != nullptr && !dialog_->closed();
}

void PhotoProgram::BringDialogToFront() {
  if (host_ == nullptr) return;
  host_->window()->raise();
  host_->window()->activateWindow();
}

void PhotoProgram::PostToDialog(std::uint32_t message) {
  if (host_ != nullptr) PostMessage(host_->Window(), message, 0, 0);
}

void PhotoProgram::DestroyMainWindow() {
  // Unregistered while mainWindow_ still has its handle, which the call needs.
  app_.UnregisterWindow(mainWindow_.window());
  mainWindow_.Destroy();
  PostQuitMessage(0);
}

void PhotoProgram::TellMainApplication() {
  const HWnd mainApp = FindWindow(launcher::kMainAppWindowClass, std::nullopt);
  // With no main application running there is nobody to tell, and a changeMessage_ of 0 means the
  // registration failed.
  if (mainApp != kNoWindow && changeMessage_ != 0) PostMessage(mainApp, changeMessage_, 0, 0);
}

// ---- The dialog's parts ----

void PhotoProgram::PostToMainWindow(std::uint32_t message) {
  // Posted, not called, so the dialog's handler can return before the main window acts, which may
  // be to close everything.
  PostMessage(mainWindow_.window(), message, 0, 0);
}

}  // namespace qv::photo
