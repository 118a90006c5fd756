// Registered window messages: numbers that every process of the device agrees on.
//
// Rules kept on purpose (tests pin each one):
//  1. A name gives the same number in every process of the device, now and after a
//     restart; names compare without regard to case (unit by unit, as registry names).
//  2. Numbers start at kFirstRegisteredMessage (0xC000) and go up by one for each new name;
//     two processes registering new names at the same time never get the same number,
//     nor does one name get two.
//  3. The table is kept in the device registry: HKLM "Platform\Atoms", one REG_DWORD per
//     name (the name as first registered). A new number is given inside one registry
//     transaction, so the look-up and the write cannot interleave with another process.
//  4. 0, with the last error set, on failure: ERROR_INVALID_PARAMETER for an empty name
//     or one longer than kMaxRegNameLength, ERROR_NOT_ENOUGH_MEMORY when all numbers up to
//     0xFFFF are taken, the registry's error when it cannot be read or written.
//
// Threading: any thread may call it.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::platform {

inline constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;
inline constexpr char16_t kAtomsKey[] = u"Platform\\Atoms";

std::uint32_t RegisterWindowMessage(std::u16string_view name);

}  // namespace qv::platform
