/*
 * Answers the platform questions from what the registry declares. The three public tests share
 * ReadDeclared, which reads the key anew on each call, so a changed declaration takes effect at
 * once and nothing is cached.
 */
#include "common/platform/device/device_info.h"

#include <optional>
#include <string>

#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

// The defaults are the answer for a missing key: no Pocket PC, no version, no telephone.
struct Declared {
  bool pocketPcType = false;
  std::optional<std::uint32_t> majorVersion;
  bool phone = false;
};

// A platform test is a question, not an operation that fails: the caller's last error
// survives it.
Declared ReadDeclared() {
  const ErrorCode lastError = GetLastError();
  // The text is saved with the code, because the registry calls below may replace both.
  const std::string lastText = LastErrorText();
  Declared declared;
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key) == ERROR_SUCCESS) {
    const std::optional<std::u16string> type = RegReadString(key, kPlatformTypeValue);
    declared.pocketPcType = type && EqualsNoCase(*type, kPocketPcPlatformType);
    declared.majorVersion = RegReadDword(key, kOsMajorVersionValue);
    declared.phone = RegReadDword(key, kPhoneEditionValue).value_or(0) != 0;
    RegCloseKey(key);
  }
  SetLastError(lastError, lastText);
  return declared;
}

}  // namespace

bool IsPocketPC() {
  const Declared declared = ReadDeclared();
  // An empty optional equals no number, so a missing version gives false.
  return declared.pocketPcType && (declared.majorVersion == 3u || declared.majorVersion == 4u);
}

bool IsPocketPC2003() {
  const Declared declared = ReadDeclared();
  return declared.pocketPcType && declared.majorVersion == 4u;
}

// The telephone value alone is not enough: version 5 with the value 1 still gives false.
bool IsPhoneEdition() {
  const Declared declared = ReadDeclared();
  return declared.pocketPcType && (declared.majorVersion == 3u || declared.majorVersion == 4u) &&
         declared.phone;
}

}  // namespace qv::platform
