// Conversions between the suite's UTF-16 texts and UTF-8 at the edges (POSIX, JSON,
// SQLite text, terminals).
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
// The same, appended to `out`.
void AppendUtf8(std::u16string_view text, std::string& out);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string ToUtf16(std::string_view text);

namespace detail {
// Lower case of every UTF-16 unit, built at the first use: searches fold every unit they
// read, so the lookup is inline and the table is reached through one pointer.
extern std::atomic<const char16_t*> gFoldTable;
const char16_t* BuildFoldTable();
inline const char16_t* FoldTable() {
  const char16_t* table = gFoldTable.load(std::memory_order_acquire);
  return table != nullptr ? table : BuildFoldTable();
}
}  // namespace detail

// Lower-cases one UTF-16 unit the way the store and the registry compare names:
// unit by unit, surrogates unchanged, no locale.
inline char16_t FoldUnit(char16_t unit) {
  if (unit < 0x80) return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
  return detail::FoldTable()[unit];
}
// Case-folds a whole text unit by unit (see FoldUnit).
std::u16string FoldCase(std::u16string_view text);
// Compares two texts without regard to case (unit by unit).
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

// The lines of a text, split at "\n" with a "\r" before it dropped; a text ending in a
// line break has an empty last line, an empty text one empty line.
std::vector<std::u16string_view> SplitLines(std::u16string_view text);

}  // namespace qv::platform
