// File-name operations shared by the programs: making a text usable as a file name,
// finding a free numbered name, taking the name part of a path and trimming blanks.
//
// Paths are device paths ("\" separators, see common/platform/files.h).
//
// Threading: no state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::files {

// The longest text MakeValidFileName accepts.
inline constexpr std::size_t kMaxValidFileNameLength = 250;
// The most numbers MakeUniqueFileName tries.
inline constexpr int kMaxUniqueFileNumber = 100;

// Replaces each leading blank and each of \ / : * ? " < > | by "_". False, with the text
// unchanged, when it is empty or longer than 250 characters.
bool MakeValidFileName(std::u16string& text);

// Turns `path` into its first free variant: the path itself, else "base (n).ext" for
// n = 1 ... 100 (the variant with 100 when every one exists). The extension is the file
// name's last "." and what follows; a "." in a folder name is not one. *numberUsed
// (optional) gets n, 0 when the path was free.
void MakeUniqueFileName(std::u16string& path, int* numberUsed);

// The part after the last "\" (the whole path when it has none).
void FileNamePart(std::u16string_view path, std::u16string* name);

// Flags of TrimBlanks.
inline constexpr std::uint32_t kTrimLeading = 1;
inline constexpr std::uint32_t kTrimTrailing = 2;

// Removes leading (flag 1) and/or trailing (flag 2) white space; a text of white space
// only becomes empty.
void TrimBlanks(std::u16string& text, std::uint32_t flags);

// True for the characters the platform's character classes call space.
bool IsBlankCharacter(char16_t c);

}  // namespace qv::files
