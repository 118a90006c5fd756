/*
 * Covers the life of the stored formats (loading, clearing, saving from a list, marking a list)
 * and then the shortening of numbers. The storage tests plant or inspect numbered registry values
 * directly, while a list view in memory stands in for the dialog's control. The marking and
 * shortening tests fill the set by hand and need no stored values.
 */
#include "common/settings/internal_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings/settings_test_util.h"

namespace qv::settings {
namespace {

using namespace qv::platform;

// A list view held in memory: rows of text with a state image each.
class FakeListView : public CheckListView {
 public:
  struct Row {
    std::u16string text;
    int image;
  };
  explicit FakeListView(std::vector<Row> initial) : rows(std::move(initial)) {}
  int RowCount() const override { return static_cast<int>(rows.size()); }
  std::u16string RowText(int row) const override { return rows.at(row).text; }
  int StateImage(int row) const override { return rows.at(row).image; }
  // Uses 2 for a checked row; the code under test just compares with kUncheckedImage, so another
  // image than 1 would do as well.
  void SetChecked(int row, bool checked) override { rows.at(row).image = checked ? 2 : 1; }

  // Public so that a test can read the images after marking.
  std::vector<Row> rows;
};

// Repeats the prefix as a literal instead of using the header's constant, so a change to the
// stored names is caught.
std::u16string FormatName(int n) {
  const std::string digits = std::to_string(n);
  return u"FormatInternal" + std::u16string(digits.begin(), digits.end());
}

class InternalFormatsTest : public SettingsTest {};

TEST_F(InternalFormatsTest, LoadStopsAtTheFirstMissingNumber) {
  PutString(FormatName(1), u"###-####");
  // Number 2 is missing, so this value must stay unseen although it is valid.
  PutString(FormatName(3), u"#####");
  InternalFormats formats;
  // Present before loading, to show that the set is replaced and not added to.
  formats.Add(u"stale", 5);
  LoadInternalFormats(formats);
  EXPECT_EQ(formats.Size(), 1u);
  EXPECT_EQ(formats.DigitsOf(u"###-####"), 5);
  EXPECT_FALSE(formats.Contains(u"#####"));
  EXPECT_FALSE(formats.Contains(u"stale"));
}

TEST_F(InternalFormatsTest, LoadPassesOverValuesThatAreNoUsableText) {
  // One character too long: 514 bytes with the terminator, against a limit of 512.
  PutString(FormatName(1), std::u16string(256, u'#'));
  // Small enough to pass the size check, so it is the type that rules it out.
  Put(FormatName(2), REG_DWORD, {1, 0, 0, 0});
  // Exactly at the limit. Finding it also proves that the two unusable values before it did not
  // stop the count.
  PutString(FormatName(3), std::u16string(255, u'9'));
  InternalFormats formats;
  LoadInternalFormats(formats);
  EXPECT_EQ(formats.Size(), 1u);
  EXPECT_TRUE(formats.Contains(std::u16string(255, u'9')));
}

TEST_F(InternalFormatsTest, ClearDeletesUpToTheFirstGap) {
  // Leaves 3 out, so clearing removes 1 and 2 and must not reach 4.
  for (int n : {1, 2, 4})
    PutString(FormatName(n), u"x" + FormatName(n));
  InternalFormats formats;
  LoadInternalFormats(formats);
  ClearInternalFormats(formats);
  EXPECT_EQ(formats.Size(), 0u);
  EXPECT_FALSE(Stored(FormatName(1)));
  EXPECT_FALSE(Stored(FormatName(2)));
  EXPECT_TRUE(Stored(FormatName(4)));
}

TEST_F(InternalFormatsTest, SaveWritesTheCheckedRowsNumberedWithoutGaps) {
  // Five old values against three checked rows: 4 and 5 have to disappear, not just 1 to 3 be
  // overwritten.
  for (int n = 1; n <= 5; ++n)
    PutString(FormatName(n), u"old");
  const std::u16string longText(300, u'7');
  // The row with image 0 has no box at all, yet it must be saved, since only image 1 means
  // unchecked. The last row is over the limit and is stored cut to 255 characters.
  const FakeListView list({{u"unchecked", CheckListView::kUncheckedImage},
                           {u"+1 (###) ###-####", 2},
                           {u"no image", 0},
                           {u"also unchecked", CheckListView::kUncheckedImage},
                           {longText, 2}});
  InternalFormats formats;
  SaveInternalFormats(formats, list);
  EXPECT_EQ(Stored(FormatName(1))->data, Utf16Bytes(u"+1 (###) ###-####"));
  EXPECT_EQ(Stored(FormatName(2))->data, Utf16Bytes(u"no image"));
  EXPECT_EQ(Stored(FormatName(3))->data, Utf16Bytes(longText.substr(0, 255)));
  EXPECT_EQ(Stored(FormatName(3))->type, REG_SZ);
  EXPECT_FALSE(Stored(FormatName(4)));
  EXPECT_FALSE(Stored(FormatName(5)));
  // The set is what was written.
  EXPECT_EQ(formats.Size(), 3u);
  EXPECT_TRUE(formats.Contains(u"no image"));
  EXPECT_TRUE(formats.Contains(longText.substr(0, 255)));
  EXPECT_FALSE(formats.Contains(u"old"));
}

TEST_F(InternalFormatsTest, MarkChecksTheRowsOfTheSetAndLeavesTheOthers) {
  InternalFormats formats;
  formats.Add(u"###-####", 5);
  // The second row starts checked without being in the set, which shows that marking does not
  // uncheck it.
  FakeListView list({{u"###-####", CheckListView::kUncheckedImage},
                     {u"#####", 2},
                     {u"####", CheckListView::kUncheckedImage}});
  MarkInternalFormats(formats, list);
  EXPECT_EQ(list.rows[0].image, 2);
  EXPECT_EQ(list.rows[1].image, 2);
  EXPECT_EQ(list.rows[2].image, CheckListView::kUncheckedImage);
}

// One row of the table below. Where `shortened` is false, `result` repeats `number`, because a
// refused number must stay unchanged.
struct ShortenCase {
  std::u16string_view format;
  std::u16string_view number;
  bool shortened;
  std::u16string_view result;
};

TEST(ShortenToExtensionTest, KeepsTheLastDigitsOfTheFormatsCount) {
  InternalFormats formats;
  formats.Add(u"five", 5);
  formats.Add(u"three", 3);
  formats.Add(u"fifteen", 15);
  // Sixteen and -1 are stored in the set, so these two formats are found and then refused by the
  // range check, unlike "unknown", which is not found.
  formats.Add(u"sixteen", 16);
  formats.Add(u"none", -1);
  // The cases cover separators, letters between digits, too few digits and unusable counts. In "x
  // 98765 ext" the walk from the end passes over the letters and the space, takes 5, 6 and 7, and
  // yields "765". "FIVE" fails because the lookup respects case.
  const ShortenCase cases[] = {
      {u"five", u"+1 (555) 123-4567", true, u"34567"},
      {u"five", u"12345", true, u"12345"},
      {u"five", u"1a2b3c4d5e", true, u"12345"},
      {u"five", u"12-34", false, u"12-34"},  // five characters, four digits
      {u"five", u"1234", false, u"1234"},
      {u"five", u"", false, u""},
      {u"three", u"x 98765 ext", true, u"765"},
      {u"fifteen", u"123456789012345", true, u"123456789012345"},
      {u"sixteen", u"12345678901234567", false, u"12345678901234567"},
      {u"none", u"123", false, u"123"},
      {u"unknown", u"+1 (555) 123-4567", false, u"+1 (555) 123-4567"},
      {u"FIVE", u"12345", false, u"12345"},
  };
  for (const ShortenCase& c : cases) {
    // A fresh copy for each case, since the function changes its argument in place.
    std::u16string number(c.number);
    // Names the failing case in the output. Narrowing character by character works because the
    // table's texts are ASCII.
    SCOPED_TRACE(std::string(c.format.begin(), c.format.end()) + " " +
                 std::string(c.number.begin(), c.number.end()));
    EXPECT_EQ(ShortenToExtension(formats, c.format, number), c.shortened);
    EXPECT_EQ(number, c.result);
  }
}

}  // namespace
}  // namespace qv::settings
