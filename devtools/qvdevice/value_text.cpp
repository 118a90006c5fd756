/*
 * Turns command-line text into raw values and raw values back into text. The integer parsers, and
 * the number fields of the property id and file time parsers, share one strict digit check that
 * refuses signs, blanks and overflow. File times pass through a day count from 1970 in both
 * directions. Quoted texts and clipped messages are scanned as UTF-16 or bytes, and stretches of
 * plain characters are converted to the other encoding in one go, with escapes handled between
 * them.
 */
#include "devtools/qvdevice/value_text.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "common/platform/text.h"

namespace qv::devtools {

using namespace qv::platform;

namespace {

// Returns -1 for a character that is no hex digit; callers test for a negative result before they
// use the value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A bare "0x" does not count as prefixed. The callers then parse it whole and fail at the x,
// instead of passing on an empty number.
bool HasHexPrefix(std::string_view text) {
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Digits only, in the given base, all of the text, within the range of T.
template <typename T>
std::optional<T> ParseDigitsAs(std::string_view text, int base) {
  if (text.empty()) return std::nullopt;
  // Checking the characters first keeps the accepted form the same whatever T is, with no sign,
  // blank or prefix let through. What is left for from_chars to refuse is a value too large for T,
  // such as 4294967296 for 32 bits.
  for (char c : text) {
    if (base == 16 ? HexDigit(c) < 0 : (c < '0' || c > '9')) return std::nullopt;
  }
  T value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> ParseDigits(std::string_view text, int base) {
  return ParseDigitsAs<std::uint32_t>(text, base);
}

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is taken to start in March, which puts the leap day at its very end. January and
  // February therefore belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Integer division truncates toward zero, so negative years are shifted by 399 first to land in
  // the 400-year era below.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Counts months from March as 0; (153 * n + 2) / 5 is the number of days before month n, such as
  // 31 for April and 306 for January.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  // For 1601-01-01 the era is 4 and doe is 306, so the result is 584388 + 306 - 719468 = -134774.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of DaysFromCivil, with the same March-based year; the shift and the era length must
// match the ones used there.
CivilDate CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The divisions take out the leap days before dividing by 365. On the last day of an era, 146096
  // - 100 + 4 - 1 = 145999 gives year 399, where a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // Month index 0 is March, so 10 and 11 are January and February, and the next line moves those
  // two into the following calendar year.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  return {y, m, d};
}

bool IsLeap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table directly. ParseFileTime tests the month
// earlier in the same condition for this reason.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
  static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Day 0 of file time, 1601-01-01, counted from 1970-01-01.
const std::int64_t kFileTimeEpochDays = DaysFromCivil(1601, 1, 1);

}  // namespace

std::optional<std::uint32_t> ParseUint32(std::string_view text) {
  if (HasHexPrefix(text)) return ParseDigits(text.substr(2), 16);
  return ParseDigits(text, 10);
}

std::optional<std::uint64_t> ParseUint64(std::string_view text) {
  if (HasHexPrefix(text)) return ParseDigitsAs<std::uint64_t>(text.substr(2), 16);
  return ParseDigitsAs<std::uint64_t>(text, 10);
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text,
                                                       bool allowSeparators) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // Separators are skipped only where a pair could start, so "0 1" fails while leading, trailing
    // or repeated ones pass. Empty text gives an empty vector, not a failure.
    if (allowSeparators && (c == ' ' || c == ',' || c == '\t')) {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    int hi = HexDigit(c);
    int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string FormatHexBytes(std::span<const std::uint8_t> bytes, char separator) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && separator != '\0') out.push_back(separator);
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> ParseBase64(std::string_view text) {
  auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::size_t pad = 0;
    // Padding is looked for in the last group alone, and at most two signs count. An = anywhere
    // else reaches sextet and is refused, as in "A===" or "AQ=A".
    if (last) pad = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int v = k >= 4 - pad ? 0 : sextet(text[i + k]);
      if (v < 0) return std::nullopt;
      // Four sextets make 24 bits, with zeros in the padded places. "AQI=" gives 0x010200, and its
      // one padding sign drops the last byte, leaving 01 02.
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

// The text is read as hex even without a prefix, so "10" means 16 here but 10 in ParseUint32.
std::optional<PropId> ParsePropId(std::string_view text) {
  return ParseDigits(HasHexPrefix(text) ? text.substr(2) : text, 16);
}

std::string FormatHex32(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

std::string PropTypeName(std::uint16_t type) {
  switch (type) {
    case CEVT_I2:
      return "I2";
    case CEVT_I4:
      return "I4";
    case CEVT_R8:
      return "R8";
    case CEVT_BOOL:
      return "BOOL";
    case CEVT_UI2:
      return "UI2";
    case CEVT_UI4:
      return "UI4";
    case CEVT_LPWSTR:
      return "LPWSTR";
    case CEVT_FILETIME:
      return "FILETIME";
    case CEVT_BLOB:
      return "BLOB";
    default: {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "0x%04X", type);
      return buffer;
    }
  }
}

std::string QuoteText(std::u16string_view text) {
  std::string out = "\"";
  std::size_t runStart = 0;
  // Plain characters are left in the input until an escape or the end is met, then converted as
  // one run. A surrogate pair thus stays in one piece.
  auto flush = [&](std::size_t end) { out += ToUtf8(text.substr(runStart, end - runStart)); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;  // a well-formed pair goes out as UTF-8
      continue;
    }
    // Pairs were skipped above, so a surrogate seen here has no partner. It has no UTF-8 form and
    // must be escaped to survive a round trip.
    const bool lone = c >= 0xD800 && c <= 0xDFFF;
    if (c >= 0x20 && c != 0x7F && c != u'\\' && c != u'"' && !lone) continue;
    flush(i);
    runStart = i + 1;
    switch (c) {
      case u'\\':
        out += "\\\\";
        break;
      case u'"':
        out += "\\\"";
        break;
      case u'\n':
        out += "\\n";
        break;
      case u'\r':
        out += "\\r";
        break;
      case u'\t':
        out += "\\t";
        break;
      default: {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
        out += buffer;
      }
    }
  }
  flush(text.size());
  out.push_back('"');
  return out;
}

// Moves `pos` on success only; `out` may already hold the first part of the text when a later part
// fails.
bool ParseQuotedText(std::string_view line, std::size_t& pos, std::u16string* out,
                     std::string* error) {
  if (pos >= line.size() || line[pos] != '"') {
    *error = "expected '\"'";
    return false;
  }
  out->clear();
  std::string run;
  auto flush = [&]() -> bool {
    if (!IsValidUtf8(run)) {
      *error = "the text is not valid UTF-8";
      return false;
    }
    *out += ToUtf16(run);
    run.clear();
    return true;
  };
  std::size_t i = pos + 1;
  while (i < line.size()) {
    char c = line[i];
    if (c == '"') {
      if (!flush()) return false;
      pos = i + 1;
      return true;
    }
    if (c != '\\') {
      run.push_back(c);
      ++i;
      continue;
    }
    // A backslash at the very end has nothing to escape, so it is reported as a missing closing
    // quote.
    if (i + 1 >= line.size()) break;
    char e = line[i + 1];
    switch (e) {
      case '\\':
        run.push_back('\\');
        break;
      case '"':
        run.push_back('"');
        break;
      case 'n':
        run.push_back('\n');
        break;
      case 'r':
        run.push_back('\r');
        break;
      case 't':
        run.push_back('\t');
        break;
      case 'u': {
        auto unit = i + 6 <= line.size() ? ParseDigits(line.substr(i + 2, 4), 16) : std::nullopt;
        if (!unit) {
          *error = "\\u needs four hex digits";
          return false;
        }
        // The bytes gathered so far must go out first to keep the order. The unit itself bypasses
        // `run`, because a lone surrogate would not pass the UTF-8 check there.
        if (!flush()) return false;
        out->push_back(static_cast<char16_t>(*unit));
        i += 6;
        continue;
      }
      default:
        *error = "unknown escape \\" + ClipForMessage(std::string_view(&line[i + 1], 1));
        return false;
    }
    i += 2;
  }
  *error = "missing closing '\"'";
  return false;
}

bool IsValidUtf8(std::string_view text) {
  // Malformed bytes become U+FFFD on the way to UTF-16 and come back as different bytes, so the
  // comparison fails.
  return ToUtf8(ToUtf16(text)) == text;
}

std::string ClipForMessage(std::u16string_view text, std::size_t limit) {
  std::string out;
  std::size_t chars = 0;
  std::size_t runStart = 0;
  std::size_t i = 0;
  for (; i < text.size() && chars < limit; ++i, ++chars) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;  // a pair is one character and is never split
      continue;
    }
    // Backslashes and quotes pass unchanged, unlike in QuoteText, so paths stay readable but the
    // result cannot be parsed back.
    if (c >= 0x20 && c != 0x7F) continue;
    AppendUtf8(text.substr(runStart, i - runStart), out);
    runStart = i + 1;
    if (c == u'\t') {
      out += "\\t";
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    }
  }
  AppendUtf8(text.substr(runStart, i - runStart), out);
  if (i < text.size()) out += "\u2026";
  return out;
}

