/*
 * Turns a registry tree into line-based text and back, with a list of key blocks as the form in
 * between. Export runs ReadRegistryTree and then FormatRegistryText; import runs ParseRegistryText
 * and then WriteRegistryBlocks. Both text directions put key paths through KeyPathProblem, so a
 * path that parsing refuses is refused in writing too. A value gets a readable form only if its
 * bytes can be rebuilt exactly from it; otherwise it is written as raw hex with its type number.
 * Failures come back as false with a message for the user.
 */
#include "devtools/qvdevice/reg_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/platform/errors.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/value_text.h"

namespace qv::devtools {

using namespace qv::platform;

namespace {

// Long hex data is continued after this many columns, as the classic files do.
constexpr std::size_t kHexLineWidth = 78;

// Puts the low byte first whatever the host's byte order, so U+20AC becomes AC 20. Units reads the
// same order back.
std::vector<std::uint8_t> Utf16Bytes(std::u16string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// The bytes as UTF-16 units; nothing for an odd size.
std::optional<std::u16string> Units(std::span<const std::uint8_t> data) {
  if (data.size() % 2 != 0) return std::nullopt;
  std::u16string out;
  out.reserve(data.size() / 2);
  for (std::size_t i = 0; i < data.size(); i += 2) {
    out.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return out;
}

// A text followed by exactly one terminator, with no NUL inside.
std::optional<std::u16string> CleanString(std::span<const std::uint8_t> data) {
  auto units = Units(data);
  // Empty data has no terminator either, so it is refused here and FormatRegValue writes it as hex
  // with no bytes, distinct from an empty text, which is one NUL.
  if (!units || units->empty() || units->back() != u'\0') return std::nullopt;
  units->pop_back();
  if (units->find(u'\0') != std::u16string::npos) return std::nullopt;
  return units;
}

// Non-empty texts, each with its terminator, then one more terminator.
std::optional<std::vector<std::u16string>> CleanMulti(std::span<const std::uint8_t> data) {
  auto units = Units(data);
  if (!units || units->empty() || units->back() != u'\0') return std::nullopt;
  // Drops the list's closing terminator; what remains must be texts that each end in their own
  // NUL. The units a,0,b,0,0 become a,0,b,0 and give "a" and "b". A single NUL leaves nothing and
  // gives an empty list.
  units->pop_back();
  std::vector<std::u16string> out;
  std::size_t start = 0;
  while (start < units->size()) {
    std::size_t end = units->find(u'\0', start);
    // No NUL found means the closing terminator was missing (a,0 leaves just a). A NUL right at
    // the start means an empty text (0,0 leaves 0). MultiBytes could not rebuild either one, so
    // both go to the hex form.
    if (end == std::u16string::npos || end == start) return std::nullopt;
    out.push_back(units->substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The exact inverse of CleanMulti: an empty list still yields the closing terminator, two zero
// bytes.
std::vector<std::uint8_t> MultiBytes(const std::vector<std::u16string>& texts) {
  std::u16string units;
  for (const auto& text : texts) {
    units += text;
    units.push_back(u'\0');
  }
  units.push_back(u'\0');
  return Utf16Bytes(units);
}

// Appends the bytes as "01,02,ff" to a line that already holds the name and the form's prefix,
// breaking it where ParseHexData can join it again.
void AppendHexData(std::string& line, std::span<const std::uint8_t> data) {
  std::size_t lineStart = line.rfind('\n');
  lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
  // Keeps the first byte on the value's own line, even when a long name has already used up the
  // width.
  bool lineHasBytes = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::string piece = FormatHexBytes(data.subspan(i, 1), '\0');
    if (i + 1 < data.size()) piece.push_back(',');
    // One column is held back for the '\' that a break would add. A continuation line has 2 blanks
    // and 3 columns a byte, so 25 bytes fill 77 columns and the '\' makes 78; a 26th byte would
    // reach 80 and moves down.
    if (lineHasBytes && line.size() - lineStart + piece.size() > kHexLineWidth - 1) {
      line += "\\\n  ";
      // Points at the two indent blanks just added, so they count towards the new line's width.
      lineStart = line.size() - 2;
    }
    line += piece;
    lineHasBytes = true;
  }
}

// The first character of a key name that a key line cannot carry: a control character
// or an unpaired surrogate.
std::optional<char16_t> UnwritableCharacter(std::u16string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (IsRegKeyControlCharacter(c)) return c;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate passes only with a low one right behind it, and the pair is then skipped
      // as one. D83D DE00 is accepted, while either half alone is returned, since UTF-8 has no
      // encoding for it.
      if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return c;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return c;
    }
  }
  return std::nullopt;
}

// Why `path` (below a root) is not a key the registry creates and the text form carries,
// or nothing when it is one. Linear in the path, however deep it is.
std::optional<std::string> KeyPathProblem(std::u16string_view path) {
  // The empty path is the root itself, which has no name to check.
  if (path.empty()) return std::nullopt;
  std::size_t depth = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    ++depth;
    // Catches a leading, doubled or trailing backslash. For "a\" the last round starts at the end
    // of the path and finds an empty part.
    if (part.empty()) return "empty key name in the path";
    auto quoted = [part] { return "key name \"" + ClipForMessage(part) + "\""; };
    if (part.size() > kMaxRegNameLength) {
      return quoted() + " is longer than " + std::to_string(kMaxRegNameLength) + " characters";
    }
    if (auto bad = UnwritableCharacter(part)) {
      // Seven characters at most with the NUL, as in "U+FFFF", because the value is a single
      // UTF-16 unit.
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*bad));
      return quoted() + " holds " +
             (IsRegKeyControlCharacter(*bad) ? "a control character" : "an unpaired surrogate") +
             " (" + code + ")";
    }
    if (end == path.size()) break;
    start = end + 1;
  }
  // The whole-path bounds come after the loop, so a bad name is reported ahead of excess depth or
  // length.
  if (depth > kMaxRegKeyDepth) {
    return "key is " + std::to_string(depth) + " levels deep; at most " +
           std::to_string(kMaxRegKeyDepth);
  }
  if (path.size() > kMaxRegKeyPathLength) {
    return "key path is " + std::to_string(path.size()) + " characters long; at most " +
           std::to_string(kMaxRegKeyPathLength);
  }
  return std::nullopt;
}

// Applies to value names. They are looser than key names: control characters other than NUL pass
// here.
bool ValidRegName(std::u16string_view name) {
  return name.size() <= kMaxRegNameLength && name.find(u'\0') == std::u16string_view::npos;
}

// Strips '\r' at the end only, which lets files with CRLF line ends parse like those with LF.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Comma-separated pairs of hex digits (blanks allowed around them); empty for no bytes.
std::optional<std::vector<std::uint8_t>> ParseHexList(std::string_view text) {
  std::vector<std::uint8_t> out;
  text = Trim(text);
  if (text.empty()) return out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    auto token = Trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    auto byte = token.size() == 2 ? ParseHexBytes(token, false) : std::nullopt;
    // Each token must be exactly two digits, so "1", "001" and the empty token after a trailing
    // comma all fail the whole list.
    if (!byte) return std::nullopt;
    out.push_back(byte->front());
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// Reads the text form line by line. Run picks the handler by a line's first character, and the
// handlers report through Fail, which takes the line number from index_. A handler that consumes
// further lines must move index_ itself.
class Parser {
 public:
  // The lines are views into `text`, so the caller's buffer must outlive the parser. The blocks it
  // produces hold their own copies.
  Parser(std::string_view text, std::string* error) : error_(error) {
    if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t start = 0;
    // The test includes equality, so even an empty text gives one (empty) line, and a final '\n'
    // is followed by an empty last line.
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      lines_.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }

  // `out` must be empty at the start, because an empty list is how a value without a key above it
  // is detected. Repeated keys and value names are not merged; they stay separate entries in file
  // order.
  bool Run(std::vector<RegKeyBlock>* out) {
    bool sawHeader = false;
    for (index_ = 0; index_ < lines_.size(); ++index_) {
      std::string_view line = Trim(lines_[index_]);
      // Blank lines and ';' lines are skipped even ahead of the header, so the header need only be
      // the first line with content.
      if (line.empty() || line.front() == ';') continue;
      if (!sawHeader) {
        if (line != kRegTextHeader) {
          return Fail(std::string("expected \"") + kRegTextHeader + "\" as the first line");
        }
        sawHeader = true;
        continue;
      }
      if (line.front() == '[') {
        if (!ParseKeyLine(line, out)) return false;
      } else {
        if (out->empty()) return Fail("a value needs a key line ([HKEY_...]) above it");
        RegValue value;
        if (!ParseValueLine(line, &value)) return false;
        out->back().values.push_back(std::move(value));
      }
    }
    if (!sawHeader) {
      index_ = 0;
      return Fail(std::string("expected \"") + kRegTextHeader + "\" as the first line");
    }
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    *error_ = "line " + std::to_string(index_ + 1) + ": " + why;
    return false;
  }

  bool ParseKeyLine(std::string_view line, std::vector<RegKeyBlock>* out) {
    // This also stops a lone "[", so the line has at least two characters when size() - 2 is
    // taken. Just the outer brackets are removed, and a ']' inside a key name survives.
    if (line.back() != ']') return Fail("a key line must end with ']'");
    auto inner = line.substr(1, line.size() - 2);
    // Must precede ToUtf16, so that malformed bytes are reported rather than converted into some
    // other name.
    if (!IsValidUtf8(inner)) return Fail("the key name is not valid UTF-8");
    RegKeyBlock block;
    if (!ParseRootedKeyPath(ToUtf16(inner), &block.root, &block.path)) {
      return Fail("a key must start with HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER");
    }
    if (auto problem = KeyPathProblem(block.path)) return Fail(*problem);
    block.line = static_cast<int>(index_ + 1);
    out->push_back(std::move(block));
    return true;
  }

  // Splits the line into name, '=' and data, and sets the type from the data's prefix. No blanks
  // are accepted around the '='; the ends of the line were trimmed by Run.
  bool ParseValueLine(std::string_view line, RegValue* value) {
    std::size_t pos = 0;
    std::string why;
    if (line.front() == '@') {
      pos = 1;
    } else if (line.front() == '"') {
      if (!ParseQuotedText(line, pos, &value->name, &why)) return Fail("value name: " + why);
      // Gives the unnamed value a single spelling, the one FormatRegValue writes.
      if (value->name.empty()) return Fail("the unnamed value is written @");
      if (!ValidRegName(value->name)) {
        return Fail("a value name holds at most 255 characters and no NUL");
      }
    } else {
      return Fail("expected a key line [HKEY_...] or a value line \"name\"=data");
    }
    if (pos >= line.size() || line[pos] != '=') return Fail("expected '=' after the value name");
    std::string_view data = line.substr(pos + 1);

    if (StartsWith(data, "\"")) {
      value->type = REG_SZ;
      return ParseTextData(data, value);
    }
    if (StartsWith(data, "expand:")) {
      value->type = REG_EXPAND_SZ;
      return ParseTextData(data.substr(7), value);
    }
    if (StartsWith(data, "multi:")) {
      value->type = REG_MULTI_SZ;
      return ParseMultiData(data.substr(6), value);
    }
    if (StartsWith(data, "dword:")) {
      // Eight digits at most keep the number within 32 bits. An 'x' is refused because the prefix
      // that ParseUint32 needs is added here, and one from the file would double it.
      auto digits = data.substr(6);
      auto number = digits.size() >= 1 && digits.size() <= 8 &&
                            digits.find_first_of("xX") == std::string_view::npos
                        ? ParseUint32("0x" + std::string(digits))
                        : std::nullopt;
      if (!number) return Fail("dword: needs 1 to 8 hex digits");
      value->type = REG_DWORD;
      // Stored low byte first: "dword:1f" gives 1F 00 00 00, which FormatRegValue writes back as
      // dword:0000001f.
      value->data = {static_cast<std::uint8_t>(*number), static_cast<std::uint8_t>(*number >> 8),
                     static_cast<std::uint8_t>(*number >> 16),
                     static_cast<std::uint8_t>(*number >> 24)};
      return true;
    }
    if (StartsWith(data, "hex:")) {
      value->type = REG_BINARY;
      return ParseHexData(data.substr(4), value);
    }
    if (StartsWith(data, "hex(")) {
      // For "hex(2):01,00" the match is at 5, so the digits are data[4], "2", and the bytes start
      // at 7. Without a match the digits stay empty and the parse fails before `close` is used
      // again.
      std::size_t close = data.find("):");
      auto digits =
          close == std::string_view::npos ? std::string_view() : data.substr(4, close - 4);
      auto type = !digits.empty() && digits.size() <= 8 &&
                          digits.find_first_of("xX") == std::string_view::npos
                      ? ParseUint32("0x" + std::string(digits))
                      : std::nullopt;
      if (!type) return Fail("hex(TYPE): needs the type number in 1 to 8 hex digits");
      value->type = *type;
      return ParseHexData(data.substr(close + 2), value);
    }
    return Fail("unknown data form (expected \"text\", expand:, multi:, dword:, hex: or hex(N):)");
  }

  // Handles the quoted part of both plain and expand: data, whose type the caller has already set.
  bool ParseTextData(std::string_view data, RegValue* value) {
    std::size_t pos = 0;
    std::u16string text;
    std::string why;
    if (!ParseQuotedText(data, pos, &text, &why)) return Fail(why);
    if (pos != data.size()) return Fail("unexpected text after the closing '\"'");
    if (text.find(u'\0') != std::u16string::npos) {
      return Fail("a text cannot hold NUL (write such data as hex(N):)");
    }
    // The file leaves the terminator out and the stored data has it: "ab" becomes 61 00 62 00 00
    // 00. CleanString takes it off again on export.
    text.push_back(u'\0');
    value->data = Utf16Bytes(text);
    return true;
  }

  // Reads "a","b" with nothing but a comma between the texts. No texts at all is valid and stores
  // the closing terminator alone, matching what CleanMulti accepts.
  bool ParseMultiData(std::string_view data, RegValue* value) {
    std::vector<std::u16string> texts;
    std::size_t pos = 0;
    while (pos < data.size()) {
      if (!texts.empty()) {
        if (data[pos] != ',') return Fail("expected ',' between the texts of multi:");
        ++pos;
      }
      std::u16string text;
      std::string why;
      if (!ParseQuotedText(data, pos, &text, &why)) return Fail(why);
      // An empty text or an inner NUL would read back as a different list, since NUL is what
      // separates the texts.
      if (text.empty() || text.find(u'\0') != std::u16string::npos) {
        return Fail("the texts of multi: must be non-empty and hold no NUL (use hex(7):)");
      }
      texts.push_back(std::move(text));
    }
    value->data = MultiBytes(texts);
    return true;
  }

  // Hex data may continue over following lines: each continued line ends with '\'.
  bool ParseHexData(std::string_view first, RegValue* value) {
    const std::size_t startIndex = index_;
    // Continued lines are joined before any byte is parsed, so the comma ending one line separates
    // its last byte from the first of the next. Blank and ';' lines are not skipped in here; they
    // become part of the data.
    std::string joined(Trim(first));
    while (!joined.empty() && joined.back() == '\\') {
      joined.pop_back();
      if (index_ + 1 >= lines_.size()) return Fail("the file ends inside continued hex data");
      // Moves the position shared with Run, which then resumes after the last continued line.
      ++index_;
      joined += Trim(lines_[index_]);
    }
    auto bytes = ParseHexList(joined);
    if (!bytes) {
      // The fault may lie in any of the joined lines, so the message names the one where the value
      // starts.
      index_ = startIndex;
      return Fail("bad hex data (expected bytes like 01,02,ff)");
    }
    value->data = std::move(*bytes);
    return true;
  }

  std::vector<std::string_view> lines_;
  // Zero-based; Fail and RegKeyBlock::line add one.
  std::size_t index_ = 0;
  std::string* error_;
};

}  // namespace

// The two roots are the whole choice here: any root other than HKEY_LOCAL_MACHINE is shown as
// HKEY_CURRENT_USER.
std::string RegKeyDisplayName(HKey root, std::u16string_view path) {
  std::string name = root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  if (!path.empty()) name += "\\" + ToUtf8(path);
  return name;
}

bool CanonicalKeyPath(HKey root, std::u16string_view path, std::u16string* out,
                      std::string* error) {
  HKey key;
  // Opens the full path first, so a missing key is reported under the caller's whole spelling and
  // `out` stays untouched.
  if (RegOpenKeyEx(root, path, &key) != ERROR_SUCCESS) {
    *error =
        ClipForMessage(RegKeyDisplayName(root, path), kMessagePathChars) + ": " + LastErrorText();
    return false;
  }
  out->clear();
  HKey current = root;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    // Starts from the caller's spelling and takes the stored one when the parent lists a match:
    // "software\qv" becomes "Software\QV" if that is how the keys are stored. A name not found in
    // the list stays as given.
    std::u16string stored(part);
    for (const auto& name : RegListSubKeys(current)) {
      if (EqualsNoCase(name, part)) {
        stored = name;
        break;
      }
    }
    if (!out->empty()) out->push_back(u'\\');
    *out += stored;
    if (RegOpenKeyEx(current, part, &current) != ERROR_SUCCESS) {
      *error =
          ClipForMessage(RegKeyDisplayName(root, *out), kMessagePathChars) + ": " + LastErrorText();
      return false;
    }
    start = end + 1;
  }
  return true;
}

