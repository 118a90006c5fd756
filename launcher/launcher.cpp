#include "launcher/launcher.h"

#include <array>
#include <cstdint>
#include <optional>

#include "common/platform/process/process.h"
#include "common/platform/registry/registry.h"
#include "common/platform/windows/window_table.h"
#include "launcher/main_app.h"

namespace qv::launcher {

using namespace qv::platform;

namespace {

// AppLocation as REG_SZ in the fixed buffer; nothing when the value is missing, of another
// type, or does not fit with its terminator.
std::optional<std::u16string> ReadAppLocation(HKey suite) {
  std::array<std::uint8_t, kAppLocationBufferBytes> buffer{};
  std::uint32_t size = buffer.size();
  std::uint32_t type = REG_NONE;
  if (RegQueryValueEx(suite, kAppLocationValue, &type, buffer.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != REG_SZ) return std::nullopt;
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
    if (unit == u'\0') break;
    text += unit;
  }
  // A value stored without its terminator may fill the buffer: 130 characters, one more
  // than the buffer holds as a string.
  if (text.size() >= kAppLocationBufferBytes / 2) return std::nullopt;
  return text;
}

}  // namespace

int RunLauncher(std::u16string_view commandLine) {
  if (FindWindow(kMainAppWindowClass, std::nullopt) == kNoWindow) return 0;
  HKey suite;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &suite) != ERROR_SUCCESS) return 0;
  const std::optional<std::u16string> appLocation = ReadAppLocation(suite);
  RegCloseKey(suite);
  if (!appLocation) return 0;
  // No fixed buffer of 359 characters here: a longer command line is handed on whole,
  // since a cut one could name another note file than the one that is due.
  std::u16string newCommandLine(commandLine);
  newCommandLine += kNoActivate;
  if (appLocation->empty()) return 0;
  // Not waited for, and its result not looked at: the main application carries on alone.
  CreateProcess(*appLocation, newCommandLine);
  return 0;
}

}  // namespace qv::launcher
