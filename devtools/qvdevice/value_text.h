// Text forms of values shared by the qvdevice commands: numbers, hex bytes, property
// identifiers, quoted texts and file times. Every parser returns nothing (and never
// throws) on malformed input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/object_store/object_store.h"

namespace qv::devtools {

// A decimal number or "0x" hex, within 32 bits.
std::optional<std::uint32_t> ParseUint32(std::string_view text);
// The same within 64 bits.
std::optional<std::uint64_t> ParseUint64(std::string_view text);

// Bytes as pairs of hex digits. With `allowSeparators`, blanks and commas may stand
// between pairs ("01 02 ff", "01,02,ff", "0102ff"); without, only the digits.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text, bool allowSeparators);
// Lowercase pairs of hex digits joined by `separator` ('\0' for none).
std::string FormatHexBytes(std::span<const std::uint8_t> bytes, char separator);

// Standard base64 with padding.
std::optional<std::vector<std::uint8_t>> ParseBase64(std::string_view text);

// A property identifier in hex, with or without "0x".
std::optional<platform::PropId> ParsePropId(std::string_view text);
// "0x%08X".
std::string FormatHex32(std::uint32_t value);
// The value type's name ("LPWSTR", "I4", ...), or "0xNNNN" for an unknown type.
std::string PropTypeName(std::uint16_t type);

// A quoted text: \\ and \" escaped, tab, newline and carriage return as \t \n \r, other
// control characters and unpaired surrogates as \uXXXX; everything else as UTF-8.
std::string QuoteText(std::u16string_view text);
// Reads a quoted text starting at `pos` (on the opening quote); on success `pos` is just
// past the closing quote. On failure `error` says why.
bool ParseQuotedText(std::string_view line, std::size_t& pos, std::u16string* out,
                     std::string* error);

// True when `text` is well-formed UTF-8 (checked by a lossless round trip).
bool IsValidUtf8(std::string_view text);

// How much of a value an error message shows: enough to recognise it, while a value of
// megabytes still gives a line a person can read. File paths and registry keys get more:
// their last part, which names the file or key, is the one that matters.
inline constexpr std::size_t kMessageValueChars = 60;
inline constexpr std::size_t kMessagePathChars = 200;
// A value a user gave, as an error message echoes it: its first `limit` characters (a
// surrogate pair is one), then "…" when there was more; control characters as \t, \n,
// \r or \uXXXX, so that the message stays one line; malformed UTF-8 as U+FFFD.
std::string ClipForMessage(std::u16string_view text, std::size_t limit = kMessageValueChars);
std::string ClipForMessage(std::string_view utf8, std::size_t limit = kMessageValueChars);

// "YYYY-MM-DDThh:mm:ss" with ".fffffff" when the fraction is not zero: the calendar
// fields of the raw value (proleptic Gregorian, no zone). Nothing when the year falls
// outside 1601..9999.
std::optional<std::string> FormatFileTime(std::uint64_t value);
// Reads "YYYY-MM-DDThh:mm:ss[.f...]" (1 to 7 fraction digits); nothing for any other
// text or a field out of range.
std::optional<std::uint64_t> ParseFileTime(std::string_view text);

// The shortest decimal text that reads back as the same double.
std::string FormatDouble(double value);

}  // namespace qv::devtools
