/*
 * Each call opens the suite key, does one operation on a value named "EmailSig" or
 * "EmailSig.<number>", and closes the key again, so nothing is held between calls.
 */
#include "common/settings/email_signature.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/platform/registry/registry.h"
#include "common/settings/settings_layout.h"

namespace qv::settings {

using namespace qv::platform;

namespace {

// Decimal digits are ASCII, so they can be widened one by one; 2 gives "EmailSig.2". The number is
// not range-checked.
std::u16string SignatureValueName(int number) {
  const std::string digits = std::to_string(number);
  return std::u16string(kEmailSigValue) + u"." + std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::uint32_t ReadEmailSigValue() {
  HKey key;
  // Opening rather than creating means a read leaves no key behind. The caller cannot tell a
  // missing key from a stored 0.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &key) != ERROR_SUCCESS) return 0;
  const std::uint32_t value = RegReadDword(key, kEmailSigValue).value_or(0);
  RegCloseKey(key);
  return value;
}

bool WriteEmailSigValue(std::uint32_t value) {
  HKey key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &key) != ERROR_SUCCESS) return false;
  const bool ok = RegWriteDword(key, kEmailSigValue, value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool ReadEmailSignature(int number, std::span<char16_t> buffer) {
  if (buffer.empty()) return false;
  // Done before anything can fail, so each later false return leaves a terminated empty string.
  buffer[0] = u'\0';
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &key) != ERROR_SUCCESS) return false;
  const std::optional<std::u16string> text = RegReadString(key, SignatureValueName(number));
  RegCloseKey(key);
  if (!text) return false;
  // One place is kept for the terminator: a buffer of 4 takes "abc" from "abcdef". The
  // empty-buffer check above keeps size() - 1 from wrapping around.
  const std::size_t length = std::min(text->size(), buffer.size() - 1);
  std::copy_n(text->begin(), length, buffer.begin());
  buffer[length] = u'\0';
  return true;
}

bool WriteEmailSignature(int number, std::u16string_view text) {
  HKey key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &key) != ERROR_SUCCESS) return false;
  const std::u16string name = SignatureValueName(number);
  // Clearing a signature that is not stored counts as a failure, because the delete's own result
  // is returned.
  const bool ok = text.empty() ? RegDeleteValue(key, name) == ERROR_SUCCESS
                               : RegWriteString(key, name, text) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

}  // namespace qv::settings
