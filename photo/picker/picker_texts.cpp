/*
 * Picks the string block of the user's language and reads texts from it, with English behind it.
 * Block numbers are themselves strings of the table, turned into numbers by ReadDecimal. The
 * constructor that takes a code first sets up English, so each early return leaves a usable
 * object; FromSettings feeds it the registry's code.
 */
#include "photo/picker/picker_texts.h"

#include <array>
#include <limits>
#include <optional>

#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "launcher/main_app.h"
#include "resources/photo/photo_strings.h"

namespace qv::photo {
namespace {

using namespace qv::platform;

struct LanguageCode {
  std::u16string_view code;
  // The number of a string that holds the block's number as text, not the block itself.
  std::uint32_t blockString;
};

constexpr std::array<LanguageCode, 6> kLanguages = {{
    {u"EN", kFirstLanguageString + 0},
    {u"DE", kFirstLanguageString + 1},
    {u"FR", kFirstLanguageString + 2},
    {u"ES", kFirstLanguageString + 3},
    {u"IT", kFirstLanguageString + 4},
    {u"NL", kFirstLanguageString + 5},
}};

// The value is read through a buffer of 12 characters.
constexpr std::size_t kMaxLanguageCodeLength = 11;

bool IsBlank(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

std::uint32_t BlockNumber(std::uint32_t stringId) {
  return static_cast<std::uint32_t>(ReadDecimal(PhotoString(stringId)));
}

}  // namespace

std::int32_t ReadDecimal(std::u16string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at]))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + (text[at] - u'0');
    // Stopping one above the maximum leaves room for -2147483648 and keeps long runs of digits
    // from overflowing: the next step reaches 21474836489 at most.
    if (value > kMax + 1) value = kMax + 1;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(value > kMax ? kMax : value);
}

PickerTexts::PickerTexts() : base_(BlockNumber(kFirstLanguageString)), chosen_(base_) {}

PickerTexts::PickerTexts(std::u16string_view code) : PickerTexts() {
  if (code.size() != 2) return;
  for (const LanguageCode& language : kLanguages) {
    if (!EqualsNoCase(code, language.code)) continue;
    const std::uint32_t block = BlockNumber(language.blockString);
    // For "de" the block is 3000 and the marker is string 3998. A missing marker reads as 0, which
    // keeps English.
    if (ReadDecimal(PhotoString(block + kBlockMarker)) != 0) chosen_ = block;
    return;
  }
}

PickerTexts PickerTexts::FromSettings() {
  HKey suite;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, launcher::kSuiteKey, &suite) != ERROR_SUCCESS) {
    return PickerTexts();
  }
  const std::optional<std::u16string> code = RegReadString(suite, launcher::kLangValue);
  RegCloseKey(suite);
  if (!code || code->size() > kMaxLanguageCodeLength) return PickerTexts();
  return PickerTexts(*code);
}

std::u16string_view PickerTexts::Text(std::uint32_t englishId) const {
  // With German chosen, English number 2010 becomes 3000 + (2010 - 2000) = 3010.
  const std::u16string_view chosen = PhotoString(chosen_ + (englishId - base_));
  if (!chosen.empty() && chosen != u"-") return chosen;
  return PhotoString(englishId);
}

std::u16string_view PickerTexts::Entry(std::uint32_t offset) const {
  return Text(base_ + offset);
}

}  // namespace qv::photo
