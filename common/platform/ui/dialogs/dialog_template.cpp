/*
 * Turns the text form of a dialog into a DialogTemplate and back, and scales dialog units to
 * pixels. LoadDialogTemplate fetches a text from a resource library and hands it to
 * ParseDialogTemplate, which goes line by line: a LineReader yields the tokens, the first word
 * picks ParseHeader or ParseItem, and the first error ends the whole parse. The DIALOG line must
 * come before the controls. FormatDialogTemplate writes the same grammar, so a change to tokens or
 * options has to be made on both sides.
 */
#include "common/platform/ui/dialogs/dialog_template.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

#include "common/platform/resources.h"
#include "common/platform/text.h"

namespace qv::platform {

namespace {

// Searched in both directions, so a class and its keyword each appear once; keywords match
// case-sensitively. A class without a row here cannot be parsed, and its name comes out empty when
// formatted. The stated size must equal the number of rows: too few still compile and leave
// PushButton entries with an empty name.
constexpr std::array<std::pair<ControlClass, std::u16string_view>, 16> kClassNames{{
    {ControlClass::PushButton, u"BUTTON"},
    {ControlClass::OwnerDrawButton, u"OWNERDRAW"},
    {ControlClass::CheckBox, u"CHECKBOX"},
    {ControlClass::RadioButton, u"RADIO"},
    {ControlClass::GroupBox, u"GROUPBOX"},
    {ControlClass::Static, u"STATIC"},
    {ControlClass::TapLabel, u"TAPLABEL"},
    {ControlClass::Edit, u"EDIT"},
    {ControlClass::ComboBox, u"COMBOBOX"},
    {ControlClass::DropDownCombo, u"DROPDOWN"},
    {ControlClass::DropDownList, u"DROPDOWNLIST"},
    {ControlClass::ListView, u"LISTVIEW"},
    {ControlClass::ListBox, u"LISTBOX"},
    {ControlClass::Tab, u"TAB"},
    {ControlClass::Image, u"IMAGE"},
    {ControlClass::Ink, u"INK"},
}};

// Reads one line of the text form, token by token.
class LineReader {
 public:
  explicit LineReader(std::u16string_view line) : line_(line) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ >= line_.size();
  }

  // The result is a view into the line, empty at its end. Quotes mean nothing here: "Clear
  // history" would be cut at the blank, so callers look with PeekQuote first.
  std::u16string_view Word() {
    SkipBlanks();
    const std::size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] != u' ' && line_[pos_] != u'\t')
      ++pos_;
    return line_.substr(start, pos_ - start);
  }

  bool PeekQuote() {
    SkipBlanks();
    return pos_ < line_.size() && line_[pos_] == u'"';
  }

  bool PeekHash() {
    SkipBlanks();
    return pos_ < line_.size() && line_[pos_] == u'#';
  }

  // A number in decimal or, with 0x, hexadecimal; a leading "-" for decimal only.
  template <class T>
  std::optional<T> Number() {
    // The word is consumed even when it turns out not to be a number.
    const std::string word = ToUtf8(Word());
    if (word.empty()) return std::nullopt;
    T value{};
    const char* first = word.data();
    const char* last = word.data() + word.size();
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
      first += 2;
      base = 16;
    }
    const auto [end, error] = std::from_chars(first, last, value, base);
    // The whole word has to be used up: 12px is refused, and so is -0x10, where decimal reading
    // stops at the x.
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
  }

  // A text between quotes; "" inside stands for one quote.
  std::optional<std::u16string> Quoted() {
    if (!PeekQuote()) return std::nullopt;
    ++pos_;
    std::u16string text;
    while (pos_ < line_.size()) {
      // For "a""b" the second quote is followed by a third, so one quote is kept and both are
      // passed over, giving a"b; the last quote has none after it and ends the text.
      const char16_t c = line_[pos_++];
      if (c != u'"') {
        text.push_back(c);
      } else if (pos_ < line_.size() && line_[pos_] == u'"') {
        text.push_back(u'"');
        ++pos_;
      } else {
        return text;
      }
    }
    // The line ended before a closing quote.
    return std::nullopt;
  }

 private:
  void SkipBlanks() {
    while (pos_ < line_.size() && (line_[pos_] == u' ' || line_[pos_] == u'\t'))
      ++pos_;
  }

  std::u16string_view line_;
  std::size_t pos_ = 0;
};

struct LineError {
  std::string what;
};

