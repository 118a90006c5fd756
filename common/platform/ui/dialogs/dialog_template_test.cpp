/*
 * Checks the text form of dialog templates from parsing to pixels. The parsing tests feed UTF-16
 * literals to ParseDialogTemplate and look at the items by position or through Find; the round
 * trip formats a parsed template and parses the result again. Refused texts are recognised by a
 * fragment of the error message. The last test reads the suite's real resource library, so it
 * depends on the templates stored there under 624 and 625.
 */
#include "common/platform/ui/dialogs/dialog_template.h"

#include <gtest/gtest.h>

#include <string>

#include "common/platform/resources.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

// Besides plain lines the sample holds a semicolon comment, doubled quotes within a text, a CRLF
// ending, leading blanks, an empty line, a control without text, and decimal as well as
// hexadecimal numbers.
constexpr char16_t kSample[] =
    u"; Find's options, shortened\n"
    u"DIALOG 160 196 \"Find \"\"Options\"\"\" FONT 9 \"Tahoma\" STYLE 0x80C80000\r\n"
    u"  GROUPBOX -1 4 4 152 64 \"Search in\"\n"
    u"RADIO 1010 10 16 140 12 STYLE 0x9 \"Text, categories and notes\"\n"
    u"\n"
    u"IMAGE 1200 4 4 16 16 #140\n"
    u"LISTVIEW 1300 0 0 160 100 STYLE 0x4000\n";

TEST(DialogTemplateTest, ReadsEveryPartOfTheTextForm) {
  std::string error;
  const auto parsed = ParseDialogTemplate(kSample, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->title, u"Find \"Options\"");
  EXPECT_EQ(parsed->fontFace, u"Tahoma");
  EXPECT_EQ(parsed->pointSize, 9);
  EXPECT_EQ(parsed->style, 0x80C80000u);
  EXPECT_EQ(parsed->units, (Size{160, 196}));
  ASSERT_EQ(parsed->items.size(), 4u);

  const DialogItem& group = parsed->items[0];
  EXPECT_EQ(group.id, kNoControlId);
  EXPECT_EQ(group.kind, ControlClass::GroupBox);
  // The text gives left, top, width and height, while units holds edges: 4 + 152 = 156 and 4 + 64
  // = 68.
  EXPECT_EQ(group.units, (Rect{4, 4, 156, 68}));
  EXPECT_EQ(group.text, u"Search in");

  const DialogItem* radio = parsed->Find(1010);
  ASSERT_NE(radio, nullptr);
  EXPECT_EQ(radio->kind, ControlClass::RadioButton);
  EXPECT_EQ(radio->style, 0x9u);
  EXPECT_EQ(radio->text, u"Text, categories and notes");

  EXPECT_EQ(parsed->Find(1200)->resource, 140u);
  EXPECT_TRUE(parsed->Find(1200)->text.empty());
  EXPECT_EQ(parsed->Find(1300)->kind, ControlClass::ListView);
  EXPECT_EQ(parsed->Find(kNoControlId), nullptr) << "controls without identifier are not found";
}

TEST(DialogTemplateTest, FormattingAndReadingBackKeepsTheTemplate) {
  const auto parsed = ParseDialogTemplate(kSample);
  ASSERT_TRUE(parsed);
  const std::u16string text = FormatDialogTemplate(*parsed);
  const auto again = ParseDialogTemplate(text);
  ASSERT_TRUE(again) << ToUtf8(text);
  // The two formatted texts are compared with each other and not with kSample, because the
  // comment, the blank line and the spacing need not survive the first formatting.
  EXPECT_EQ(FormatDialogTemplate(*again), text);
  ASSERT_EQ(again->items.size(), parsed->items.size());
  for (std::size_t i = 0; i < parsed->items.size(); ++i) {
    EXPECT_EQ(again->items[i].id, parsed->items[i].id);
    EXPECT_EQ(again->items[i].units, parsed->items[i].units);
    EXPECT_EQ(again->items[i].style, parsed->items[i].style);
    EXPECT_EQ(again->items[i].text, parsed->items[i].text);
    EXPECT_EQ(again->items[i].resource, parsed->items[i].resource);
  }
}