std::string ClipForMessage(std::string_view utf8, std::size_t limit) {
  // Only what can be shown is converted: a value may be megabytes long. A character
  // takes at most four bytes, so this part holds the first `limit` characters whole and
  // at least one more when the value goes on.
  return ClipForMessage(ToUtf16(utf8.substr(0, limit * 4 + 4)), limit);
}

std::optional<std::string> FormatFileTime(std::uint64_t value) {
  // For 127237284000000001 the fraction is 1 and the seconds split into day 147265 and second
  // 32400. Adding -134774 gives day 12491 from 1970, which is 2004-03-14 at 09:00.
  const std::uint64_t fraction = value % kTicksPerSecond;
  const std::uint64_t seconds = value / kTicksPerSecond;
  const auto days = static_cast<std::int64_t>(seconds / kSecondsPerDay);
  const auto secondOfDay = static_cast<unsigned>(seconds % kSecondsPerDay);
  CivilDate date = CivilFromDays(days + kFileTimeEpochDays);
  if (date.year < 1601 || date.year > 9999) return std::nullopt;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02u:%02u:%02u", static_cast<int>(date.year),
                date.month, date.day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
  std::string out = buffer;
  if (fraction != 0) {
    // Seven digits with leading zeros keep the place value: one tick is .0000001.
    std::snprintf(buffer, sizeof buffer, ".%07u", static_cast<unsigned>(fraction));
    out += buffer;
  }
  return out;
}

