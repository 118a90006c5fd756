// The suite's UTF-16 texts as Qt strings and back, without a detour through UTF-8.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qv::platform {

inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

}  // namespace qv::platform
