/*
 * Checks that the journal submenu appears only with bit 0 of the flags set and a real menu to take
 * it. The fixture gives each of its tests fresh settings and a menu with one command, so an item
 * count of 1 means untouched and 2 means appended. A separate test checks the resource texts
 * themselves.
 */
#include "common/files/journal_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/files/journal.h"
#include "common/platform/resources.h"
#include "common/settings/settings.h"

namespace qv::files {
namespace {

using namespace qv::platform;

class JournalMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    menu_ = Menu::CreatePopupMenu();
    // Command 100 marks the item that must still stand first after the call.
    ASSERT_TRUE(menu_.Append(MF_STRING, 100, u"Options"));
  }
  void SetFlags(std::uint32_t flags) {
    settings_.coreJournal.SetU32(settings::core_journal::kFlags, flags);
  }
  settings::Settings settings_;
  Menu menu_;
};

TEST_F(JournalMenuTest, WithJournalingOffTheMenuIsLeftAlone) {
  // Every kind's own switch without the main one is still off.
  for (std::uint32_t flags : {0x00u, 0x3Eu, 0xFFFFFFFEu}) {
    SetFlags(flags);
    EXPECT_FALSE(JournalMenu(settings_, menu_).Valid()) << flags;
    ASSERT_EQ(menu_.ItemCount(), 1) << flags;
    EXPECT_EQ(menu_.Items()[0].command, 100);
  }
}

TEST_F(JournalMenuTest, WithJournalingOnTheSubmenuIsAppendedLast) {
  const std::u16string title = SuiteString(kStrJournalMenu);
  const std::u16string view = SuiteString(kStrJournalView);
  const std::u16string exportText = SuiteString(kStrJournalExport);
  // An empty text would match another empty text below and prove nothing, so the texts are checked
  // first.
  ASSERT_FALSE(title.empty() || view.empty() || exportText.empty());

  SetFlags(kJournalOn);
  const Menu submenu = JournalMenu(settings_, menu_);
  ASSERT_TRUE(submenu.Valid());
  ASSERT_EQ(menu_.ItemCount(), 2);
  const MenuItem& entry = menu_.Items()[1];
  EXPECT_EQ(entry.flags & MF_POPUP, MF_POPUP);
  EXPECT_EQ(entry.text, title);
  // Compares the menus themselves: the caller must get the submenu that was attached, not a copy.
  EXPECT_TRUE(entry.popup == submenu);

  ASSERT_EQ(submenu.ItemCount(), 2);
  EXPECT_EQ(submenu.Items()[0].command, kCmdJournalView);
  EXPECT_EQ(submenu.Items()[0].text, view);
  EXPECT_EQ(submenu.Items()[1].command, kCmdJournalExport);
  EXPECT_EQ(submenu.Items()[1].text, exportText);
  // The owner finds the commands through its own menu.
  ASSERT_NE(menu_.Find(45019, MF_BYCOMMAND), nullptr);
  EXPECT_EQ(menu_.Find(45019, MF_BYCOMMAND)->text, exportText);
}

TEST_F(JournalMenuTest, NoMenuGetsNoSubmenu) {
  // With journaling on, the missing menu is the one reason left for the refusal.
  SetFlags(0x3F);
  Menu none;
  EXPECT_FALSE(JournalMenu(settings_, none).Valid());
}

// The journal's texts come from the resource library; each must be there and carry the
// one %s it is formatted with, or none.
TEST(JournalTextsTest, EveryJournalTextIsThereWithItsDirectives) {
  struct Case {
    std::uint32_t id;
    std::ptrdiff_t directives;
  };
  const Case cases[] = {
      {kStrJournalCaption, 0},      {kStrJournalItemEvent, 1}, {kStrJournalTaskEvent, 1},
      {kStrJournalCreatedEvent, 1}, {kStrJournalView, 0},      {kStrJournalExport, 0},
      {kStrJournalMenu, 0},         {kStrJournalExported, 1},
  };
  for (const Case& c : cases) {
    const std::u16string text = SuiteString(c.id);
    EXPECT_FALSE(text.empty()) << c.id;
    // Counting bare percent signs also catches a wrong directive: a text with "%d" has the right
    // count of 1 but fails the "%s" search below.
    EXPECT_EQ(std::count(text.begin(), text.end(), u'%'), c.directives) << c.id;
    EXPECT_EQ(text.find(u"%s") != std::u16string::npos, c.directives == 1) << c.id;
  }
}

}  // namespace
}  // namespace qv::files
