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
//     other thread and process working on the same device; inside a RegTransaction of
//     the calling thread, when the transaction commits.
//  6. Keys are created within bounds that no real use reaches (kMaxRegNameLength,
//     kMaxRegKeyDepth, kMaxRegKeyPathLength, no control characters), so that every key
//     can be exported as text and read back.
//
// Threading: any thread may call any function; each thread works through its own
// connection. An HKey names a key; it holds no resource, so RegCloseKey only clears it.
#pragma once

#include <cstdint>
#include <memory>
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
// Keys lie at most this many levels below their root. Real keys are a few levels deep;
// the bound stops a runaway chain, whose every key an export writes with its full path.
inline constexpr std::size_t kMaxRegKeyDepth = 512;
// A key's path below its root, separators included, is at most this many characters:
// the most a counted UTF-16 string holds, far past any real key, and it keeps one key
// line of an export within about 100 KB.
inline constexpr std::size_t kMaxRegKeyPathLength = 32767;

// The characters a key name may not hold (U+0000-U+001F, U+007F): a key line of the
// text form could not carry them.
constexpr bool IsRegKeyControlCharacter(char16_t c) {
  return c < 0x20 || c == 0x7F;
}

// Creates the key `subKey` (a path of one or more names separated by "\") below
// `parent`, with every missing key on the way, or opens it when it exists. `existed`
// (optional) tells which happened. An empty subKey opens `parent` itself.
// ERROR_INVALID_PARAMETER, with nothing created, for an empty name, a name longer than
// kMaxRegNameLength or holding NUL (whether or not the key exists), and, when the key
// would be new, for a name holding a control character or a key deeper than
// kMaxRegKeyDepth or with a path longer than kMaxRegKeyPathLength (both counted from
// the root).
ErrorCode RegCreateKeyEx(HKey parent, std::u16string_view subKey, HKey* result,
                         bool* existed = nullptr);
// Opens an existing key; ERROR_FILE_NOT_FOUND when any name on the path is missing.
// ERROR_INVALID_PARAMETER for an empty name, one longer than kMaxRegNameLength or one
// holding NUL. Other paths that RegCreateKeyEx refuses are looked up like any path: no
// key has them, unless one was made before these bounds, which can still be opened and
// deleted. RegDeleteKey treats its path the same way.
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

// Groups the calling thread's registry changes into one transaction (an import): all
// of them land at Commit, or none when it is destroyed without one, as a caller does
// whose change failed. Other threads and processes see none of them until then; their
// own changes wait meanwhile (and fail as busy after some seconds), so a transaction is
// kept short. After a roll back, handles to keys it created name nothing, or a later key.
class RegTransaction {
 public:
  RegTransaction();
  ~RegTransaction();  // rolls back unless committed
  RegTransaction(const RegTransaction&) = delete;
  RegTransaction& operator=(const RegTransaction&) = delete;
  // False, with the last error set, when the transaction could not be started.
  bool ok() const;
  bool Commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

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