// Reads what follows the class keyword: five required numbers, then text, #resource and STYLE in
// any order, a repeated one replacing the earlier. `error` is set only when the result is nullopt.
std::optional<DialogItem> ParseItem(ControlClass kind, LineReader& reader, std::string& error) {
  DialogItem item;
  item.kind = kind;
  // Separate statements fix the reading order; as arguments of one call the numbers could be taken
  // in any order.
  const auto id = reader.Number<int>();
  const auto x = reader.Number<int>();
  const auto y = reader.Number<int>();
  const auto cx = reader.Number<int>();
  const auto cy = reader.Number<int>();
  if (!id || !x || !y || !cx || !cy) {
    error = "expected: CLASS id x y width height";
    return std::nullopt;
  }
  if (*id < kNoControlId || *cx < 0 || *cy < 0) {
    error = "identifier below -1 or negative size";
    return std::nullopt;
  }
  item.id = *id;
  // The text gives a size, the rectangle holds edges: 7 10 226 12 becomes left 7, top 10, right
  // 233, bottom 22.
  item.units = {*x, *y, *x + *cx, *y + *cy};
  while (!reader.AtEnd()) {
    if (reader.PeekQuote()) {
      auto text = reader.Quoted();
      if (!text) {
        error = "unterminated text";
        return std::nullopt;
      }
      item.text = std::move(*text);
    } else if (reader.PeekHash()) {
      // The number must touch the sign: #140 leaves 140 for a reader of its own, while "# 140"
      // leaves nothing and fails.
      const std::u16string_view word = reader.Word().substr(1);
      LineReader number(word);
      const auto resource = number.Number<std::uint32_t>();
      if (!resource || *resource == 0) {
        error = "expected a resource number after #";
        return std::nullopt;
      }
      item.resource = *resource;
    } else {
      const std::u16string_view word = reader.Word();
      if (word != u"STYLE") {
        error = "unexpected \"" + ToUtf8(word) + "\"";
        return std::nullopt;
      }
      const auto style = reader.Number<std::uint32_t>();
      if (!style) {
        error = "expected a number after STYLE";
        return std::nullopt;
      }
      item.style = *style;
    }
  }
  return item;
}

// Fills `result` as it goes, so after a failure it may be half set and has to be dropped, as
// ParseDialogTemplate does.
bool ParseHeader(LineReader& reader, DialogTemplate& result, std::string& error) {
  const auto cx = reader.Number<int>();
  const auto cy = reader.Number<int>();
  auto title = reader.Quoted();
  if (!cx || !cy || !title || *cx < 0 || *cy < 0) {
    error = "expected: DIALOG width height \"title\"";
    return false;
  }
  result.units = {*cx, *cy};
  result.title = std::move(*title);
  while (!reader.AtEnd()) {
    const std::u16string_view word = reader.Word();
    if (word == u"FONT") {
      const auto points = reader.Number<int>();
      auto face = reader.Quoted();
      if (!points || *points <= 0 || !face) {
        error = "expected: FONT points \"face\"";
        return false;
      }
      result.pointSize = *points;
      result.fontFace = std::move(*face);
    } else if (word == u"STYLE") {
      const auto style = reader.Number<std::uint32_t>();
      if (!style) {
        error = "expected a number after STYLE";
        return false;
      }
      result.style = *style;
    } else {
      error = "unexpected \"" + ToUtf8(word) + "\"";
      return false;
    }
  }
  return true;
}

void AppendQuoted(std::u16string& out, std::u16string_view text) {
  out += u'"';
  for (char16_t c : text) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
}

void AppendNumber(std::u16string& out, long long value) {
  out += ToUtf16(std::to_string(value));
}

void AppendHex(std::u16string& out, std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", value);
  out += ToUtf16(buffer);
}

// Division truncates towards zero, so half the divisor is added away from zero first: 7 * 6 / 4 is
// 10.5 and gives (42 + 2) / 4 = 11, and -7 gives -11. The product is 64 bits wide so that it
// cannot overflow. The denominator must be positive.
int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