namespace {

// A key's name for a message: a path of any length still gives one readable line.
std::string KeyForMessage(HKey root, std::u16string_view path) {
  std::u16string name = root == HKEY_LOCAL_MACHINE ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
  if (!path.empty()) name.append(u"\\").append(path);
  return ClipForMessage(name, kMessagePathChars);
}

// Appends `key` (at `path`, `depth` levels below `root`) and its tree. Each subkey is
// opened by name below its parent, so a key costs the same at any depth; a subkey that
// no import could give back stops the walk before it descends any further.
bool ReadKeyTree(HKey root, HKey key, const std::u16string& path, std::size_t depth,
                 std::vector<RegKeyBlock>* out, std::string* error) {
  auto fail = [&](const std::u16string& where) {
    *error = KeyForMessage(root, where) + ": " + LastErrorText();
    return false;
  };
  // These counts are what the two lists below are checked against.
  std::uint32_t subKeyCount = 0;
  std::uint32_t valueCount = 0;
  if (RegQueryInfoKey(key, &subKeyCount, nullptr, &valueCount, nullptr, nullptr) != ERROR_SUCCESS) {
    return fail(path);
  }
  RegKeyBlock block{root, path, RegListValues(key)};
  auto subKeys = RegListSubKeys(key);
  // The list calls cannot report a failure; a short list means one.
  if (block.values.size() != valueCount || subKeys.size() != subKeyCount) {
    *error =
        KeyForMessage(root, path) + ": the key could not be read whole (" + LastErrorText() + ")";
    return false;
  }
  // Added before the subkeys are visited, which puts parents ahead of children. Blocks already
  // added stay in `out` if a later key fails.
  out->push_back(std::move(block));
  for (const auto& name : subKeys) {
    std::u16string subPath = path.empty() ? name : path + u"\\" + name;
    // Uses the same bounds as KeyPathProblem, and `depth` must match the way it counts levels;
    // that is why its result can be dereferenced without a test. Change the two together. The
    // check also limits the recursion. Names with unwritable characters are not looked for here;
    // FormatRegistryText refuses those.
    if (depth + 1 > kMaxRegKeyDepth || subPath.size() > kMaxRegKeyPathLength) {
      *error = KeyForMessage(root, subPath) + ": " + *KeyPathProblem(subPath) +
               ", which import refuses (delete the key)";
      return false;
    }
    HKey sub;
    if (RegOpenKeyEx(key, name, &sub) != ERROR_SUCCESS) return fail(subPath);
    if (!ReadKeyTree(root, sub, subPath, depth + 1, out, error)) return false;
  }
  return true;
}

}  // namespace