std::optional<std::uint64_t> ParseFileTime(std::string_view text) {
  // Fixed layout: YYYY-MM-DDThh:mm:ss, then an optional fraction.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  auto year = ParseDigits(text.substr(0, 4), 10);
  auto month = ParseDigits(text.substr(5, 2), 10);
  auto day = ParseDigits(text.substr(8, 2), 10);
  auto hour = ParseDigits(text.substr(11, 2), 10);
  auto minute = ParseDigits(text.substr(14, 2), 10);
  auto second = ParseDigits(text.substr(17, 2), 10);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*year < 1601 || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month) ||
      *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  std::uint64_t fraction = 0;
  if (text.size() > 19) {
    auto digits = text.substr(20);
    if (text[19] != '.' || digits.empty() || digits.size() > 7) return std::nullopt;
    auto value = ParseDigits(digits, 10);
    if (!value) return std::nullopt;
    fraction = *value;
    // Scales a short fraction up to ticks: ".5" is read as 5 and multiplied six times to 5000000.
    for (std::size_t k = digits.size(); k < 7; ++k)
      fraction *= 10;
  }
  const auto days =
      static_cast<std::uint64_t>(DaysFromCivil(*year, *month, *day) - kFileTimeEpochDays);
  const std::uint64_t seconds = days * kSecondsPerDay + *hour * 3600ULL + *minute * 60ULL + *second;
  return seconds * kTicksPerSecond + fraction;
}

std::string FormatDouble(double value) {
  char buffer[64];
  // Without a precision, to_chars picks the shortest exact form and ignores the locale. Such a
  // text needs at most 24 characters, so the buffer is ample.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

}  // namespace qv::devtools
