/*
 * Writes dates and times as text in the user's locale, and reads which clock that locale uses.
 * FormatDate and FormatTime return a string through FormatToText, which runs the same platform
 * call once for the length and once for the characters. The file time pair converts to a calendar
 * time first, then formats straight into the caller's buffer and hands back the platform's count.
 */
#include "common/datetime/date_format.h"

#include "common/platform/locale.h"

namespace qv::datetime {

namespace {

using platform::LOCALE_USER_DEFAULT;

// Asks for the length first, then formats into a text of that many characters.
template <typename FormatCall>
std::u16string FormatToText(FormatCall format) {
  const int needed = format(nullptr, 0);
  if (needed <= 0) return {};
  std::u16string text(static_cast<std::size_t>(needed), u'\0');
  const int written = format(text.data(), needed);
  // Without this check a count of 0 would become -1 below, and the cast would ask resize for an
  // enormous length.
  if (written <= 0) return {};
  text.resize(static_cast<std::size_t>(written - 1));  // the terminator
  return text;
}

}  // namespace

std::u16string FormatDate(const SystemTime& date, std::uint32_t flags) {
  return FormatToText([&](char16_t* buffer, int length) {
    return platform::GetDateFormatW(LOCALE_USER_DEFAULT, flags, &date, nullptr, buffer, length);
  });
}

std::u16string FormatTime(const SystemTime& time, std::uint32_t flags) {
  return FormatToText([&](char16_t* buffer, int length) {
    return platform::GetTimeFormatW(LOCALE_USER_DEFAULT, flags | platform::TIME_NOSECONDS, &time,
                                    nullptr, buffer, length);
  });
}

int FormatFileDate(FileTime fileTime, std::uint32_t flags, char16_t* buffer, int length) {
  SystemTime date;
  if (!platform::FileTimeToSystemTime(fileTime, &date)) return 0;
  return platform::GetDateFormatW(LOCALE_USER_DEFAULT, flags, &date, nullptr, buffer, length);
}

int FormatFileTime(FileTime fileTime, std::uint32_t flags, char16_t* buffer, int length) {
  SystemTime time;
  if (!platform::FileTimeToSystemTime(fileTime, &time)) return 0;
  // Seconds stay unless the caller's flags drop them; TIME_NOSECONDS is not added here as it is in
  // FormatTime.
  return platform::GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &time, nullptr, buffer, length);
}

int Uses24HourClock() {
  char16_t value[4] = {};
  if (platform::GetLocaleInfoW(LOCALE_USER_DEFAULT, platform::LOCALE_ITIME, value, 4) <= 0) {
    return 0;
  }
  return value[0] == u'1' ? 1 : 0;
}

}  // namespace qv::datetime
