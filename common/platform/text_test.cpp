/*
 * Pins the edge cases of the conversions, case folding and line splitting with literal inputs, so
 * a change in the number of replacement characters or dropped returns shows up here.
 */
#include "common/platform/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::platform {
namespace {

TEST(TextTest, Utf8RoundTripAndMalformedInput) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"Smith, John", u"Smith, John"},
      {"S\xC3\xB8ren M\xC3\xBCller", u"S\u00F8ren M\u00FCller"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << c.utf8;
  }
  // Malformed sequences become U+FFFD and never read past the end.
  EXPECT_EQ(ToUtf16("a\xC3"), u"a\uFFFD");
  // The lead byte lacks its third byte and is replaced alone; 0x82 then stands without a lead and
  // gets its own U+FFFD.
  EXPECT_EQ(ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
  EXPECT_EQ(ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");            // overlong "/"
  EXPECT_EQ(ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
}

TEST(TextTest, CaseFoldingIsPerUnit) {
  EXPECT_EQ(FoldCase(u"SMITH \u00C5NGSTR\u00D6M \u0394"), u"smith \u00E5ngstr\u00F6m \u03B4");
  EXPECT_TRUE(EqualsNoCase(u"Contacts Database", u"CONTACTS database"));
  // Folding never changes the length, so six units cannot equal seven.
  EXPECT_FALSE(EqualsNoCase(u"Stra\u00DFe", u"STRASSE"));
  EXPECT_FALSE(EqualsNoCase(u"abc", u"ab"));
  // Surrogates are left alone.
  EXPECT_EQ(FoldCase(u"\U0001F600"), u"\U0001F600");
}

TEST(SplitLinesTest, SplitsAtLineBreaksAndDropsTheReturnBeforeThem) {
  using Lines = std::vector<std::u16string_view>;
  EXPECT_EQ(SplitLines(u""), Lines{u""});
  EXPECT_EQ(SplitLines(u"a\r\nb\n"), (Lines{u"a", u"b", u""}));
  // Only the return next to the line break goes; the one before it and the one that starts the
  // next line stay.
  EXPECT_EQ(SplitLines(u"a\r\r\n\rb"), (Lines{u"a\r", u"\rb"}));
}

}  // namespace
}  // namespace qv::platform
