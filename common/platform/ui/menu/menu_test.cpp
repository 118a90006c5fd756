/*
 * Checks menus built by hand, menus parsed from text, and menus loaded from the resource library.
 * The first test changes items through one handle and reads them through another, which shows that
 * copies share their items. The parser tests cover a nested menu and a table of malformed texts
 * with the errors they must give. The last test loads by number and expects an invalid menu where
 * none can be had.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "common/platform/ui/menu/menu.h"
#include "common/platform/ui/menu/menu_resource.h"

namespace qv::platform {
namespace {

TEST(MenuTest, CommandsAreFoundThroughSubmenusAndPositionsOnlyAtTheirLevel) {
  Menu bar = Menu::CreatePopupMenu();
  Menu tools = Menu::CreatePopupMenu();
  ASSERT_TRUE(tools.Append(MF_STRING, 42109, u"Options"));
  // The command and text given here must be dropped, which the lookups of 99 and of position 1
  // confirm below.
  ASSERT_TRUE(tools.Append(MF_SEPARATOR, 99, u"ignored"));
  ASSERT_TRUE(bar.Append(MF_STRING, 42000, u"Search"));
  ASSERT_TRUE(bar.Append(MF_POPUP, 0, u"Tools", tools));

  EXPECT_EQ(bar.ItemCount(), 2);
  EXPECT_EQ(bar.Find(42109, MF_BYCOMMAND)->text, u"Options");
  EXPECT_EQ(bar.Find(1, MF_BYPOSITION)->text, u"Tools");
  // Two items occupy positions 0 and 1, so 2 is the first position past the end.
  EXPECT_EQ(bar.Find(2, MF_BYPOSITION), nullptr);
  EXPECT_EQ(bar.Find(99, MF_BYCOMMAND), nullptr) << "a separator has no command";
  EXPECT_TRUE(tools.Find(1, MF_BYPOSITION)->text.empty());

  // The bar and the maker's handle name the same submenu.
  EXPECT_EQ(bar.EnableItem(42109, MF_GRAYED), static_cast<int>(MF_ENABLED));
  // The item was grayed through bar and is read through tools, so this fails if Append copied the
  // items.
  EXPECT_FALSE(tools.Find(42109, MF_BYCOMMAND)->enabled());
  EXPECT_EQ(bar.EnableItem(42109, MF_ENABLED), static_cast<int>(MF_GRAYED));
  EXPECT_EQ(bar.CheckItem(42000, MF_CHECKED), static_cast<int>(MF_UNCHECKED));
  EXPECT_TRUE(bar.Find(42000, MF_BYCOMMAND)->checked());
  EXPECT_EQ(bar.EnableItem(7, MF_GRAYED), -1);

  EXPECT_FALSE(bar.Append(MF_POPUP, 0, u"none", Menu())) << "a submenu must exist";
  EXPECT_FALSE(bar.Append(MF_POPUP, 0, u"itself", bar));
  Menu none;
  EXPECT_FALSE(none.Append(MF_STRING, 1, u"x"));
  EXPECT_EQ(none.ItemCount(), -1);
}

TEST(MenuTest, TheTextFormReadsIntoNestedMenus) {
  std::string error;
  const auto menu = ParseMenu(
      u"; Find's bar\n"
      u"POPUP \"&Tools\"\n"
      u"  ITEM 42109 \"Options...\"\n"
      u"  SEPARATOR\n"
      u"  POPUP \"More\"\n"
      u"    ITEM 7 \"Say \"\"hi\"\"\" GRAYED CHECKED\n"
      u"  END\n"
      u"END\r\n"
      u"ITEM 42000 \"Search\"\n",
      &error);
  // Stops here on a parse failure, since the lines below dereference the result.
  ASSERT_TRUE(menu) << error;
  ASSERT_EQ(menu->ItemCount(), 2);
  const MenuItem& tools = menu->Items()[0];
  EXPECT_EQ(tools.text, u"&Tools");
  // The nested POPUP counts as one item of its parent, after the command and the separator.
  ASSERT_EQ(tools.popup.ItemCount(), 3);
  EXPECT_TRUE(tools.popup.Items()[1].separator());
  // The search starts at the top menu and must go down two submenus to reach command 7.
  const MenuItem* hi = menu->Find(7, MF_BYCOMMAND);
  ASSERT_NE(hi, nullptr);
  EXPECT_EQ(hi->text, u"Say \"hi\"");
  EXPECT_FALSE(hi->enabled());
  EXPECT_TRUE(hi->checked());
  EXPECT_EQ(menu->Items()[1].command, 42000);
}

TEST(MenuTest, MalformedMenuTextIsRefusedNamingTheLine) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"ITEM x \"a\"", "line 1: expected: ITEM"},
      {u"ITEM 1 a", "line 1: expected: ITEM"},
      {u"ITEM 1 \"a", "line 1: unterminated text"},
      {u"ITEM 1 \"a\" BOLD", "line 1: unexpected \"BOLD\""},
      {u"END", "line 1: END without POPUP"},
      {u"POPUP \"a\"\nITEM 1 \"b\"", "POPUP \"a\" without END"},
      {u"MENU", "line 1: unexpected \"MENU\""},
  };
  for (const auto& [text, where] : cases) {
    std::string error;
    EXPECT_FALSE(ParseMenu(text, &error)) << ToUtf8(text);
    // Each expected text need only occur somewhere in the error, so a case may give just the start
    // or leave out the line number.
    EXPECT_NE(error.find(where), std::string::npos) << error;
  }
}

TEST(MenuTest, TheResourceLibraryGivesItsMenusAndNothingForOtherNumbers) {
  const Menu find = LoadMenuResource(SuiteResources(), 109);
  ASSERT_TRUE(find.Valid());
  // The command may sit at any depth, since the search enters submenus.
  EXPECT_NE(find.Find(42109, MF_BYCOMMAND), nullptr);
  EXPECT_FALSE(LoadMenuResource(SuiteResources(), 1).Valid());
  EXPECT_FALSE(LoadMenuResource(ResourceModule(), 109).Valid());
}

}  // namespace
}  // namespace qv::platform
