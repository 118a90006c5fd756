/*
 * Looks the resolution up afresh on each call and caches nothing, so a value written by
 * PinScreenDpi counts from the next call on. ScreenDpi tries the registry, then the primary
 * screen, then falls back to kDesignDpi. The axis matters only for the middle step, since a
 * declared value serves both.
 */
#include "common/platform/ui/gdi/screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/registry/registry.h"

namespace qv::platform {
namespace {

std::optional<int> DeclaredDpi() {
  const ErrorCode lastError = GetLastError();
  const std::string lastText = LastErrorText();
  std::optional<int> dpi;
  HKey key;
  // These registry calls may set the last error, so its code and text are taken before them and
  // put back after the key is closed.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key) == ERROR_SUCCESS) {
    const std::optional<std::uint32_t> value = RegReadDword(key, kScreenDpiValue);
    if (value && *value > 0 && *value <= static_cast<std::uint32_t>(kMaxScreenDpi)) {
      dpi = static_cast<int>(*value);
    }
    RegCloseKey(key);
  }
  SetLastError(lastError, lastText);
  return dpi;
}

QScreen* PrimaryScreen() {
  // The cast gives null without an application and also for a plain QCoreApplication, which has no
  // screens to ask.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  return QGuiApplication::primaryScreen();
}

int ScreenDpi(bool across) {
  if (const std::optional<int> declared = DeclaredDpi()) return *declared;
  if (const QScreen* screen = PrimaryScreen()) {
    const double logical = across ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    // A logical 96 at a ratio of 1.5 gives 144.
    const long dpi = std::lround(logical * screen->devicePixelRatio());
    if (dpi > 0 && dpi <= kMaxScreenDpi) return static_cast<int>(dpi);
  }
  return kDesignDpi;
}

}  // namespace

int ScreenDpiX() {
  return ScreenDpi(true);
}

int ScreenDpiY() {
  return ScreenDpi(false);
}

QSize HandheldScreenSize() {
  return QSize(ScaleToDpi(kHandheldScreenWidth, ScreenDpiX()),
               ScaleToDpi(kHandheldScreenHeight, ScreenDpiY()));
}

bool PinScreenDpi(int dpi) {
  HKey key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key) != ERROR_SUCCESS) return false;
  const bool written =
      RegWriteDword(key, kScreenDpiValue, static_cast<std::uint32_t>(dpi)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

}  // namespace qv::platform
