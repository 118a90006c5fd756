/*
 * Tests the text cutting functions against widths measured with the same Dc and font, and the
 * resource helpers against known texts of the resource library. The cutting tests use no fixed
 * pixel widths as expected results: they check that the kept text fits and that one more character
 * would not. For the message boxes a handler records each request and answers at once, so nothing
 * waits for a user.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/display/resource_access.h"
#include "common/display/text_fit.h"
#include "common/platform/message_box.h"
#include "common/platform/resources.h"
#include "common/platform/ui/gdi/dc.h"
#include "common/platform/ui/gdi/fonts.h"
#include "common/platform/ui/gdi/gui_test_environment.h"
#include "common/platform/ui/menu/menu.h"

namespace qv::display {
namespace {

using namespace std::string_view_literals;

// Texts of the stand-in resource library.
constexpr std::uint32_t kQuorvane = 10000;  // "Quorvane"
constexpr std::uint32_t kContacts = 23004;  // "Contacts"
constexpr std::uint32_t kMissing = 4711;

// Draws on a small image in memory. The image is declared before the Dc because members are built
// in that order and the Dc needs it.
class TextFitTest : public ::testing::Test {
 protected:
  TextFitTest()
      : image_(200, 40, QImage::Format_RGB32),
        dc_(image_),
        font_(platform::FontForFace(u"Tahoma", 13)) {}

  // The reference width. The former font is put back so that measuring does not disturb a later
  // check of which font the Dc has selected.
  int Width(std::u16string_view text) {
    const QFont old = dc_.SelectFont(font_);
    const int width = dc_.GetTextExtentPoint(text).cx;
    dc_.SelectFont(old);
    return width;
  }

  QImage image_;
  platform::Dc dc_;
  QFont font_;
};

TEST_F(TextFitTest, ATextThatFitsIsDrawnWhole) {
  const std::u16string text = u"Find";
  for (const bool withEllipsis : {true, false}) {
    // The outputs start at -1, a value no check expects, so one that is never written makes the
    // test fail.
    int chars = -1;
    int withDots = -1;
    int dotsWidth = -1;
    const int width =
        FitTextWithEllipsis(text, dc_, font_, 200, withEllipsis, &chars, &withDots, &dotsWidth);
    EXPECT_EQ(width, Width(text));
    EXPECT_EQ(chars, 4);
    EXPECT_EQ(withDots, 4);
    // No room is set aside for dots when the whole text fits, even if the ellipsis was asked for.
    EXPECT_EQ(dotsWidth, 0);
  }
  std::u16string result;
  EXPECT_EQ(CutTextToWidth(text, dc_, font_, 200, true, result), Width(text));
  EXPECT_EQ(result, text);
}

TEST_F(TextFitTest, ALongTextIsCutAsFarAsNeeded) {
  const std::u16string text = u"Meeting with the design team about the new brochure";
  struct Case {
    int width;
    bool withEllipsis;
  };
  // The widths 11 and 1 are there for the narrow end, where little or nothing of the text can
  // stay.
  const Case cases[] = {{60, true}, {60, false}, {120, true}, {11, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << (c.withEllipsis ? " with .." : " plain"));
    int chars = -1;
    int withDots = -1;
    int dotsWidth = -1;
    const int width = FitTextWithEllipsis(text, dc_, font_, c.width, c.withEllipsis, &chars,
                                          &withDots, &dotsWidth);
    const std::u16string_view kept = std::u16string_view(text).substr(0, chars);
    const int expectedDots = c.withEllipsis ? Width(kEllipsis) : 0;
    EXPECT_EQ(dotsWidth, expectedDots);
    // The ellipsis is two characters, "..", and counts towards this total but not towards the kept
    // characters.
    EXPECT_EQ(withDots, chars + (c.withEllipsis ? 2 : 0));
    EXPECT_LT(chars, static_cast<int>(text.size()));
    // With nothing kept, the dots alone may be wider than the limit, so the fit is checked only
    // when a character remains.
    if (chars > 0) {
      // What is kept fits, and one more character would not.
      EXPECT_LE(width, c.width);
      EXPECT_EQ(width, Width(kept) + expectedDots);
      EXPECT_GT(Width(text.substr(0, chars + 1)) + expectedDots, c.width);
    }

    std::u16string cut;
    // CutTextToWidth must agree with FitTextWithEllipsis on the width and deliver the text that
    // the counts describe.
    EXPECT_EQ(CutTextToWidth(text, dc_, font_, c.width, c.withEllipsis, cut), width);
    EXPECT_EQ(cut, std::u16string(kept) + (c.withEllipsis ? u".." : u""));
  }
  // The Dc's own font is left selected.
  EXPECT_NE(dc_.font(), font_);
}

TEST_F(TextFitTest, TrimCutsInPlaceWithTheSelectedFont) {
  // TrimTextToWidth takes no font and measures with the one selected in the Dc.
  dc_.SelectFont(font_);
  std::u16string text = u"Alarm note for tomorrow";
  const std::u16string original = text;
  const int width = TrimTextToWidth(text, dc_, 50);
  EXPECT_LE(width, 50);
  EXPECT_EQ(width, Width(text));
  EXPECT_TRUE(original.starts_with(text));
  // Also proves that something was cut: on an uncut text the longer piece would be the same text,
  // which has just been found to fit.
  EXPECT_GT(Width(original.substr(0, text.size() + 1)), 50);
  std::u16string empty;
  EXPECT_EQ(TrimTextToWidth(empty, dc_, 50), 0);
}

// Installs the library as the resource instance and catches message boxes for the length of one
// test. Both settings are global, so TearDown undoes them; the handler holds a pointer to this
// fixture and the instance points at its module, and neither may outlive it.
class ResourceAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = platform::LoadResourceLibrary(platform::kSuiteResourceLibrary);
    ASSERT_TRUE(module_.valid()) << "libquorvaneres.so is expected in $QV_BIN_DIR";
    SetResourceInstance(&module_);
    previousHandler_ = platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
      asked_.push_back(r);
      // A fixed answer, by which the tests can tell that the box's result is passed back.
      return platform::IDYES;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(previousHandler_);
    SetResourceInstance(nullptr);
  }

  platform::ResourceModule module_;
  platform::MessageBoxHandler previousHandler_;
  std::vector<platform::MessageBoxRequest> asked_;
};

TEST_F(ResourceAccessTest, ResourceStringIsAViewIntoTheLibrary) {
  EXPECT_EQ(GetResourceInstance(), &module_);
  const std::u16string_view text = ResourceString(kQuorvane);
  EXPECT_EQ(text, u"Quorvane");
  // Comparing addresses shows that the view points at the library's own characters.
  EXPECT_EQ(text.data(), module_.Find(kQuorvane));  // no copy
  EXPECT_TRUE(ResourceString(kMissing).empty());
  // The module is still loaded here; the text is empty only because the instance was cleared.
  SetResourceInstance(nullptr);
  EXPECT_TRUE(ResourceString(kQuorvane).empty());
}

TEST_F(ResourceAccessTest, MessageBoxesTakeTheirTextsByNumber) {
  const platform::HWnd owner{42};
  EXPECT_EQ(ResourceMessageBox(owner, kContacts, kQuorvane, platform::MB_YESNO), platform::IDYES);
  MessageBoxResourceCaption(owner, u"Given text", kQuorvane, platform::MB_OK);
  MessageBoxResourceText(platform::kNoWindow, kContacts, u"Given caption", platform::MB_OKCANCEL);
  // Fatal, because the loop below indexes three requests.
  ASSERT_EQ(asked_.size(), 3u);
  struct Expected {
    platform::HWnd owner;
    std::u16string text;
    std::u16string caption;
    std::uint32_t type;
  };
  const Expected expected[] = {
      {owner, u"Contacts", u"Quorvane", platform::MB_YESNO},
      {owner, u"Given text", u"Quorvane", platform::MB_OK},
      {platform::kNoWindow, u"Contacts", u"Given caption", platform::MB_OKCANCEL},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(asked_[i].owner, expected[i].owner);
    EXPECT_EQ(asked_[i].text, expected[i].text);
    EXPECT_EQ(asked_[i].caption, expected[i].caption);
    EXPECT_EQ(asked_[i].type, expected[i].type);
  }
}

TEST_F(ResourceAccessTest, FilterStringsAreDoubleTerminated) {
  // The sv suffix keeps the embedded terminators in the expected value, 8 + 1 + 8 + 2 = 19
  // characters; a plain literal would be compared only up to the first one.
  EXPECT_EQ(BuildFilterString(kQuorvane, kContacts), u"Quorvane\0Contacts\0\0"sv);
  // With both texts missing, the three terminators are all that is left.
  EXPECT_EQ(BuildFilterString(kMissing, kMissing), u"\0\0\0"sv);
}

TEST_F(ResourceAccessTest, MenusFromResourceTexts) {
  platform::Menu menu = platform::Menu::CreatePopupMenu();
  ASSERT_TRUE(AppendResourceMenuItem(menu, platform::MF_STRING, 501, kQuorvane));
  ASSERT_TRUE(menu.Append(platform::MF_SEPARATOR, 0, u""));
  ASSERT_TRUE(AppendResourceMenuItem(menu, platform::MF_GRAYED, 502, kContacts));
  EXPECT_EQ(MenuItemCount(menu), 3);

  struct Case {
    const char* what;
    int item;
    bool byPosition;
    int length;
    std::u16string expected;
  };
  // Position 3 is one past the last of the three items. A length of 5 leaves room for four
  // characters and the terminator, and the grayed item is found by its command like any other.
  const Case cases[] = {
      {"by command", 502, false, 32, u"Contacts"},   {"by position", 0, true, 32, u"Quorvane"},
      {"cut to the buffer", 501, false, 5, u"Quor"}, {"a separator", 1, true, 32, u""},
      {"no such command", 999, false, 32, u""},      {"no such position", 3, true, 32, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer is longer than any length passed and filled with a marker, so a write past the
    // terminator shows up.
    std::vector<char16_t> buffer(40, char16_t{0xBDBD});
    const int copied = MenuItemText(menu, c.item, buffer.data(), c.length, c.byPosition);
    EXPECT_EQ(copied, static_cast<int>(c.expected.size()));
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
    // Nothing past the terminator.
    EXPECT_TRUE(std::all_of(buffer.begin() + copied + 1, buffer.end(),
                            [](char16_t u) { return u == 0xBDBD; }));
  }
  EXPECT_EQ(MenuItemText(menu, 501, nullptr, 32, false), 0);
}

TEST(MenuItemCountTest, CountsAtMost256) {
  platform::Menu big = platform::Menu::CreatePopupMenu();
  // 300 items exceed the limit of 256, so the result must be the limit and not the real count.
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(big.Append(platform::MF_STRING, i + 1, u"x"));
  EXPECT_EQ(MenuItemCount(big), kMaxMenuItems);
  // A default menu was never created and counts as empty.
  EXPECT_EQ(MenuItemCount(platform::Menu{}), 0);
}

}  // namespace
}  // namespace qv::display