bool ReadRegistryTree(HKey root, const std::u16string& path, std::vector<RegKeyBlock>* out,
                      std::string* error) {
  HKey key;
  if (RegOpenKeyEx(root, path, &key) != ERROR_SUCCESS) {
    *error = KeyForMessage(root, path) + ": " + LastErrorText();
    return false;
  }
  // Levels are separators plus one: "a\b" is 2, and the root itself is 0.
  const std::size_t depth =
      path.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(path.begin(), path.end(), u'\\'));
  return ReadKeyTree(root, key, path, depth, out, error);
}

// Tries the readable form for the type and falls through to hex when the bytes do not fit it, for
// instance a REG_DWORD of 3 bytes or a REG_SZ without its terminator. `line` is extended only
// after the check succeeds, so the fallback starts from a plain name and '='.
std::string FormatRegValue(const RegValue& value) {
  std::string line = value.name.empty() ? "@" : QuoteText(value.name);
  line += '=';
  const std::span<const std::uint8_t> data(value.data);
  switch (value.type) {
    case REG_SZ:
      if (auto text = CleanString(data)) return line + QuoteText(*text);
      break;
    case REG_EXPAND_SZ:
      if (auto text = CleanString(data)) return line + "expand:" + QuoteText(*text);
      break;
    case REG_MULTI_SZ:
      if (auto texts = CleanMulti(data)) {
        line += "multi:";
        for (std::size_t i = 0; i < texts->size(); ++i) {
          if (i != 0) line += ',';
          line += QuoteText((*texts)[i]);
        }
        return line;
      }
      break;
    case REG_DWORD:
      if (data.size() == 4) {
        char buffer[16];
        // The top byte is cast to unsigned before its shift, since 0x80 and above shifted by 24
        // would not fit a signed int.
        std::snprintf(buffer, sizeof buffer, "dword:%08x",
                      static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16)) |
                          (static_cast<unsigned>(data[3]) << 24));
        return line + buffer;
      }
      break;
    default:
      break;
  }
  if (value.type == REG_BINARY) {
    line += "hex:";
  } else {
    // Room for the longest case, "hex(ffffffff):", 14 characters and the NUL.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
    line += buffer;
  }
  AppendHexData(line, data);
  return line;
}

