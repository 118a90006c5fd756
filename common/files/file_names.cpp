/*
 * Works on file names as plain strings; only MakeUniqueFileName looks at the file system. It
 * splits the path into base and extension and puts a number between them until no file of that
 * name exists. The other functions edit or copy the text they are given, and TrimBlanks relies on
 * IsBlankCharacter for what counts as white space.
 */
#include "common/files/file_names.h"

#include <unicode/uchar.h>

#include "common/platform/files.h"

namespace qv::files {

namespace {

constexpr std::u16string_view kInvalidNameCharacters = u"\\/:*?\"<>|";
// A numbered candidate of a long path is held within this many characters.
constexpr std::size_t kLongPathLimit = 255;

std::u16string NumberSuffix(int n) {
  std::string digits = std::to_string(n);
  std::u16string suffix = u" (";
  suffix.append(digits.begin(), digits.end());
  suffix += u")";
  return suffix;
}

}  // namespace

bool IsBlankCharacter(char16_t c) {
  return u_isspace(c) != 0;
}

bool MakeValidFileName(std::u16string& text) {
  // Checked before anything is written, so a refused text stays as it was.
  if (text.empty() || text.size() > kMaxValidFileNameLength) return false;
  std::size_t i = 0;
  for (; i < text.size() && text[i] == u' '; ++i)
    text[i] = u'_';
  // Goes on where the leading blanks ended, so later blanks are kept: "  a/b" becomes "__a_b".
  for (; i < text.size(); ++i) {
    if (kInvalidNameCharacters.find(text[i]) != std::u16string_view::npos) text[i] = u'_';
  }
  return true;
}

void MakeUniqueFileName(std::u16string& path, int* numberUsed) {
  // A "." before the last "\" belongs to a folder: cutting there would number the
  // folder and point into one that does not exist.
  const std::size_t nameStart = path.rfind(u'\\');
  const std::size_t dot = path.rfind(u'.');
  const bool hasExtension =
      dot != std::u16string::npos && (nameStart == std::u16string::npos || dot > nameStart);
  const std::u16string base = hasExtension ? path.substr(0, dot) : path;
  const std::u16string extension = hasExtension ? path.substr(dot) : std::u16string();
  const bool longPath = path.size() >= 256;

  std::u16string candidate = path;
  int n = 0;
  // Each candidate is built from `base` again, so numbers do not pile up. The loop ends at 100
  // without testing that last candidate, which may therefore exist.
  while (platform::FileExists(candidate) && n < kMaxUniqueFileNumber) {
    ++n;
    const std::u16string suffix = NumberSuffix(n);
    std::u16string head = base;
    if (longPath) {
      // For a 256-character path ending in ".txt", " (1)" and the extension take 4 each, leaving
      // 247 for the head and 255 in all. The comparison keeps the unsigned subtraction from
      // wrapping.
      const std::size_t room = kLongPathLimit > suffix.size() + extension.size()
                                   ? kLongPathLimit - suffix.size() - extension.size()
                                   : 0;
      if (head.size() > room) head.resize(room);
    }
    candidate = head + suffix + extension;
  }
  path = candidate;
  if (numberUsed != nullptr) *numberUsed = n;
}

void FileNamePart(std::u16string_view path, std::u16string* name) {
  // A path ending in "\" gives an empty name.
  const std::size_t slash = path.rfind(u'\\');
  *name = std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

void TrimBlanks(std::u16string& text, std::uint32_t flags) {
  // The trailing side goes first; a text of blanks only is then already empty when the leading
  // side is looked at.
  if ((flags & kTrimTrailing) != 0) {
    std::size_t end = text.size();
    while (end > 0 && IsBlankCharacter(text[end - 1]))
      --end;
    text.resize(end);
  }
  if ((flags & kTrimLeading) != 0) {
    std::size_t start = 0;
    while (start < text.size() && IsBlankCharacter(text[start]))
      ++start;
    text.erase(0, start);
  }
}

}  // namespace qv::files
