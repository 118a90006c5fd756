/*
 * Turns menu text into nested Menu handles, line by line. Tokenize splits a line into bare words
 * and quoted texts, and ParseMenu acts on the first word. Two stacks follow the nesting: one holds
 * the menus being filled, the other the parent and title each open POPUP needs at its END. The
 * first bad line ends the parse, and LoadMenuResource reports that error and returns an invalid
 * menu.
 */
#include "common/platform/ui/menu/menu_resource.h"

#include <cstdio>
#include <vector>

#include "common/platform/resources.h"
#include "common/platform/text.h"

namespace qv::platform {

namespace {

// The words of one line: keywords, numbers and quoted texts.
struct Token {
  std::u16string text;
  // Lets the parser tell a title, which must be quoted, from a flag word, which must not be.
  bool quoted = false;
};

// Fails only when a quoted text is still open at the end of the line; a blank line succeeds with
// no tokens.
bool Tokenize(std::u16string_view line, std::vector<Token>& tokens) {
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t'))
      ++pos;
    if (pos >= line.size()) return true;
    Token token;
    if (line[pos] == u'"') {
      token.quoted = true;
      ++pos;
      bool closed = false;
      while (pos < line.size()) {
        const char16_t c = line[pos++];
        if (c != u'"') {
          token.text += c;
        } else if (pos < line.size() && line[pos] == u'"') {
          // Two quotes in a row stand for one and the text goes on, so "Say ""hi""" reads as Say
          // "hi", its last quote closing it.
          token.text += u'"';
          ++pos;
        } else {
          closed = true;
          break;
        }
      }
      if (!closed) return false;
    } else {
      while (pos < line.size() && line[pos] != u' ' && line[pos] != u'\t')
        token.text += line[pos++];
    }
    tokens.push_back(std::move(token));
  }
}

std::optional<int> CommandNumber(const Token& token) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
  // overflow.
  if (token.quoted || token.text.empty() || token.text.size() > 9) return std::nullopt;
  int value = 0;
  for (char16_t c : token.text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return value;
}

}  // namespace

std::optional<Menu> ParseMenu(std::u16string_view text, std::string* error) {
  // The innermost menu is last. There is one more entry here than in popups, so open.back() exists
  // even at the top level.
  std::vector<Menu> open{Menu::CreatePopupMenu()};
  std::vector<std::pair<Menu, std::u16string>> popups;  // a POPUP waiting for its END
  int lineNumber = 0;
  auto fail = [&](const std::string& what) -> std::optional<Menu> {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + what;
    return std::nullopt;
  };
  for (const std::u16string_view line : SplitLines(text)) {
    ++lineNumber;
    std::vector<Token> tokens;
    if (!Tokenize(line, tokens)) return fail("unterminated text");
    // The quoted test comes first because a quoted text may be empty and has no front(); a bare
    // word has at least one character.
    if (tokens.empty() || (!tokens[0].quoted && tokens[0].text.front() == u';')) continue;
    const std::u16string& keyword = tokens[0].text;
    if (keyword == u"ITEM") {
      if (tokens.size() < 3 || !CommandNumber(tokens[1]) || !tokens[2].quoted) {
        return fail("expected: ITEM command \"text\"");
      }
      std::uint32_t flags = MF_STRING;
      for (std::size_t i = 3; i < tokens.size(); ++i) {
        if (tokens[i].text == u"GRAYED" && !tokens[i].quoted) {
          flags |= MF_GRAYED;
        } else if (tokens[i].text == u"CHECKED" && !tokens[i].quoted) {
          flags |= MF_CHECKED;
        } else {
          return fail("unexpected \"" + ToUtf8(tokens[i].text) + "\"");
        }
      }
      open.back().Append(flags, *CommandNumber(tokens[1]), tokens[2].text);
    } else if (keyword == u"SEPARATOR" && tokens.size() == 1) {
      open.back().Append(MF_SEPARATOR, 0, u"");
    } else if (keyword == u"POPUP") {
      if (tokens.size() != 2 || !tokens[1].quoted) return fail("expected: POPUP \"text\"");
      popups.emplace_back(open.back(), tokens[1].text);
      open.push_back(Menu::CreatePopupMenu());
    } else if (keyword == u"END" && tokens.size() == 1) {
      if (popups.empty()) return fail("END without POPUP");
      Menu inner = open.back();
      open.pop_back();
      auto [outer, title] = popups.back();
      popups.pop_back();
      // outer shares its list with the handle still in open, so the submenu lands in the menu that
      // later lines go on filling.
      outer.Append(MF_POPUP, 0, title, inner);
    } else {
      return fail("unexpected \"" + ToUtf8(keyword) + "\"");
    }
  }
  // The innermost unclosed POPUP is named, with the number of the last line read.
  if (!popups.empty()) return fail("POPUP \"" + ToUtf8(popups.back().second) + "\" without END");
  return open.front();
}

Menu LoadMenuResource(const ResourceModule& module, std::uint32_t id) {
  // dlsym gives an object pointer; POSIX guarantees it converts to a function pointer.
  auto entry = reinterpret_cast<MenuEntry>(module.Entry(kMenuEntry));
  if (entry == nullptr) return {};
  const char16_t* text = entry(id);
  if (text == nullptr) return {};
  std::string error;
  auto parsed = ParseMenu(text, &error);
  if (!parsed) {
    ReportBrokenResource("menu", id, error);
    return {};
  }
  return *parsed;
}

}  // namespace qv::platform
