// The screen's resolution as the suite sees it, and the rule that scales a measure of
// the 96-dpi design to it.
//
// Rules kept on purpose:
//  1. A device may fix its resolution: HKEY_LOCAL_MACHINE\Platform\Device "ScreenDpi"
//     (REG_DWORD, 1 to kMaxScreenDpi) is the resolution across and down. Screenshots and
//     tests pin 96, 131 or 192 dpi this way on any desktop. A value of another type, 0 or
//     out of range is ignored.
//  2. Without it, a running Qt GUI application gives its primary screen's logical dpi
//     times its device-pixel ratio, rounded; without either, 96.
//  3. ScaleToDpi is (n * dpi + 48) / 96 in integer arithmetic for n >= 0; a negative
//     measure is the negated scale of its size (truncated towards zero), so a
//     one-pixel inset to the outside stays as large as one to the inside.
//  4. Reading the resolution is a question, not an operation that fails: the caller's
//     last error survives it.
//
// Threading: the registry may be read from any thread; the Qt screen only from the
// thread of the GUI application.
#pragma once

#include <QSize>

namespace qv::platform {

inline constexpr char16_t kScreenDpiValue[] = u"ScreenDpi";
inline constexpr int kDesignDpi = 96;
inline constexpr int kMaxScreenDpi = 1200;

// The handheld screen the programs' windows are laid out for, at 96 dpi.
inline constexpr int kHandheldScreenWidth = 240;
inline constexpr int kHandheldScreenHeight = 320;

// Rules 1, 2 and 4.
int ScreenDpiX();
int ScreenDpiY();
// Fixes the device's resolution (rule 1), as screenshots and tests do; false when the
// value cannot be written.
bool PinScreenDpi(int dpi);

// Rule 3.
constexpr int ScaleToDpi(int n, int dpi) {
  return n >= 0 ? (n * dpi + 48) / 96 : -((-n * dpi + 48) / 96);
}

// The handheld screen scaled to ScreenDpiX / ScreenDpiY: the size the programs'
// full-screen windows take on a desktop.
QSize HandheldScreenSize();

}  // namespace qv::platform