TEST(DialogTemplateTest, MalformedTextIsRefusedNamingTheLine) {
  // `where` is a fragment of the expected message; line numbers in it count from 1.
  struct Case {
    const char16_t* text;
    const char* where;
  };
  // 99999999999 does not fit a 32-bit int, whose limit is 2147483647, and is answered like a line
  // that lacks a number.
  const Case cases[] = {
      {u"", "no DIALOG line"},
      {u"BUTTON 1 0 0 10 10\n", "line 1: a control before"},
      {u"DIALOG 10 10 \"x\"\nDIALOG 10 10 \"y\"\n", "line 2: a second DIALOG"},
      {u"DIALOG 10 10 \"x\"\nSLIDER 1 0 0 10 10\n", "line 2: unknown control class \"SLIDER\""},
      {u"DIALOG 10 10 \"x\"\nBUTTON 1 0 0 10\n", "line 2: expected: CLASS"},
      {u"DIALOG 10 10 \"x\"\nBUTTON 1 0 0 -10 10\n", "line 2: identifier below -1 or negative"},
      {u"DIALOG 10 10 \"x\"\nBUTTON -2 0 0 10 10\n", "line 2: identifier below -1"},
      {u"DIALOG 10 10 \"x\"\nBUTTON 1 0 0 10 10 \"open\n", "line 2: unterminated text"},
      {u"DIALOG 10 10 \"x\"\nBUTTON 1 0 0 10 10 #0\n", "line 2: expected a resource number"},
      {u"DIALOG 10 10 \"x\"\nBUTTON 1 0 0 10 10 STYLE zz\n",
       "line 2: expected a number after STYLE"},
      {u"DIALOG 10 10 \"x\"\nBUTTON 1 0 0 10 10 BOLD\n", "line 2: unexpected \"BOLD\""},
      {u"DIALOG 10 10 \"x\" FONT 0 \"Tahoma\"\n", "line 1: expected: FONT"},
      {u"DIALOG 10 \"x\"\n", "line 1: expected: DIALOG"},
      {u"DIALOG 10 10 \"x\"\nBUTTON 99999999999 0 0 10 10\n", "line 2: expected: CLASS"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseDialogTemplate(c.text, &error)) << ToUtf8(c.text);
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
  }
}

TEST(DialogTemplateTest, DialogUnitsBecomePixelsThroughTheBaseUnits) {
  struct Case {
    DialogBaseUnits base;
    Rect units;
    Rect pixels;
  };
  // Horizontal edges scale by base.x / 4, vertical ones by base.y / 8. In the second case 10 * 6 /
  // 4 = 15, and 28 * 13 / 8 = 45.5 becomes 46.
  const Case cases[] = {
      {{6, 13}, {0, 0, 4, 8}, {0, 0, 6, 13}},
      {{6, 13}, {10, 16, 150, 28}, {15, 26, 225, 46}},
      // 7 * 3 / 4 = 5.25 and 3 * 13 / 8 = 4.875: rounded to the nearest pixel.
      {{7, 13}, {3, 3, 5, 5}, {5, 5, 9, 8}},
      {{12, 26}, {10, 16, 150, 28}, {30, 52, 450, 91}},
      {{6, 13}, {-4, -8, 0, 0}, {-6, -13, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DialogUnitsToPixels(c.units, c.base), c.pixels)
        << c.units.left << "," << c.units.top << " base " << c.base.x << "x" << c.base.y;
  }
  // A half is rounded up here too: 196 * 13 / 8 = 318.5 gives 319.
  EXPECT_EQ(DialogUnitsToPixels(Size{160, 196}, {6, 13}), (Size{240, 319}));
}

TEST(DialogTemplateTest, TheResourceLibraryGivesItsTemplatesAndNothingForOtherNumbers) {
  const ResourceModule& library = SuiteResources();
  ASSERT_TRUE(library.valid());
  const auto options = LoadDialogTemplate(library, 625);
  ASSERT_TRUE(options);
  EXPECT_NE(options->Find(1010), nullptr);
  const auto searchForm = LoadDialogTemplate(library, 624);
  ASSERT_TRUE(searchForm);
  EXPECT_EQ(searchForm->Find(1002)->kind, ControlClass::ListView);
  // The library has no dialog under 1, and a default-constructed module gives nothing even for a
  // number the library knows.
  EXPECT_FALSE(LoadDialogTemplate(library, 1));
  EXPECT_FALSE(LoadDialogTemplate(ResourceModule(), 625));
}

}  // namespace
}  // namespace qv::platform
