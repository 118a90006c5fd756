/*
 * Tests the file-name functions. The text-only ones run over tables of inputs and expected
 * results, while MakeUniqueFileName gets a temporary device on which Touch creates the files that
 * occupy names. The numbering tests depend on exactly which files exist before each call, so the
 * order of Touch and call matters.
 */
#include "common/files/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/files.h"
#include "common/platform/text.h"
#include "testing/temp_device.h"

namespace qv::files {
namespace {

using namespace qv::platform;

TEST(MakeValidFileNameTest, ReplacesLeadingBlanksAndForbiddenCharacters) {
  struct Case {
    std::u16string in;
    std::u16string out;
  };
  // The first case shows both rules at once: the two leading blanks and the two forbidden
  // characters each become "_", and the length stays the same.
  const std::vector<Case> cases = {
      {u"  a/b?c", u"__a_b_c"},
      {u"\\/:*?\"<>|", u"_________"},
      // Only leading blanks change; inner and trailing ones stay.
      {u" a b ", u"_a b "},
      {u"Smith, Anna.jpg", u"Smith, Anna.jpg"},
      {u"   ", u"___"},
      // A tab is not a blank here.
      {u"\ta", u"\ta"},
  };
  for (const Case& c : cases) {
    std::u16string text = c.in;
    EXPECT_TRUE(MakeValidFileName(text)) << ToUtf8(c.in);
    EXPECT_EQ(ToUtf8(text), ToUtf8(c.out)) << ToUtf8(c.in);
  }
}

TEST(MakeValidFileNameTest, RefusesEmptyAndOverlongTextsUnchanged) {
  std::u16string empty;
  EXPECT_FALSE(MakeValidFileName(empty));
  EXPECT_TRUE(empty.empty());

  // 1 + 249 + 1 characters, one more than the limit. It is full of characters that would be
  // replaced, so any change made before the refusal would show.
  const std::u16string overlong = u" " + std::u16string(249, u'?') + u"/";  // 251
  std::u16string text = overlong;
  EXPECT_FALSE(MakeValidFileName(text));
  EXPECT_EQ(text, overlong);

  // Dropping the final "/" leaves exactly 250, the longest text accepted.
  std::u16string longest = overlong.substr(0, 250);
  EXPECT_TRUE(MakeValidFileName(longest));
  EXPECT_EQ(longest, u"_" + std::u16string(249, u'_'));
}

TEST(FileNamePartTest, TakesThePartAfterTheLastBackslash) {
  struct Case {
    std::u16string path;
    std::u16string name;
  };
  const std::vector<Case> cases = {
      {u"\\My Documents\\Quorvane.jnl", u"Quorvane.jnl"},
      {u"Quorvane.jnl", u"Quorvane.jnl"},
      {u"\\a\\b\\", u""},
      {u"\\x", u"x"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    // Starts with other content, so the cases that expect an empty name show that the old value is
    // overwritten.
    std::u16string name = u"old";
    FileNamePart(c.path, &name);
    EXPECT_EQ(ToUtf8(name), ToUtf8(c.name)) << ToUtf8(c.path);
  }
}

TEST(TrimBlanksTest, TrimsTheSidesTheFlagsName) {
  struct Case {
    std::u16string in;
    std::uint32_t flags;
    std::u16string out;
  };
  // Flag 1 is the leading side, 2 the trailing side and 3 both; 0 changes nothing. The case with
  // U+00A0 and U+3000 shows that white space beyond ASCII is trimmed as well.
  const std::vector<Case> cases = {
      {u"  x  ", 3, u"x"},     {u"   ", 3, u""},
      {u"   ", 1, u""},        {u"   ", 2, u""},
      {u"  x  ", 1, u"x  "},   {u"  x  ", 2, u"  x"},
      {u"  x  ", 0, u"  x  "}, {u"\t\r\n x y \u00A0\u3000", 3, u"x y"},
      {u"", 3, u""},
  };
  for (const Case& c : cases) {
    std::u16string text = c.in;
    TrimBlanks(text, c.flags);
    EXPECT_EQ(ToUtf8(text), ToUtf8(c.out)) << ToUtf8(c.in) << " flags " << c.flags;
  }
}

class MakeUniqueFileNameTest : public qv::testing::DeviceTest {
 protected:
  void Touch(std::u16string_view path) {
    FileHandle file = CreateFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_TRUE(file) << ToUtf8(path) << ": " << LastErrorText();
  }
};

TEST_F(MakeUniqueFileNameTest, NumbersTheNameUntilOneIsFree) {
  std::u16string path = u"\\My Documents\\Filter.qvf";
  // Not a value the function can give, so the 0 checked below must have been written by it.
  int number = -1;
  MakeUniqueFileName(path, &number);
  EXPECT_EQ(ToUtf8(path), "\\My Documents\\Filter.qvf");
  EXPECT_EQ(number, 0);

  // `path` still holds the plain name from the first call. With that name and number 1 taken, 2 is
  // the first free one.
  Touch(u"\\My Documents\\Filter.qvf");
  Touch(u"\\My Documents\\Filter (1).qvf");
  MakeUniqueFileName(path, &number);
  EXPECT_EQ(ToUtf8(path), "\\My Documents\\Filter (2).qvf");
  EXPECT_EQ(number, 2);
}

TEST_F(MakeUniqueFileNameTest, ExtensionIsTakenFromTheFileNameOnly) {
  // The folder name has a "." of its own, which must not be taken for the start of an extension.
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\a.b"));
  Touch(u"\\My Documents\\a.b\\Note");
  Touch(u"\\My Documents\\a.b\\Note.x.jpg");
  struct Case {
    std::u16string path;
    std::u16string out;
  };
  // Note has no extension, so the number goes at its very end. In Note.x.jpg only the last "."
  // counts, so ".x" stays with the base.
  const std::vector<Case> cases = {
      {u"\\My Documents\\a.b\\Note", u"\\My Documents\\a.b\\Note (1)"},
      {u"\\My Documents\\a.b\\Note.x.jpg", u"\\My Documents\\a.b\\Note.x (1).jpg"},
  };
  for (const Case& c : cases) {
    std::u16string path = c.path;
    int number = 0;
    MakeUniqueFileName(path, &number);
    EXPECT_EQ(ToUtf8(path), ToUtf8(c.out));
    EXPECT_EQ(number, 1);
  }
}

TEST_F(MakeUniqueFileNameTest, StopsAtOneHundredWhenEveryNumberIsTaken) {
  Touch(u"\\My Documents\\n.txt");
  // Takes each number the function may try. It must then stop and give the hundredth variant
  // although that file exists.
  for (int n = 1; n <= 100; ++n)
    Touch(u"\\My Documents\\n (" + ToUtf16(std::to_string(n)) + u").txt");
  std::u16string path = u"\\My Documents\\n.txt";
  int number = 0;
  MakeUniqueFileName(path, &number);
  EXPECT_EQ(ToUtf8(path), "\\My Documents\\n (100).txt");
  EXPECT_EQ(number, 100);
}

TEST_F(MakeUniqueFileNameTest, LongPathIsCutToStayWithin255Characters) {
  // At 256 characters the base gives way to the number, so the variant stays in 255.
  const std::u16string folder = u"\\My Documents\\";
  // The folder and the n's make 252 characters, and ".txt" brings the path to 256, the shortest
  // length at which the base is cut.
  std::u16string base = folder + std::u16string(256 - folder.size() - 4, u'n');
  std::u16string path = base + u".txt";
  ASSERT_EQ(path.size(), 256u);
  Touch(path);
  int number = 0;
  MakeUniqueFileName(path, &number);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(path.size(), 255u);
  // The two fours are the lengths of " (1)" and ".txt", so 247 characters of the base remain.
  EXPECT_EQ(ToUtf8(path), ToUtf8(base.substr(0, 255 - 4 - 4) + u" (1).txt"));
}

}  // namespace
}  // namespace qv::files
