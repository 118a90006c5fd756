// A program's own registry profile: values grouped in sections below
// HKEY_LOCAL_MACHINE\software\<company>\<program>. Find keeps its search options and
// history here.
//
// Rules kept on purpose:
//  1. Every operation opens the keys it needs and closes them again; the "software",
//     company and program keys are created when missing, by reads as well as writes.
//  2. A section is a subkey of the program key, created when missing; the empty section
//     name is the program key itself.
//  3. A profile with an empty company name reads nothing (every read gives its default
//     or false) and writes nothing (every write fails).
//  4. Reads accept only their own value type: a REG_DWORD of four bytes for an integer,
//     REG_SZ or REG_EXPAND_SZ for a string, REG_BINARY for bytes; anything else reads
//     as missing.
//
// Threading: no state; any thread may call any operation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::settings {

struct AppProfile {
  std::u16string company;
  std::u16string program;
};

// The profile of the Find program.
inline constexpr char16_t kSuiteCompany[] = u"Halvorsk, Inc.";
inline constexpr char16_t kFindProgram[] = u"Quorvane Find";

// The value, or `defaultValue` when it is missing or not a REG_DWORD of four bytes.
std::int32_t ProfileReadInt(const AppProfile& profile, std::u16string_view section,
                            std::u16string_view name, std::int32_t defaultValue);
// The whole string up to its first NUL, whatever its length, or `defaultValue`.
std::u16string ProfileReadString(const AppProfile& profile, std::u16string_view section,
                                 std::u16string_view name, std::u16string_view defaultValue);
// True with the value's bytes in *bytes (their count is its size); false, with *bytes left
// alone, when the value is missing or not REG_BINARY.
bool ProfileReadBinary(const AppProfile& profile, std::u16string_view section,
                       std::u16string_view name, std::vector<std::uint8_t>* bytes);

// Writes a REG_DWORD; true on success.
bool ProfileWriteInt(const AppProfile& profile, std::u16string_view section,
                     std::u16string_view name, std::int32_t value);
// Without a name, deletes the whole section; with a name but no text or an empty one,
// deletes that value; otherwise writes REG_SZ with its terminator. True when the write
// or delete succeeded (deleting something that is not there fails).
bool ProfileWriteString(const AppProfile& profile, std::u16string_view section,
                        std::optional<std::u16string_view> name,
                        std::optional<std::u16string_view> text);
// Writes REG_BINARY; true on success.
bool ProfileWriteBinary(const AppProfile& profile, std::u16string_view section,
                        std::u16string_view name, std::span<const std::uint8_t> bytes);
// Deletes the section's key with everything in it; true when it was deleted. The empty
// section name deletes the program key.
bool ProfileDeleteSection(const AppProfile& profile, std::u16string_view section);

}  // namespace qv::settings
