// Find's registry profile read and written straight through the registry, below the
// profile operations, so that tests see exactly what was stored.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/registry/registry.h"

namespace qv::find::test {

inline constexpr char16_t kFindKey[] = u"software\\Halvorsk, Inc.\\Quorvane Find";

using NamedText = std::pair<std::u16string, std::u16string>;

inline std::u16string SectionPath(std::u16string_view section) {
  return std::u16string(kFindKey) + u"\\" + std::u16string(section);
}

// Every value of a section in enumeration order, as name and text. A value that is not a
// terminated REG_SZ shows as "<type N>" or "<unterminated>", so a comparison fails on it.
inline std::vector<NamedText> StoredValues(std::u16string_view section) {
  using namespace qv::platform;
  std::vector<NamedText> values;
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SectionPath(section), &key) != ERROR_SUCCESS) {
    return values;
  }
  for (const RegValue& value : RegListValues(key)) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
      text += static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
    }
    if (value.type != REG_SZ) {
      text = u"<type ";
      for (const char digit : std::to_string(value.type))
        text += static_cast<char16_t>(digit);
      text += u">";
    } else if (text.empty() || text.back() != u'\0' || value.data.size() % 2 != 0) {
      text = u"<unterminated>";
    } else {
      text.pop_back();
    }
    values.emplace_back(value.name, std::move(text));
  }
  RegCloseKey(key);
  return values;
}

// A REG_DWORD of the "Options" section, or nothing.
inline std::optional<std::uint32_t> StoredOption(std::u16string_view name) {
  using namespace qv::platform;
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, SectionPath(u"Options"), &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> value = RegReadDword(key, name);
  RegCloseKey(key);
  return value;
}

inline void PutString(std::u16string_view section, std::u16string_view name,
                      std::u16string_view text) {
  using namespace qv::platform;
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, SectionPath(section), &key), ERROR_SUCCESS);
  ASSERT_EQ(RegWriteString(key, name, text), ERROR_SUCCESS);
  RegCloseKey(key);
}

inline void PutDword(std::u16string_view section, std::u16string_view name, std::uint32_t value) {
  using namespace qv::platform;
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, SectionPath(section), &key), ERROR_SUCCESS);
  ASSERT_EQ(RegWriteDword(key, name, value), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace qv::find::test
