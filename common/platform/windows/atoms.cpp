#include "common/platform/windows/atoms.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/registry/registry.h"

namespace qv::platform {
namespace {

// A number of the table, or nothing for a value that is not one (left alone).
std::optional<std::uint32_t> AtomNumber(const RegValue& value) {
  if (value.type != REG_DWORD || value.data.size() != 4) return std::nullopt;
  const std::uint32_t number = static_cast<std::uint32_t>(value.data[0]) |
                               static_cast<std::uint32_t>(value.data[1]) << 8 |
                               static_cast<std::uint32_t>(value.data[2]) << 16 |
                               static_cast<std::uint32_t>(value.data[3]) << 24;
  if (number < kFirstRegisteredMessage || number > kLastRegisteredMessage) return std::nullopt;
  return number;
}

std::uint32_t Registered(HKey key, std::u16string_view name) {
  const auto value = RegGetValue(key, name);
  if (!value) return 0;
  return AtomNumber(*value).value_or(0);
}

}  // namespace

std::uint32_t RegisterWindowMessage(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxRegNameLength ||
      name.find(u'\0') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER, "a message name is 1 to 255 characters, without NUL");
    return 0;
  }
  // Most calls find the name registered already: no write lock for them.
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kAtomsKey, &key) == ERROR_SUCCESS) {
    if (const std::uint32_t number = Registered(key, name); number != 0) {
      SetLastError(ERROR_SUCCESS);
      return number;
    }
  }

  RegTransaction txn;
  if (!txn.ok()) return 0;
  if (const ErrorCode err = RegCreateKeyEx(HKEY_LOCAL_MACHINE, kAtomsKey, &key);
      err != ERROR_SUCCESS) {
    return 0;
  }
  // Another process may have registered it since the look-up above.
  if (const std::uint32_t number = Registered(key, name); number != 0) {
    SetLastError(ERROR_SUCCESS);
    return number;
  }
  // The count guards the list: a list cut short by a read error would reuse a number.
  std::uint32_t count = 0;
  if (RegQueryInfoKey(key, nullptr, nullptr, &count, nullptr, nullptr) != ERROR_SUCCESS) return 0;
  const std::vector<RegValue> values = RegListValues(key);
  if (values.size() != count) {
    SetLastError(ERROR_READ_FAULT, "the table of registered messages could not be read");
    return 0;
  }
  std::uint32_t next = kFirstRegisteredMessage;
  for (const RegValue& value : values) {
    if (const auto number = AtomNumber(value)) next = std::max(next, *number + 1);
  }
  if (next > kLastRegisteredMessage) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY, "every registered message number is taken");
    return 0;
  }
  if (RegWriteDword(key, name, next) != ERROR_SUCCESS) return 0;
  if (!txn.Commit()) return 0;
  SetLastError(ERROR_SUCCESS);
  return next;
}

}  // namespace qv::platform