// Parsing does not refuse duplicate identifiers; the first item wins. The pointer goes into
// `items` and is lost when that vector changes.
const DialogItem* DialogTemplate::Find(int id) const {
  if (id == kNoControlId) return nullptr;
  for (const DialogItem& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

std::u16string_view ControlClassName(ControlClass kind) {
  for (const auto& [value, name] : kClassNames) {
    if (value == kind) return name;
  }
  return u"";
}

std::optional<ControlClass> ControlClassFromName(std::u16string_view name) {
  for (const auto& [value, known] : kClassNames) {
    if (known == name) return value;
  }
  return std::nullopt;
}

std::optional<DialogTemplate> ParseDialogTemplate(std::u16string_view text, std::string* error) {
  DialogTemplate result;
  bool header = false;
  int lineNumber = 0;
  std::string why;
  auto fail = [&](const std::string& what) -> std::optional<DialogTemplate> {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + what;
    return std::nullopt;
  };
  for (const std::u16string_view line : SplitLines(text)) {
    // Blank and comment lines count too, so the number in an error matches the text.
    ++lineNumber;
    LineReader reader(line);
    if (reader.AtEnd()) continue;
    const std::u16string_view keyword = reader.Word();
    // front() needs a non-empty word, which the AtEnd test above ensures.
    if (keyword.front() == u';') continue;
    if (keyword == u"DIALOG") {
      if (header) return fail("a second DIALOG line");
      if (!ParseHeader(reader, result, why)) return fail(why);
      header = true;
      continue;
    }
    const auto kind = ControlClassFromName(keyword);
    if (!kind) return fail("unknown control class \"" + ToUtf8(keyword) + "\"");
    if (!header) return fail("a control before the DIALOG line");
    auto item = ParseItem(*kind, reader, why);
    if (!item) return fail(why);
    result.items.push_back(std::move(*item));
  }
  if (!header) {
    lineNumber = 0;
    return fail("no DIALOG line");
  }
  return result;
}

std::u16string FormatDialogTemplate(const DialogTemplate& dialogTemplate) {
  std::u16string out = u"DIALOG ";
  AppendNumber(out, dialogTemplate.units.cx);
  out += u' ';
  AppendNumber(out, dialogTemplate.units.cy);
  out += u' ';
  // Title and face are written even when empty, because ParseHeader requires their quotes.
  AppendQuoted(out, dialogTemplate.title);
  out += u" FONT ";
  AppendNumber(out, dialogTemplate.pointSize);
  out += u' ';
  AppendQuoted(out, dialogTemplate.fontFace);
  if (dialogTemplate.style != 0) {
    out += u" STYLE ";
    AppendHex(out, dialogTemplate.style);
  }
  out += u'\n';
  for (const DialogItem& item : dialogTemplate.items) {
    out += ControlClassName(item.kind);
    for (int value :
         {item.id, item.units.left, item.units.top, item.units.width(), item.units.height()}) {
      out += u' ';
      AppendNumber(out, value);
    }
    if (item.style != 0) {
      out += u" STYLE ";
      AppendHex(out, item.style);
    }
    // Zero has to be left out, not written: ParseItem refuses #0.
    if (item.resource != 0) {
      out += u" #";
      AppendNumber(out, item.resource);
    }
    if (!item.text.empty()) {
      out += u' ';
      AppendQuoted(out, item.text);
    }
    out += u'\n';
  }
  return out;
}

std::optional<DialogTemplate> LoadDialogTemplate(const ResourceModule& module, std::uint32_t id) {
  // dlsym gives an object pointer; POSIX guarantees it converts to a function pointer.
  auto entry = reinterpret_cast<DialogTemplateEntry>(module.Entry(kDialogTemplateEntry));
  // A library without the entry, or without this number, is an ordinary "none" and goes
  // unreported; a text that fails to parse is reported.
  if (entry == nullptr) return std::nullopt;
  const char16_t* text = entry(id);
  if (text == nullptr) return std::nullopt;
  std::string error;
  // The template copies its strings, so it does not depend on the library's text afterwards.
  auto parsed = ParseDialogTemplate(text, &error);
  if (!parsed) ReportBrokenResource("dialog template", id, error);
  return parsed;
}

// Edges are scaled, not the width, so controls that touch in units still touch in pixels. A width
// can therefore differ from the Size overload's: with base.x 6, edges 1 and 2 become 2 and 3, one
// pixel apart, while a size of 1 becomes 2.
Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base) {
  return {MulDiv(units.left, base.x, 4), MulDiv(units.top, base.y, 8),
          MulDiv(units.right, base.x, 4), MulDiv(units.bottom, base.y, 8)};
}

Size DialogUnitsToPixels(Size units, DialogBaseUnits base) {
  return {MulDiv(units.cx, base.x, 4), MulDiv(units.cy, base.y, 8)};
}

}  // namespace qv::platform
