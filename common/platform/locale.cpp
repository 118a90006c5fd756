/*
 * Formats dates and times from pictures and answers locale queries, for the one device locale. A
 * call checks its arguments, takes the settings from the registry or the defaults, cuts the
 * picture into tokens and turns each token into text; CopyOut then applies the buffer convention.
 * DateText and TimeText hold the checks for the W calls and the conveniences alike, which differ
 * in how they report a failure. No settings are kept between calls. The field formatters index
 * tables by month and weekday, so validation has to come before them.
 */
#include "common/platform/locale.h"

#include <array>
#include <optional>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/registry/registry.h"

namespace qv::platform {
namespace {

// Sunday comes first, to match the result of WeekdayOf. The locale items start at Monday instead,
// so LocaleText shifts its index.
constexpr std::array<std::u16string_view, 7> kDayNames = {
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
constexpr std::array<std::u16string_view, 7> kAbbrevDayNames = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                                u"Thu", u"Fri", u"Sat"};
constexpr std::array<std::u16string_view, 12> kMonthNames = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr std::array<std::u16string_view, 12> kAbbrevMonthNames = {
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// Every flag a call accepts; any other bit fails with ERROR_INVALID_FLAGS. Dates and times need
// separate masks because their flags share bit values: 1 is DATE_SHORTDATE for one and
// TIME_NOMINUTESORSECONDS for the other.
constexpr std::uint32_t kDateFlags = DATE_SHORTDATE | DATE_LONGDATE | LOCALE_NOUSEROVERRIDE;
constexpr std::uint32_t kTimeFlags = TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER |
                                     TIME_FORCE24HOURFORMAT | LOCALE_NOUSEROVERRIDE;

bool IsDeviceLocale(Lcid locale) {
  return locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT ||
         locale == LOCALE_NEUTRAL || locale == kLocaleEnglishUs;
}

// The defaults are the member initializers of LocaleSettings, so with no user override the
// registry is not read at all.
LocaleSettings SettingsFor(bool noUserOverride) {
  return noUserOverride ? LocaleSettings{} : ReadLocaleSettings();
}

// Century years are leap years when 400 divides them: 2000 is one, 1900 is not.
bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

// 0 = Sunday, for a valid Gregorian date.
int WeekdayOf(int year, int month, int day) {
  // Each offset is the number of days before the month, modulo 7, adjusted for a year that starts
  // in March. For March 4, 2004 the sum is 2004 + 501 - 20 + 5 + 2 + 4 = 2496, which leaves 4:
  // Thursday.
  static constexpr int kMonthOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so that a leap day adds to the sum from March
  // on and not earlier.
  const int y = month < 3 ? year - 1 : year;
  return (y + y / 4 - y / 100 + y / 400 + kMonthOffsets[month - 1] + day) % 7;
}

// The order matters: the month is known to be in range before DaysInMonth uses it as an index.
// wDayOfWeek is not looked at, since the formatter computes the weekday itself.
bool IsValidDate(const SystemTime& t) {
  return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= DaysInMonth(t.wYear, t.wMonth);
}

// The date fields are not checked here, so a time may come with an empty date. Second 60 is
// refused.
bool IsValidTime(const SystemTime& t) {
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// A picture cut into fields (a run of one letter) and literal text.
struct Token {
  char16_t letter = 0;  // 0 for literal text
  int count = 0;
  std::u16string text;  // literal text
};

// Splits a picture from left to right; `letters` says which characters make fields, and everything
// else is literal. With the letters dMy, "d 'o''clock'" gives a field d of count 1 and one literal
// " o'clock".
std::vector<Token> Tokenize(std::u16string_view picture, std::u16string_view letters) {
  std::vector<Token> tokens;
  const auto addLiteral = [&tokens](char16_t c) {
    // Neighbouring literal characters join one token, quoted or not. DropFields relies on this to
    // treat all the text between two fields as one separator.
    if (tokens.empty() || tokens.back().letter != 0) tokens.push_back(Token{});
    tokens.back().text.push_back(c);
  };
  std::size_t i = 0;
  while (i < picture.size()) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      // A quoted literal; '' gives one quote, inside quotes or out. An unclosed quote
      // runs to the end.
      ++i;
      // Here `i` is already past the first quote, so two quotes in a row give a quote mark and do
      // not open a literal.
      if (i < picture.size() && picture[i] == u'\'') {
        addLiteral(u'\'');
        ++i;
        continue;
      }
      while (i < picture.size()) {
        if (picture[i] == u'\'') {
          // Inside a literal a doubled quote must be tested before the closing one, or "o''clock"
          // would end after the o.
          if (i + 1 < picture.size() && picture[i + 1] == u'\'') {
            addLiteral(u'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        addLiteral(picture[i++]);
      }
      continue;
    }
    if (letters.find(c) != std::u16string_view::npos) {
      std::size_t end = i;
      // A run holds one letter only, so "yyyyMMdd" gives three fields with no literal between
      // them.
      while (end < picture.size() && picture[end] == c)
        ++end;
      tokens.push_back(Token{c, static_cast<int>(end - i), {}});
      i = end;
      continue;
    }
    addLiteral(c);
    ++i;
  }
  return tokens;
}

// Drops the fields `drop` says, each with its separator: the literal text between it and
// the field kept before it, or when no field comes before, the literal text after it.
template <typename Pred>
void DropFields(std::vector<Token>& tokens, Pred drop) {
  // With seconds dropped, "h:mm:ss tt" loses ss and the colon kept just before it, while the space
  // after ss stays: "h:mm tt". Tokens are moved into `kept`, which replaces the old list at the
  // end.
  std::vector<Token> kept;
  bool dropFollowingLiteral = false;
  for (Token& token : tokens) {
    if (token.letter == 0) {
      if (!dropFollowingLiteral) kept.push_back(std::move(token));
      continue;
    }
    // The next field ends the skipping of literals. In "tt h:mm" without the marker, the space
    // after tt goes, and from h on the text is kept.
    dropFollowingLiteral = false;
    if (!drop(token.letter)) {
      kept.push_back(std::move(token));
      continue;
    }
    bool fieldBefore = false;
    for (const Token& k : kept)
      fieldBefore = fieldBefore || k.letter != 0;
    if (fieldBefore) {
      // Literals at the end of `kept` are the separator in front of the dropped field. They are
      // removed only when a field stands before them; otherwise leading text such as "'at' " would
      // be lost.
      while (!kept.empty() && kept.back().letter == 0)
        kept.pop_back();
    } else {
      dropFollowingLiteral = true;
    }
  }
  tokens = std::move(kept);
}

// Remainders come lowest digit first, so each goes in at the front. The loop runs at least once,
// which makes 0 print as "0". `minDigits` pads but does not cut: 2004 with 2 stays 2004.
void AppendNumber(std::u16string& out, int value, int minDigits) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  while (static_cast<int>(digits.size()) < minDigits)
    digits.insert(digits.begin(), u'0');
  out += digits;
}

// The date must have passed IsValidDate, because the weekday and month index the name tables
// directly.
std::u16string FormatDateFields(const SystemTime& date, std::u16string_view picture) {
  const int weekday = WeekdayOf(date.wYear, date.wMonth, date.wDay);
  std::u16string out;
  for (const Token& token : Tokenize(picture, u"dMy")) {
    switch (token.letter) {
      case 0:
        out += token.text;
        break;
      case u'd':
        // For runs of one or two letters the count serves as the minimum number of digits: day 4
        // is "4" for d and "04" for dd.
        if (token.count <= 2) {
          AppendNumber(out, date.wDay, token.count);
        } else {
          out += token.count == 3 ? kAbbrevDayNames[weekday] : kDayNames[weekday];
        }
        break;
      case u'M':
        if (token.count <= 2) {
          AppendNumber(out, date.wMonth, token.count);
        } else {
          out +=
              token.count == 3 ? kAbbrevMonthNames[date.wMonth - 1] : kMonthNames[date.wMonth - 1];
        }
        break;
      case u'y':
        // Both y and yy print two digits, so 2009 gives "09" and 2000 gives "00". Longer runs
        // print at least four, and five for years past 9999.
        if (token.count <= 2) {
          AppendNumber(out, date.wYear % 100, 2);
        } else {
          AppendNumber(out, date.wYear, 4);
        }
        break;
    }
  }
  return out;
}

std::u16string FormatTimeFields(const SystemTime& time, std::u16string_view picture,
                                std::uint32_t flags, const LocaleSettings& settings) {
  std::vector<Token> tokens = Tokenize(picture, u"hHmst");
  const bool force24 = (flags & TIME_FORCE24HOURFORMAT) != 0;
  // The flags include one another: the 24-hour clock implies no marker, and no minutes implies no
  // seconds. Settling this once lets the test below look at one flag per letter.
  const bool noMarker = force24 || (flags & TIME_NOTIMEMARKER) != 0;
  const bool noMinutes = (flags & TIME_NOMINUTESORSECONDS) != 0;
  const bool noSeconds = noMinutes || (flags & TIME_NOSECONDS) != 0;
  // Fields are dropped before any text is made, while their separators can still be told from the
  // rest.
  DropFields(tokens, [&](char16_t letter) {
    return (letter == u'm' && noMinutes) || (letter == u's' && noSeconds) ||
           (letter == u't' && noMarker);
  });
  // Hours 0 to 11 take the AM text, and 12 to 23 the PM text, so noon is PM.
  const std::u16string& designator =
      time.wHour < 12 ? settings.amDesignator : settings.pmDesignator;
  std::u16string out;
  for (const Token& token : tokens) {
    const int digits = token.count >= 2 ? 2 : 1;
    switch (token.letter) {
      case 0:
        out += token.text;
        break;
      case u'h':
        if (force24) {
          AppendNumber(out, time.wHour, digits);
        } else {
          // On the 12-hour clock both midnight and noon show 12, and 13 shows 1. The 24-hour
          // branch above leaves midnight at 0.
          AppendNumber(out, time.wHour % 12 == 0 ? 12 : time.wHour % 12, digits);
        }
        break;
      case u'H':
        AppendNumber(out, time.wHour, digits);
        break;
      case u'm':
        AppendNumber(out, time.wMinute, digits);
        break;
      case u's':
        AppendNumber(out, time.wSecond, digits);
        break;
      case u't':
        // An empty designator gives an empty marker here, and the separator before it stays,
        // because only the flags drop a field.
        out += token.count == 1 ? designator.substr(0, 1) : designator;
        break;
    }
  }
  return out;
}

// The classic buffer convention (locale.h rule 3).
int CopyOut(std::u16string_view text, char16_t* buffer, int cchBuffer) {
  const int needed = static_cast<int>(text.size()) + 1;
  // The length query is answered before the buffer is touched, so `buffer` may be null in this
  // case.
  if (cchBuffer == 0) return needed;
  if (cchBuffer < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = u'\0';
  return needed;
}

int Fail(ErrorCode code) {
  SetLastError(code);
  return 0;
}

// The first separator of a picture: the first character outside quotes that is not a
// picture letter.
std::u16string SeparatorOf(std::u16string_view picture, std::u16string_view letters,
                           std::u16string_view fallback) {
  // "yyyy-MM-dd" gives "-". A picture made of fields alone, such as "yyyyMMdd", gives the
  // fallback.
  for (const Token& token : Tokenize(picture, letters)) {
    if (token.letter == 0 && !token.text.empty()) return token.text.substr(0, 1);
  }
  return std::u16string(fallback);
}

// Shared by the calls and the conveniences; nullopt with the last error set on failure.
std::optional<std::u16string> DateText(Lcid locale, std::uint32_t flags, const SystemTime* date,
                                       const char16_t* format) {
  // The checks run in a fixed order, locale, flags, then date, so a call with several bad
  // arguments reports the first of them.
  if (!IsDeviceLocale(locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const std::uint32_t dateKind = flags & (DATE_SHORTDATE | DATE_LONGDATE);
  // A picture and a date flag would each choose the format, so they exclude one another.
  // LOCALE_NOUSEROVERRIDE may go with either.
  if ((flags & ~kDateFlags) != 0 || dateKind == (DATE_SHORTDATE | DATE_LONGDATE) ||
      (format != nullptr && dateKind != 0)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return std::nullopt;
  }
  // Declared outside the block because `date` points at it until the function returns.
  SystemTime today;
  if (date == nullptr) {
    GetLocalTime(&today);
    date = &today;
  }
  if (!IsValidDate(*date)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // A caller's date picture needs nothing from the settings, so the registry is not read for it.
  if (format != nullptr) return FormatDateFields(*date, format);
  const LocaleSettings settings = SettingsFor((flags & LOCALE_NOUSEROVERRIDE) != 0);
  return FormatDateFields(*date,
                          dateKind == DATE_LONGDATE ? settings.longDate : settings.shortDate);
}

std::optional<std::u16string> TimeText(Lcid locale, std::uint32_t flags, const SystemTime* time,
                                       const char16_t* format) {
  if (!IsDeviceLocale(locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  if ((flags & ~kTimeFlags) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return std::nullopt;
  }
  SystemTime now;
  if (time == nullptr) {
    GetLocalTime(&now);
    time = &now;
  }
  if (!IsValidTime(*time)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // Needed even for a caller's picture, since the AM and PM texts come from the settings.
  const LocaleSettings settings = SettingsFor((flags & LOCALE_NOUSEROVERRIDE) != 0);
  // Returns before the 24-hour setting can change the flags, which leaves h in a caller's picture
  // on the 12-hour clock.
  if (format != nullptr) return FormatTimeFields(*time, format, flags, settings);
  // The 24-hour setting rules the device's own picture (rule 6).
  if (settings.use24Hour) flags |= TIME_FORCE24HOURFORMAT;
  return FormatTimeFields(*time, settings.timeFormat, flags, settings);
}

std::optional<std::u16string> LocaleText(LcType type, const LocaleSettings& settings) {
  // The name items form four adjacent ranges, 0x2A to 0x4F. Items count from Monday and the table
  // from Sunday, hence the shift: item 0 reads entry 1, Monday, and item 6 reads (6 + 1) % 7 = 0,
  // Sunday.
  if (type >= LOCALE_SDAYNAME1 && type < LOCALE_SDAYNAME1 + 7) {
    return std::u16string(kDayNames[(type - LOCALE_SDAYNAME1 + 1) % 7]);
  }
  if (type >= LOCALE_SABBREVDAYNAME1 && type < LOCALE_SABBREVDAYNAME1 + 7) {
    return std::u16string(kAbbrevDayNames[(type - LOCALE_SABBREVDAYNAME1 + 1) % 7]);
  }
  // Months need no shift: both the items and the table start at January.
  if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12) {
    return std::u16string(kMonthNames[type - LOCALE_SMONTHNAME1]);
  }
  if (type >= LOCALE_SABBREVMONTHNAME1 && type < LOCALE_SABBREVMONTHNAME1 + 12) {
    return std::u16string(kAbbrevMonthNames[type - LOCALE_SABBREVMONTHNAME1]);
  }
  switch (type) {
    case LOCALE_SDATE:
      return SeparatorOf(settings.shortDate, u"dMyg", u"/");
    case LOCALE_STIME:
      return SeparatorOf(settings.timeFormat, u"hHmst", u":");
    case LOCALE_SSHORTDATE:
      return settings.shortDate;
    case LOCALE_SLONGDATE:
      return settings.longDate;
    case LOCALE_STIMEFORMAT:
      return settings.timeFormat;
    case LOCALE_ITIME:
      return std::u16string(settings.use24Hour ? u"1" : u"0");
    case LOCALE_S1159:
      return settings.amDesignator;
    case LOCALE_S2359:
      return settings.pmDesignator;
    case LOCALE_IFIRSTDAYOFWEEK:
      return std::u16string(u"6");
    default:
      // GetLocaleInfoW turns this into ERROR_INVALID_FLAGS.
      return std::nullopt;
  }
}

}  // namespace

LocaleSettings ReadLocaleSettings() {
  LocaleSettings settings;
  HKey key;
  // Every return below puts this value back, so reading the settings does not disturb the caller's
  // last error, whatever the registry calls leave there.
  const ErrorCode before = GetLastError();
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kInternationalKey, &key) != ERROR_SUCCESS) {
    SetLastError(before);  // no key: every setting has its default
    return settings;
  }
  // A value that cannot be read leaves `target` alone, which keeps the default it was built with.
  const auto read = [&key](std::u16string_view name, std::u16string& target) {
    if (std::optional<std::u16string> value = RegReadString(key, name)) target = *value;
  };
  read(kShortDateValue, settings.shortDate);
  read(kLongDateValue, settings.longDate);
  read(kTimeFormatValue, settings.timeFormat);
  read(kAmDesignatorValue, settings.amDesignator);
  read(kPmDesignatorValue, settings.pmDesignator);
  if (std::optional<std::u16string> flag = RegReadString(key, kTimeFlagValue)) {
    // Only the exact text "1" turns the 24-hour clock on; any other text that is present turns it
    // off.
    settings.use24Hour = *flag == u"1";
  }
  RegCloseKey(key);
  SetLastError(before);
  return settings;
}

ErrorCode WriteLocaleSettings(const LocaleSettings& settings) {
  HKey key;
  ErrorCode rc = RegCreateKeyEx(HKEY_CURRENT_USER, kInternationalKey, &key);
  if (rc != ERROR_SUCCESS) return rc;
  // The views point into `settings`, which outlives the loop.
  const std::pair<std::u16string_view, std::u16string_view> values[] = {
      {kShortDateValue, settings.shortDate},
      {kLongDateValue, settings.longDate},
      {kTimeFormatValue, settings.timeFormat},
      {kTimeFlagValue, settings.use24Hour ? u"1" : u"0"},
      {kAmDesignatorValue, settings.amDesignator},
      {kPmDesignatorValue, settings.pmDesignator},
  };
  for (const auto& [name, text] : values) {
    rc = RegWriteString(key, name, text);
    // Stops at the first error. Values written before it stay, so a failed call can leave old and
    // new settings mixed. The error is returned, and the last error is not set here.
    if (rc != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  return rc;
}

int GetDateFormatW(Lcid locale, std::uint32_t flags, const SystemTime* date, const char16_t* format,
                   char16_t* buffer, int cchBuffer) {
  // The buffer arguments are checked before everything else. A null buffer is accepted with length
  // 0, the length query.
  if (cchBuffer < 0 || (cchBuffer > 0 && buffer == nullptr)) return Fail(ERROR_INVALID_PARAMETER);
  const std::optional<std::u16string> text = DateText(locale, flags, date, format);
  return text ? CopyOut(*text, buffer, cchBuffer) : 0;
}

int GetTimeFormatW(Lcid locale, std::uint32_t flags, const SystemTime* time, const char16_t* format,
                   char16_t* buffer, int cchBuffer) {
  if (cchBuffer < 0 || (cchBuffer > 0 && buffer == nullptr)) return Fail(ERROR_INVALID_PARAMETER);
  const std::optional<std::u16string> text = TimeText(locale, flags, time, format);
  return text ? CopyOut(*text, buffer, cchBuffer) : 0;
}

int GetLocaleInfoW(Lcid locale, LcType type, char16_t* buffer, int cchBuffer) {
  if (!IsDeviceLocale(locale) || cchBuffer < 0 || (cchBuffer > 0 && buffer == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // The override flag travels in the top bit of the item. It is taken off before the lookup, as
  // LocaleText compares whole values: 0x8000001F becomes 0x1F.
  const bool noUserOverride = (type & LOCALE_NOUSEROVERRIDE) != 0;
  const std::optional<std::u16string> text =
      LocaleText(type & ~LOCALE_NOUSEROVERRIDE, SettingsFor(noUserOverride));
  if (!text) return Fail(ERROR_INVALID_FLAGS);
  return CopyOut(*text, buffer, cchBuffer);
}

// The conveniences turn a failure into an empty text; the last error set by DateText stays for a
// caller that wants the reason.
std::u16string FormatShortDate(const SystemTime& date) {
  return DateText(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &date, nullptr).value_or(u"");
}

std::u16string FormatLongDate(const SystemTime& date) {
  return DateText(LOCALE_USER_DEFAULT, DATE_LONGDATE, &date, nullptr).value_or(u"");
}

std::u16string FormatDatePicture(const SystemTime& date, std::u16string_view picture) {
  // The copy adds the terminator that DateText needs and a view may lack. A null character inside
  // the picture ends it there.
  const std::u16string format(picture);
  return DateText(LOCALE_USER_DEFAULT, 0, &date, format.c_str()).value_or(u"");
}

// An unknown flag gives an empty text too, just as a bad time does.
std::u16string FormatTime(const SystemTime& time, std::uint32_t flags) {
  return TimeText(LOCALE_USER_DEFAULT, flags, &time, nullptr).value_or(u"");
}

std::u16string FormatTimeNoSeconds(const SystemTime& time) {
  return FormatTime(time, TIME_NOSECONDS);
}

std::u16string FormatTimePicture(const SystemTime& time, std::u16string_view picture,
                                 std::uint32_t flags) {
  // Copied for its terminator, as for dates. Since the picture is passed on, the 24-hour setting
  // does not apply; TIME_FORCE24HOURFORMAT in `flags` still does.
  const std::u16string format(picture);
  return TimeText(LOCALE_USER_DEFAULT, flags, &time, format.c_str()).value_or(u"");
}

bool Uses24HourClock() {
  return ReadLocaleSettings().use24Hour;
}

}  // namespace qv::platform
