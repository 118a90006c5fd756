#include "common/display/shell.h"

#include <QCursor>
#include <QGuiApplication>
#include <optional>
#include <string>

#include "common/platform/errors.h"
#include "common/platform/handles.h"
#include "common/platform/process/process.h"
#include "common/platform/windows/window_table.h"

namespace qv::display {
namespace {

bool HaveGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Where the input-panel button's left edge lies in the toolbar's coordinates. The window
// table names other programs' windows but keeps none of their geometry.
std::optional<int> SipButtonLeft(platform::HWnd /*sipButton*/) {
  return std::nullopt;
}

}  // namespace

void WaitCursorOn(WaitCursor& saved) {
  if (!HaveGuiApplication()) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  saved.shown = true;
}

void WaitCursorOff(WaitCursor& saved) {
  if (!saved.shown || !HaveGuiApplication()) return;
  QGuiApplication::restoreOverrideCursor();
  saved.shown = false;
}

bool StartProgram(std::u16string_view path, std::u16string_view commandLine) {
  return platform::CreateProcess(path, commandLine);
}

int ButtonWidthBesideSip(int sipLeft, const platform::Rect& button,
                         const platform::Rect& firstNeighbour,
                         const platform::Rect& secondNeighbour, int margin) {
  return (firstNeighbour.left - button.left) + (sipLeft - secondNeighbour.right) - margin;
}

bool FitButtonBesideSip(platform::Rect& button, const platform::Rect& firstNeighbour,
                        const platform::Rect& secondNeighbour, int margin) {
  // Looking is a question: a missing window is no failure of the caller's.
  const platform::ErrorCode lastError = platform::GetLastError();
  const std::string lastText = platform::LastErrorText();
  const platform::HWnd sipButton = platform::FindWindow(kSipButtonClass, std::nullopt);
  platform::SetLastError(lastError, lastText);
  if (sipButton == platform::kNoWindow) return false;
  const std::optional<int> sipLeft = SipButtonLeft(sipButton);
  if (!sipLeft) return false;
  const int width = ButtonWidthBesideSip(*sipLeft, button, firstNeighbour, secondNeighbour, margin);
  if (width <= 0) return false;
  button.right = button.left + width;
  return true;
}

HRESULT GetUIMetrics(int /*metric*/, void* /*buffer*/, std::uint32_t /*bufferSize*/,
                     std::uint32_t* /*required*/) {
  return E_FAIL;
}

}  // namespace qv::display
