/*
 * Checks the text conversions against literal values, mostly from tables of cases. Where a format
 * has both a writer and a reader, file times and quoted texts are sent through both, so a change
 * to one side shows up against the other. Further lists hold malformed input, for which the
 * parsers must report failure and not return a partial value.
 */
#include "devtools/qvdevice/value_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace qv::devtools {
namespace {

// One raw value and its exact text; the test uses the pair in both directions, so the text must be
// the form that FormatFileTime writes.
struct FileTimeCase {
  std::uint64_t value;
  const char* text;
};

TEST(FileTimeText, FormatsCalendarFieldsAndReadsThemBack) {
  const FileTimeCase cases[] = {
      {0, "1601-01-01T00:00:00"},
      {127237284000000000ULL, "2004-03-14T09:00:00"},
      {127237284000000001ULL, "2004-03-14T09:00:00.0000001"},
      // Leap days: a year divisible by 4, by 400, and not by 100.
      {127224864000000000ULL, "2004-02-29T00:00:00"},
      {125962560000000000ULL, "2000-02-29T00:00:00"},
      {2650467743999999999ULL, "9999-12-31T23:59:59.9999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The optional is compared directly with the text, so a missing result fails the check without
    // being dereferenced.
    EXPECT_EQ(FormatFileTime(c.value), c.text);
    EXPECT_EQ(ParseFileTime(c.text), c.value);
  }
  // Past the year 9999 there is no text form.
  EXPECT_EQ(FormatFileTime(2650467744000000000ULL), std::nullopt);
  // The largest 64-bit value lies far beyond the year 9999, so this also covers the top of the
  // input range.
  EXPECT_EQ(FormatFileTime(std::numeric_limits<std::uint64_t>::max()), std::nullopt);
  // A short fraction counts from the left.
  EXPECT_EQ(ParseFileTime("2004-03-14T09:00:00.5"), 127237284005000000ULL);
}

TEST(FileTimeText, RejectsInvalidDatesAndLayouts) {
  // 1900 is no leap year, being divisible by 100 but not by 400. "+004" has its separators in the
  // right places and fails only in the digit check, while the trailing Z stands where a point is
  // required.
  for (const char* text :
       {"1900-02-29T00:00:00", "2003-02-29T00:00:00", "2004-04-31T00:00:00", "2004-13-01T00:00:00",
        "2004-00-01T00:00:00", "2004-01-00T00:00:00", "2004-01-01T24:00:00", "2004-01-01T00:60:00",
        "2004-01-01T00:00:60", "1600-12-31T23:59:59", "2004-01-01 00:00:00", "2004-1-01T00:00:00",
        "2004-01-01T00:00:00.", "2004-01-01T00:00:00.12345678", "2004-01-01T00:00:00Z",
        "2004-01-01", "+004-01-01T00:00:00"}) {
    EXPECT_EQ(ParseFileTime(text), std::nullopt) << text;
  }
}

TEST(QuotedText, RoundTripsEveryUnitButEscapesWhatALineCannotHold) {
  // The letter after each \x escape is not a hex digit; one that was would be read as part of the
  // escape. The i also keeps the two lone surrogates apart, which side by side would form a valid
  // pair.
  const std::u16string text = u"a\\b\"c\nd\re\tf\x01g\x7Fh\xD800i\xDC00j\U0001F600k\u00E9";
  const std::string quoted = QuoteText(text);
  EXPECT_EQ(quoted,
            "\"a\\\\b\\\"c\\nd\\re\\tf\\u0001g\\u007Fh\\uD800i\\uDC00j\xF0\x9F\x98\x80k\xC3\xA9\"");
  std::size_t pos = 0;
  std::u16string back;
  std::string error;
  // The extra ",rest" shows that reading stops at the closing quote and that `pos` is left there
  // for whatever follows on the line.
  ASSERT_TRUE(ParseQuotedText(quoted + ",rest", pos, &back, &error)) << error;
  EXPECT_EQ(back, text);
  EXPECT_EQ(pos, quoted.size());
}

TEST(QuotedText, RejectsMalformedQuotes) {
  for (const char* line : {"\"open", "\"bad \\q escape\"", "\"short \\u12\"", "\"\xFF\"",
                           "no quote", "\"trailing backslash\\"}) {
    std::size_t pos = 0;
    std::u16string out;
    std::string error;
    EXPECT_FALSE(ParseQuotedText(line, pos, &out, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

TEST(ByteText, HexAndBase64) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(ParseHexBytes("01 02 ff", true), (Bytes{1, 2, 0xFF}));
  EXPECT_EQ(ParseHexBytes("0102FF", true), (Bytes{1, 2, 0xFF}));
  EXPECT_EQ(ParseHexBytes("01,02", true), (Bytes{1, 2}));
  // Empty text is a valid list of no bytes, which must stay distinct from the nullopt given for
  // malformed text.
  EXPECT_EQ(ParseHexBytes("", false), Bytes{});
  EXPECT_EQ(ParseHexBytes("01 02", false), std::nullopt);
  EXPECT_EQ(ParseHexBytes("012", true), std::nullopt);
  EXPECT_EQ(ParseHexBytes("0g", true), std::nullopt);
  EXPECT_EQ(FormatHexBytes(Bytes{0xAB, 0x01}, ','), "ab,01");

  // A, Q, L and / are 0, 16, 11 and 63, which join to 0x0102FF.
  EXPECT_EQ(ParseBase64("AQL/"), (Bytes{1, 2, 0xFF}));
  EXPECT_EQ(ParseBase64("AQI="), (Bytes{1, 2}));
  EXPECT_EQ(ParseBase64("AQ=="), (Bytes{1}));
  EXPECT_EQ(ParseBase64(""), Bytes{});
  // "AQ==AQ==" is refused because padding may stand in the last group only, even though both
  // halves are valid alone.
  for (const char* bad : {"AQ", "A===", "AQ=A", "AQ==AQ==", "A*I="}) {
    EXPECT_EQ(ParseBase64(bad), std::nullopt) << bad;
  }
}

TEST(NumberText, DecimalHexAndPropIds) {
  EXPECT_EQ(ParseUint32("4294967295"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseUint32("0x10"), 16u);
  EXPECT_EQ(ParseUint32("4294967296"), std::nullopt);
  EXPECT_EQ(ParseUint32("-1"), std::nullopt);
  EXPECT_EQ(ParseUint32("0x"), std::nullopt);
  EXPECT_EQ(ParseUint32(""), std::nullopt);
  EXPECT_EQ(ParsePropId("0x4013001F"), 0x4013001Fu);
  EXPECT_EQ(ParsePropId("4013001f"), 0x4013001Fu);
  // Nine hex digits exceed 32 bits; the value must be refused, not cut down to its low part.
  EXPECT_EQ(ParsePropId("0x14013001F"), std::nullopt);
  EXPECT_EQ(FormatHex32(0x4013001F), "0x4013001F");
}

TEST(NumberText, SixtyFourBitsAndNothingElse) {
  // A nullopt in the second place marks text that must be refused, so good and bad input share one
  // loop.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"0xFFFFFFFFFFFFFFFF", std::numeric_limits<std::uint64_t>::max()},
      {"010", 10},  // decimal, not octal
      {"18446744073709551616", std::nullopt},
      {"0x10000000000000000", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1e3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(ParseUint64(text), value) << text;
  }
}

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += piece;
  return out;
}

TEST(MessageText, CutsLongValuesOnACharacterAndKeepsTheLineOne) {
  const std::string ellipsis = "\u2026";
  const std::string e = "\xC3\xA9";             // é, two bytes
  const std::string face = "\xF0\x9F\x98\x80";  // U+1F600, four bytes, a surrogate pair
  // The literal with control characters is split after \x01 because the e that follows is a hex
  // digit and would join the escape. In the case of pairs after one byte, the x shifts the pairs
  // so that the byte cut made before conversion falls inside one.
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"short", "Contacts", "Contacts"},
      {"exactly the limit", std::string(60, 'a'), std::string(60, 'a')},
      {"one more", std::string(61, 'a'), std::string(60, 'a') + ellipsis},
      {"two-byte characters", Repeat(e, 61), Repeat(e, 60) + ellipsis},
      {"pairs", Repeat(face, 100), Repeat(face, 60) + ellipsis},
      {"pairs after one byte", "x" + Repeat(face, 100), "x" + Repeat(face, 59) + ellipsis},
      {"megabytes", std::string(10'000'000, 'z'), std::string(60, 'z') + ellipsis},
      {"control characters",
       "a\tb\nc\rd\x01"
       "e\x7F",
       "a\\tb\\nc\\rd\\u0001e\\u007F"},
      {"malformed", "a\xFFz", "a\xEF\xBF\xBDz"},
      {"backslashes stay", "HKLM\\Software", "HKLM\\Software"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = ClipForMessage(c.text);
    EXPECT_EQ(shown, c.shown);
    // A cut in the middle of a character would leave malformed UTF-8, which this catches for every
    // case.
    EXPECT_TRUE(IsValidUtf8(shown));
    EXPECT_EQ(shown.find('\n'), std::string::npos);
  }
  // The same cut from UTF-16, and with a limit of its own.
  EXPECT_EQ(ClipForMessage(u"\U0001F600\U0001F600\U0001F600", 2), face + face + ellipsis);
  EXPECT_EQ(ClipForMessage(std::string_view("abcdef"), 3), "abc" + ellipsis);
  // A lone surrogate is replaced by U+FFFD here, where QuoteText would escape it, and the x after
  // it is kept.
  EXPECT_EQ(ClipForMessage(std::u16string(u"\xD800x")), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace qv::devtools
