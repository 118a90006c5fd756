/*
 * Makes the program's two windows and ties their lives to one object: a top-level window that
 * carries the class and title, and a Qt dialog host driven by a ToolsDialog. Open builds them in
 * order, and Show and Run call it only while there is no host yet. A WM_CLOSE that reaches the
 * application's handler is passed to the host, and the dialog is given this object for the wait
 * cursor, the painted button and closing the main application.
 */
#include "tools/app/tools_program.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdio>
#include <optional>
#include <span>

#include "common/platform/errors.h"
#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/menu/menu_resource.h"
#include "resources/tools/tools_resources.h"

namespace qv::tools {

using namespace qv::platform;

ToolsProgram::ToolsProgram(Application& app, ToolsOperations& operations)
    : app_(app), operations_(operations) {
  app_.SetMessageHandler([this](Message& message) {
    // The message's window is not compared, so a WM_CLOSE handed over here goes to the dialog
    // whichever window it names; before Open there is no host and it is dropped.
    if (host_ != nullptr && message.message == WM_CLOSE) host_->Deliver(message);
  });
}

ToolsProgram::~ToolsProgram() {
  // The handler captures this and reads host_, so it is removed before the members it uses are
  // torn down.
  app_.SetMessageHandler({});
  app_.UnregisterWindow(mainWindow_.window());
  host_.reset();
  dialog_.reset();
}

bool ToolsProgram::Open() {
  const std::optional<DialogTemplate> dialogTemplate =
      ParseDialogTemplate(ToolsDialogText(kToolsDialogTemplate));
  const std::optional<Menu> menuBar = ParseMenu(ToolsMenuText(kToolsMenu));
  // Both resources are parsed before a window is made, so a failure here leaves the members as
  // they were.
  if (!dialogTemplate || !menuBar) return false;
  mainWindow_ =
      CreateTopLevelWindow(kToolsWindowClass, ToolsString(kToolsTitleString), app_.UiThread());
  if (!mainWindow_) {
    std::fprintf(stderr, "qvtools: no main window: %s\n", LastErrorText().c_str());
    return false;
  }
  host_ = std::make_unique<QtDialogHost>(*dialogTemplate, kToolsDialogClass);
  // The window class's icon, its green ground clear.
  const std::span<const std::uint8_t> icon = ToolsBitmapFile(kToolsIcon);
  QImage image = QImage::fromData(icon.data(), static_cast<int>(icon.size()), "BMP")
                     .convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Only exact opaque green matches; a pixel of (0, 254, 0) keeps its colour.
      if (image.pixel(x, y) == qRgb(0, 255, 0)) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  }
  host_->window()->setWindowIcon(QIcon(QPixmap::fromImage(image)));
  dialog_ = std::make_unique<ToolsDialog>(*host_, operations_, *this, *menuBar);
  host_->Attach(*dialog_);
  // Bringing the main window forward raises the dialog it owns.
  app_.RegisterWindow(mainWindow_.window(), host_->window());
  return true;
}

void ToolsProgram::Show() {
  if (host_ != nullptr || Open()) host_->Show();
}

int ToolsProgram::Run() {
  // Exit code 1 means the windows could not be made; a host left by an earlier Open or Show is
  // used again.
  if (host_ == nullptr && !Open()) return 1;
  host_->RunModal();
  // The dialog has ended: take what is still queued, then leave.
  PostQuitMessage(0);
  return app_.Run();
}

void ToolsProgram::CloseMainApplication() {
  // The qualified name picks the free function; unqualified, this member would call itself without
  // end.
  tools::CloseMainApplication();
}

void ToolsProgram::SetWaitCursor(bool on) {
  if (on) {
    display::WaitCursorOn(waitCursor_);
  } else {
    display::WaitCursorOff(waitCursor_);
  }
}

void ToolsProgram::PaintActionButton(CustomDraw& draw, std::u16string_view caption) {
  if (draw.dc == nullptr) return;
  Dc& dc = *draw.dc;
  dc.FillRect(draw.bounds, Brush::Solid(kActionButtonFace));
  if (host_ != nullptr) dc.SelectFont(host_->dialogFont());
  dc.SetTextColor(kActionButtonText);
  // In opaque mode the text would be drawn on a box of the background colour over the face just
  // filled.
  dc.SetBkMode(TRANSPARENT);
  Rect text = draw.bounds;
  dc.DrawText(caption, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace qv::tools
