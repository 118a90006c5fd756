/*
 * Keeps the set of internal formats in step with numbered registry values and uses it to shorten
 * telephone numbers. Loading and clearing both count up from 1 and stop at the first number that
 * fails, so saving must number its values without gaps. Saving clears, writes the checked rows and
 * loads again, which makes the set reflect what was stored. ShortenToExtension works on the loaded
 * set alone and does not touch the registry.
 */
#include "common/settings/internal_formats.h"

#include <algorithm>
#include <optional>

#include "common/platform/registry/registry.h"
#include "common/settings/settings_layout.h"

namespace qv::settings {

using namespace qv::platform;

namespace {

std::u16string FormatValueName(int number) {
  const std::string digits = std::to_string(number);
  return std::u16string(kFormatInternalPrefix) + std::u16string(digits.begin(), digits.end());
}

// Accepts ASCII digits alone; digits of other scripts are dropped like punctuation.
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

}  // namespace

// The map's transparent comparison finds a string_view without building a string. The match is
// exact, case included.
int InternalFormats::DigitsOf(std::u16string_view format) const {
  const auto it = digits_.find(format);
  return it == digits_.end() ? 0 : it->second;
}

void LoadInternalFormats(InternalFormats& formats) {
  formats.Clear();
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &key) != ERROR_SUCCESS) return;
  for (int number = 1;; ++number) {
    const std::u16string name = FormatValueName(number);
    std::uint32_t size = 0;
    // Asks for the size in bytes first. The limit is 2 * 256 = 512, so 255 characters with their
    // terminator just fit. An oversized value is skipped and counting goes on, while a failed
    // query ends the loop.
    if (RegQueryValueEx(key, name, nullptr, nullptr, &size) != ERROR_SUCCESS) break;
    // Room for kMaxFormatLength characters and the terminator.
    if (size > 2 * (kMaxFormatLength + 1)) continue;
    const std::optional<std::u16string> text = RegReadString(key, name);
    // Equal texts under different numbers become one entry, so the set can be smaller than the
    // count of stored values.
    if (text) formats.Add(*text, kExtensionDigits);
  }
  RegCloseKey(key);
}

void ClearInternalFormats(InternalFormats& formats) {
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &key) == ERROR_SUCCESS) {
    // The delete is itself the loop condition, so the body is empty; values after a gap are not
    // reached.
    for (int number = 1; RegDeleteValue(key, FormatValueName(number)) == ERROR_SUCCESS; ++number) {
    }
    RegCloseKey(key);
  }
  formats.Clear();
}

void SaveInternalFormats(InternalFormats& formats, const CheckListView& list) {
  // Must come before writing: saving two rows over five old values would otherwise leave numbers 3
  // to 5 to be loaded again.
  ClearInternalFormats(formats);
  HKey key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &key) == ERROR_SUCCESS) {
    int number = 0;
    const int rows = list.RowCount();
    for (int row = 0; row < rows; ++row) {
      if (list.StateImage(row) == CheckListView::kUncheckedImage) continue;
      const std::u16string text = list.RowText(row);
      // The number advances for checked rows alone, so skipped rows leave no gap that would end a
      // later load early.
      RegWriteString(key, FormatValueName(++number),
                     std::u16string_view(text).substr(0, kMaxFormatLength));
    }
    RegCloseKey(key);
  }
  LoadInternalFormats(formats);
}

void MarkInternalFormats(const InternalFormats& formats, CheckListView& list) {
  const int rows = list.RowCount();
  for (int row = 0; row < rows; ++row) {
    if (formats.Contains(list.RowText(row))) list.SetChecked(row, true);
  }
}

bool ShortenToExtension(const InternalFormats& formats, std::u16string_view format,
                        std::u16string& number) {
  const int wanted = formats.DigitsOf(format);
  // Rejects 0, which means the format is not in the set, and negative counts before the cast to an
  // unsigned type.
  if (wanted < 1 || wanted > kMaxExtensionDigits) return false;
  const auto count = static_cast<std::size_t>(wanted);
  if (number.size() < count) return false;
  std::u16string digits;
  // Collects from the end, so the digits arrive reversed. For "+1 (555) 123-4567" and 5 it gathers
  // "76543", passing over the dash, and the reverse below gives "34567".
  for (auto it = number.rbegin(); it != number.rend() && digits.size() < count; ++it) {
    if (IsDigit(*it)) digits.push_back(*it);
  }
  if (digits.size() < count) return false;
  std::reverse(digits.begin(), digits.end());
  // The caller's string is first changed here, after every check has passed, so a false return
  // leaves it intact.
  number = std::move(digits);
  return true;
}

}  // namespace qv::settings
