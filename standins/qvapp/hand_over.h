// How a second start of qvapp hands its command line to the running copy. A posted
// message between processes carries only numbers, so the text goes through a file in the
// device's run folder and the message names the file (docs/qvapp.md gives the bytes).
//
// Rules kept on purpose (qvapp_test pins each one):
//  1. The file is "handover-<16 hex digits of the id>": the mark "QVH1", the number of
//     UTF-16 units N (u32, little-endian) and N units, little-endian; nothing else. It is
//     written under "<name>.new" (created exclusively, mode 0600) and renamed into place,
//     so a reader never sees half of it.
//  2. The message kHandOverMessage carries the id as wParam and N as lParam. The reader
//     accepts the file only when it is a regular file (links are not followed) of exactly
//     8 + 2 N bytes with the mark and that N, and N is at most kMaxHandOverUnits.
//  3. The reader removes the file whether or not it accepted it; a sender whose post
//     failed removes its own. Files nobody took (a running copy that died, a sender that
//     died between writing and posting) are removed by SweepHandOvers once they are
//     older than its limit.
//  4. A command line longer than kMaxHandOverUnits is not handed over.
//
// Threading: any thread may call the functions.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::qvapp {

// In the range that programs keep for their own private messages.
inline constexpr std::uint32_t kHandOverMessage = 0x8000 + 1;
inline constexpr std::uint32_t kHandOverMark = 0x31485651;  // bytes "QVH1"
inline constexpr std::size_t kHandOverHeaderSize = 8;
inline constexpr std::size_t kMaxHandOverUnits = 32768;
inline constexpr std::chrono::seconds kStaleHandOverAge{60};

// The file name of hand-over `id` (rule 1).
std::string HandOverFileName(std::uint64_t id);

// Writes `text` to a new hand-over file and gives its id (never 0); nothing, with the
// last error set, when the text is too long (ERROR_FILENAME_EXCED_RANGE) or the file
// cannot be written.
std::optional<std::uint64_t> WriteHandOver(std::u16string_view text);

// Reads and removes hand-over `id` announced with `units` (rules 2 and 3); nothing when
// it is missing or not acceptable.
std::optional<std::u16string> TakeHandOver(std::uint64_t id, std::int64_t units);

// Removes hand-over `id` unread (rule 3).
void RemoveHandOver(std::uint64_t id);

// Removes the hand-over files (finished or half-written) older than `age`; the number
// removed.
int SweepHandOvers(std::chrono::seconds age = kStaleHandOverAge);

}  // namespace qv::qvapp