bool FormatRegistryText(const std::vector<RegKeyBlock>& blocks, std::string* out,
                        std::string* error) {
  std::string text = std::string(kRegTextHeader) + "\n";
  for (const auto& block : blocks) {
    // Checked before the path is converted to UTF-8 for the key line. The text is built in a
    // local, so a refusal leaves `out` as it was.
    if (auto problem = KeyPathProblem(block.path)) {
      *error = KeyForMessage(block.root, block.path) + ": " + *problem +
               ", which the text form cannot carry";
      return false;
    }
    text += "\n[";
    text += RegKeyDisplayName(block.root, block.path);
    text += "]\n";
    for (const auto& value : block.values) {
      text += FormatRegValue(value);
      text += '\n';
    }
  }
  *out = std::move(text);
  return true;
}

bool ParseRegistryText(std::string_view text, std::vector<RegKeyBlock>* out, std::string* error) {
  // Parsing fills a local list: Run needs an empty one, and the caller's blocks are replaced only
  // on success.
  std::vector<RegKeyBlock> blocks;
  Parser parser(text, error);
  if (!parser.Run(&blocks)) return false;
  *out = std::move(blocks);
  return true;
}

bool WriteRegistryBlocks(const std::vector<RegKeyBlock>& blocks, std::string* error) {
  // One transaction: an import stopped part way (a full disk, a killed process) leaves
  // the registry as it was.
  RegTransaction txn;
  if (!txn.ok()) {
    *error = "cannot start a transaction: " + LastErrorText();
    return false;
  }
  // Blocks are applied in list order, each opened by its full path, so they need not be grouped
  // under their parents.
  for (const auto& block : blocks) {
    HKey key;
    if (RegCreateKeyEx(block.root, block.path, &key) != ERROR_SUCCESS) {
      *error = ClipForMessage(RegKeyDisplayName(block.root, block.path), kMessagePathChars) + ": " +
               LastErrorText();
      return false;
    }
    for (const auto& value : block.values) {
      if (RegSetValueEx(key, value.name, value.type, value.data.data(),
                        static_cast<std::uint32_t>(value.data.size())) != ERROR_SUCCESS) {
        *error =
            ClipForMessage(RegKeyDisplayName(block.root, block.path), kMessagePathChars) + " " +
            (value.name.empty() ? std::string("@") : "\"" + ClipForMessage(value.name) + "\"") +
            ": " + LastErrorText();
        return false;
      }
    }
  }
  // The sole point where the writes are made to last; every earlier return leaves the transaction
  // uncommitted.
  if (!txn.Commit()) {
    *error = "cannot commit: " + LastErrorText();
    return false;
  }
  return true;
}

}  // namespace qv::devtools
