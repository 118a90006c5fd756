// The device registry: two roots (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER), keys named by
// backslash paths whose names compare without regard to case, and typed values.
//
// Semantics kept on purpose (tests pin each one):
//  1. A value's data is stored exactly as given, whatever its type: a REG_SZ carries the
//     terminator its writer put in, and any type number is accepted and returned.
//  2. RegQueryValueEx with no data buffer reports the size; with a buffer smaller than
//     the data it fails with ERROR_MORE_DATA, reports the size needed in *cbData and
//     leaves the buffer untouched.
//  3. Values enumerate in the order they were created; changing a value keeps its
//     place, deleting and creating it again moves it to the end. Subkeys enumerate in
//     the order they were created.
//  4. RegDeleteKey removes the key with all its subkeys and values (a section of a
//     program's profile goes away whole, whatever it holds). Handles to removed keys
//     fail with ERROR_KEY_DELETED.
//  5. Every change is committed when the call returns and is seen at once by every
//     other thread and process working on the same device.
//
// Threading: any thread may call any function; each thread works through its own
// connection. An HKey names a key; it holds no resource, so RegCloseKey only clears it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/errors.h"

namespace qv::platform {

class HKey {
 public:
  constexpr HKey() = default;
  constexpr explicit HKey(std::int64_t id) : id_(id) {}
  constexpr std::int64_t id() const { return id_; }
  constexpr explicit operator bool() const { return id_ != 0; }
  constexpr bool operator==(const HKey&) const = default;

 private:
  std::int64_t id_ = 0;
};

inline constexpr HKey HKEY_LOCAL_MACHINE{1};
inline constexpr HKey HKEY_CURRENT_USER{2};

inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

// Key and value names are at most this many characters.
inline constexpr std::size_t kMaxRegNameLength = 255;

// Creates the key `subKey` (a path of one or more names separated by "\") below
// `parent`, with every missing key on the way, or opens it when it exists. `existed`
// (optional) tells which happened. An empty subKey opens `parent` itself.
ErrorCode RegCreateKeyEx(HKey parent, std::u16string_view subKey, HKey* result,
                         bool* existed = nullptr);
// Opens an existing key; ERROR_FILE_NOT_FOUND when any name on the path is missing.
ErrorCode RegOpenKeyEx(HKey parent, std::u16string_view subKey, HKey* result);
// Clears the handle. Never fails for a handle that was opened.
ErrorCode RegCloseKey(HKey& key);

// Reads a value (see point 2 above). type, data and cbData may each be null; data
// needs cbData.
ErrorCode RegQueryValueEx(HKey key, std::u16string_view name, std::uint32_t* type,
                          std::uint8_t* data, std::uint32_t* cbData);
// Creates or replaces a value; data may be null when cbData is 0.
ErrorCode RegSetValueEx(HKey key, std::u16string_view name, std::uint32_t type,
                        const std::uint8_t* data, std::uint32_t cbData);
ErrorCode RegDeleteValue(HKey key, std::u16string_view name);
// Deletes `subKey` below `parent` with everything below it (point 4). The roots
// cannot be deleted.
ErrorCode RegDeleteKey(HKey parent, std::u16string_view subKey);

// The value at `index` in creation order. `name` is a buffer of *cchName characters
// (room for the terminator included); on success *cchName is the name's length without
// the terminator. A name or data that does not fit fails with ERROR_MORE_DATA and
// writes nothing into that buffer. Past the last value: ERROR_NO_MORE_ITEMS.
ErrorCode RegEnumValue(HKey key, std::uint32_t index, char16_t* name, std::uint32_t* cchName,
                       std::uint32_t* type, std::uint8_t* data, std::uint32_t* cbData);
// The subkey at `index` in creation order, with the same buffer rules as RegEnumValue.
ErrorCode RegEnumKeyEx(HKey key, std::uint32_t index, char16_t* name, std::uint32_t* cchName);
// Counts and longest sizes of a key's subkeys and values (names in characters, data in
// bytes); each output may be null.
ErrorCode RegQueryInfoKey(HKey key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLen,
                          std::uint32_t* values, std::uint32_t* maxValueNameLen,
                          std::uint32_t* maxValueLen);

// Conveniences for the suite's own tools and modules, built on the calls above.
struct RegValue {
  std::u16string name;
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;
};
std::optional<RegValue> RegGetValue(HKey key, std::u16string_view name);
std::vector<RegValue> RegListValues(HKey key);
std::vector<std::u16string> RegListSubKeys(HKey key);
// A REG_DWORD of exactly four bytes, or nothing.
std::optional<std::uint32_t> RegReadDword(HKey key, std::u16string_view name);
// A REG_SZ or REG_EXPAND_SZ, without its terminator (and anything after a NUL).
std::optional<std::u16string> RegReadString(HKey key, std::u16string_view name);
ErrorCode RegWriteDword(HKey key, std::u16string_view name, std::uint32_t value);
// Writes REG_SZ with its terminator.
ErrorCode RegWriteString(HKey key, std::u16string_view name, std::u16string_view text,
                         std::uint32_t type = REG_SZ);

// Splits "HKLM\A\B" (or HKEY_LOCAL_MACHINE\..., HKCU, HKEY_CURRENT_USER) into its root
// and the path below it; false for any other root name.
bool ParseRootedKeyPath(std::u16string_view path, HKey* root, std::u16string* subKey);

}  // namespace qv::platform
