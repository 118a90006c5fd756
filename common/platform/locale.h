// The device's locale: date and time pictures, the 12/24-hour setting and the AM/PM
// designators, kept in the device registry, and the formatting calls built on them.
//
// Rules kept on purpose (tests pin each one):
//  1. Settings live in HKEY_CURRENT_USER\ControlPanel\International as REG_SZ values:
//     sShortDate (default "M/d/yyyy"), sLongDate ("dddd, MMMM d, yyyy"), sTimeFormat
//     ("h:mm tt"), iTime ("0" 12-hour, "1" 24-hour; default "0"), s1159 ("AM") and
//     s2359 ("PM"). A missing value means its default. Names of days and months are
//     English. The registry is read at every call, so a change is seen at once.
//  2. The device has one locale: LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT,
//     LOCALE_NEUTRAL and 0x0409 (English, United States) all read the device settings;
//     any other identifier fails with ERROR_INVALID_PARAMETER. LOCALE_NOUSEROVERRIDE (in
//     the flags, or in the LCTYPE of GetLocaleInfoW) uses the defaults instead.
//  3. Buffers: cchBuffer 0 returns the length needed including the terminator and writes
//     nothing; a buffer too small returns 0 with ERROR_INSUFFICIENT_BUFFER and writes
//     nothing; on success the result is the number of characters
//     written including the terminator.
//  4. Date pictures: d, dd, ddd, dddd, M, MM, MMM, MMMM, yy, yyyy (y is read as yy, yyy
//     and longer as yyyy; longer runs of d or M as dddd, MMMM). Time pictures: h, hh, H,
//     HH, m, mm, s, ss, t, tt (longer runs as the two-letter form). Any other character
//     is copied; 'text' is copied as it stands, and '' gives one quote. Letters of the
//     other kind are copied too (an "h" in a date picture is just an h).
//  5. TIME_NOSECONDS drops the seconds and the separator written before them;
//     TIME_NOMINUTESORSECONDS drops minutes and seconds the same way; TIME_NOTIMEMARKER
//     drops the AM/PM marker and the separator before it. TIME_FORCE24HOURFORMAT shows
//     h and hh as H and HH and drops the marker (as TIME_NOTIMEMARKER).
//  6. The 24-hour setting (iTime "1") acts as TIME_FORCE24HOURFORMAT on the device's own
//     time picture (format null); a picture the caller passes is followed as written.
//  7. The date's fields are checked (year 1601 to 30827, month, day in month) and the
//     day of the week is computed from the date; the time's hour, minute, second and
//     milliseconds are checked. A bad field fails with ERROR_INVALID_PARAMETER. A null
//     date or time means the device clock's local time now.
//
// Threading: every call may be made from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/errors.h"
#include "common/platform/time.h"

namespace qv::platform {

using Lcid = std::uint32_t;
using LcType = std::uint32_t;

inline constexpr Lcid LOCALE_NEUTRAL = 0x0000;
inline constexpr Lcid LOCALE_USER_DEFAULT = 0x0400;
inline constexpr Lcid LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr Lcid kLocaleEnglishUs = 0x0409;

// Flags of both formatting calls.
inline constexpr std::uint32_t LOCALE_NOUSEROVERRIDE = 0x80000000;
// GetDateFormatW.
inline constexpr std::uint32_t DATE_SHORTDATE = 0x00000001;
inline constexpr std::uint32_t DATE_LONGDATE = 0x00000002;
// GetTimeFormatW.
inline constexpr std::uint32_t TIME_NOMINUTESORSECONDS = 0x00000001;
inline constexpr std::uint32_t TIME_NOSECONDS = 0x00000002;
inline constexpr std::uint32_t TIME_NOTIMEMARKER = 0x00000004;
inline constexpr std::uint32_t TIME_FORCE24HOURFORMAT = 0x00000008;

// Flags that do not go together (a picture with DATE_SHORTDATE, or both date flags).
inline constexpr ErrorCode ERROR_INVALID_FLAGS = 1004;

// GetLocaleInfoW items.
inline constexpr LcType LOCALE_SDATE = 0x001D;  // "/" (date separator)
inline constexpr LcType LOCALE_STIME = 0x001E;  // ":" (time separator)
inline constexpr LcType LOCALE_SSHORTDATE = 0x001F;
inline constexpr LcType LOCALE_SLONGDATE = 0x0020;
inline constexpr LcType LOCALE_ITIME = 0x0023;  // "0" or "1"
inline constexpr LcType LOCALE_S1159 = 0x0028;
inline constexpr LcType LOCALE_S2359 = 0x0029;
inline constexpr LcType LOCALE_SDAYNAME1 = 0x002A;  // Monday; ...7 is Sunday
inline constexpr LcType LOCALE_SABBREVDAYNAME1 = 0x0031;
inline constexpr LcType LOCALE_SMONTHNAME1 = 0x0038;  // January ... 0x43 December
inline constexpr LcType LOCALE_SABBREVMONTHNAME1 = 0x0044;
inline constexpr LcType LOCALE_STIMEFORMAT = 0x1003;
inline constexpr LcType LOCALE_IFIRSTDAYOFWEEK = 0x100C;  // "6": Sunday

// Where the settings live, and their value names.
inline constexpr std::u16string_view kInternationalKey = u"ControlPanel\\International";
inline constexpr std::u16string_view kShortDateValue = u"sShortDate";
inline constexpr std::u16string_view kLongDateValue = u"sLongDate";
inline constexpr std::u16string_view kTimeFormatValue = u"sTimeFormat";
inline constexpr std::u16string_view kTimeFlagValue = u"iTime";
inline constexpr std::u16string_view kAmDesignatorValue = u"s1159";
inline constexpr std::u16string_view kPmDesignatorValue = u"s2359";

// The settings as in force now (rule 1); defaults for missing values.
struct LocaleSettings {
  std::u16string shortDate = u"M/d/yyyy";
  std::u16string longDate = u"dddd, MMMM d, yyyy";
  std::u16string timeFormat = u"h:mm tt";
  bool use24Hour = false;
  std::u16string amDesignator = u"AM";
  std::u16string pmDesignator = u"PM";
  bool operator==(const LocaleSettings&) const = default;
};
LocaleSettings ReadLocaleSettings();
// Writes every setting; ERROR_SUCCESS or the registry's error.
ErrorCode WriteLocaleSettings(const LocaleSettings& settings);

// `format` null: the short date (DATE_SHORTDATE or no flag) or the long date picture.
int GetDateFormatW(Lcid locale, std::uint32_t flags, const SystemTime* date, const char16_t* format,
                   char16_t* buffer, int cchBuffer);
// `format` null: the device's time picture.
int GetTimeFormatW(Lcid locale, std::uint32_t flags, const SystemTime* time, const char16_t* format,
                   char16_t* buffer, int cchBuffer);
int GetLocaleInfoW(Lcid locale, LcType type, char16_t* buffer, int cchBuffer);

// Conveniences over the calls above with the user default locale; an empty text for a
// time whose fields are not valid.
std::u16string FormatShortDate(const SystemTime& date);
std::u16string FormatLongDate(const SystemTime& date);
std::u16string FormatDatePicture(const SystemTime& date, std::u16string_view picture);
std::u16string FormatTime(const SystemTime& time, std::uint32_t flags = 0);
std::u16string FormatTimeNoSeconds(const SystemTime& time);
std::u16string FormatTimePicture(const SystemTime& time, std::u16string_view picture,
                                 std::uint32_t flags = 0);
// The LOCALE_ITIME setting: true for the 24-hour clock.
bool Uses24HourClock();

}  // namespace qv::platform
