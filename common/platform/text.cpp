/*
 * Converts between UTF-16 and UTF-8 one code point at a time, putting U+FFFD in place of what
 * cannot be decoded instead of failing, and folds case one UTF-16 unit at a time. The fold table
 * is filled when the first non-ASCII unit is folded; later lookups reach it through an atomic
 * pointer read by the inline code in the header. SplitLines returns views into the caller's text,
 * which must outlive them.
 */
#include "common/platform/text.h"

#include <array>

#include <unicode/uchar.h>

namespace qv::platform {

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

void AppendUtf8(std::u16string_view text, std::string& out) {
  // A lower bound: each unit gives at least one byte, and a surrogate pair gives four for its two
  // units.
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < n) {
    unsigned char b = byte(i);
    char32_t c = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else {
      int extra = 0;
      // The smallest code point that needs this length; C0 AF decodes to 0x2F, below 0x80, and is
      // refused as overlong.
      char32_t min = 0;
      if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, min = 0x80;
      } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, min = 0x800;
      } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, min = 0x10000;
      } else {
        extra = -1;
      }
      // Testing extra > 0 first keeps -1 out of the unsigned cast, and the bound keeps byte()
      // inside the text.
      bool ok = extra > 0 && i + static_cast<std::size_t>(extra) < n;
      for (int k = 1; ok && k <= extra; ++k) {
        unsigned char cb = byte(i + static_cast<std::size_t>(k));
        if ((cb & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        c = (c << 6) | (cb & 0x3F);
      }
      if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
      if (ok) {
        len = static_cast<std::size_t>(extra) + 1;
      } else {
        c = 0xFFFD;
        // Only the lead byte is consumed, so a valid character right after a broken sequence is
        // still decoded.
        len = 1;
      }
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += len;
  }
  return out;
}

std::atomic<const char16_t*> detail::gFoldTable{nullptr};

const char16_t* detail::BuildFoldTable() {
  static const std::array<char16_t, 0x10000> table = [] {
    std::array<char16_t, 0x10000> t{};
    for (UChar32 unit = 0; unit <= 0xFFFF; ++unit) {
      UChar32 lower = unit >= 0xD800 && unit <= 0xDFFF ? unit : u_tolower(unit);
      // A lower case beyond 0xFFFF would not fit one unit, so such a unit maps to itself.
      t[static_cast<std::size_t>(unit)] = static_cast<char16_t>(lower <= 0xFFFF ? lower : unit);
    }
    return t;
  }();
  // Pairs with the acquire load in FoldTable: a thread that sees the pointer also sees the filled
  // table. Threads racing here store the same address, since the static is initialized once.
  gFoldTable.store(table.data(), std::memory_order_release);
  return table.data();
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out)
    c = FoldUnit(c);
  return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldUnit(a[i]) != FoldUnit(b[i])) return false;
  }
  return true;
}

std::vector<std::u16string_view> SplitLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(u'\n', start);
    const bool last = end == std::u16string_view::npos;
    if (last) end = text.size();
    std::u16string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    lines.push_back(line);
    if (last) return lines;
    // After a final line break, start equals text.size(), which substr accepts, giving the empty
    // last line.
    start = end + 1;
  }
}

}  // namespace qv::platform
