/*
 * Checks the category test mainly through a table in which each row gives a view, a filter, an
 * item and the expected answer. Filter and Item turn the rows' category numbers into bitmaps, and
 * one loop runs all rows through CategoryTest. Separate tests cover what the table cannot express:
 * item bitmaps longer than 128 bytes, a null filter, and filters that count as default.
 */
#include "find/filters/filter_match.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/pim/category_bitmap.h"

namespace qv::find {
namespace {

using pim::ItemType;
using settings::CategoryFilter;

constexpr std::uint32_t kToday = settings::kTodayFilterBit;
constexpr std::uint32_t kTasks = settings::kTasksFilterBit;
constexpr std::uint32_t kContacts = settings::kContactsFilterBit;
// Without this bit CategoryTest ignores the filter's bitmap and asks only whether the item has any
// category.
constexpr std::uint32_t kList = settings::kFilterHasCategories;

// Adding categories does not set kList, so a caller that wants the list compared must put that bit
// into the word itself.
CategoryFilter Filter(std::uint32_t word, const std::vector<int>& categories) {
  CategoryFilter filter;
  filter.SetWord(word);
  for (int id : categories)
    pim::SetCategoryBit(filter.Bitmap(), id, true);
  return filter;
}

// Only as long as its highest category needs: the test must read short bitmaps as clear
// beyond their end.
std::vector<std::uint8_t> Item(const std::vector<int>& categories) {
  // No categories give an empty bitmap, {3} gives a single byte, and {1023} needs all 128.
  std::vector<std::uint8_t> bitmap;
  for (int id : categories)
    pim::AddCategory(bitmap, id);
  return bitmap;
}

// The view and the word's view bits are independent: CategoryTest needs some view bit in the word
// but never compares it with the view passed in. The extra flag matters only when the word has 0x4
// and the view is not Contacts.
struct Case {
  const char* what;
  std::uint32_t view;
  std::uint32_t word;
  std::vector<int> list;
  std::vector<int> item;
  ItemType type;
  std::uint32_t extra;
  bool passes;
};

// Some rows traced: exact {3} passes {3,5} because both categories lie in the same byte, but fails
// {3,9} because 9 sets a bit in a byte where the list is 0. For "view only +2+8, uncategorised",
// 0x8 passes the item and 0x2 turns that into a failure. For "exact +4+2, extra 0", the zero flag
// fails the exact test although the lists agree, and 0x2 turns that into a pass. In "0x100 with
// two view bits" the view equals neither the Tasks nor the Contacts bit, so the item-kind bits
// still apply and the task passes untested.
const Case kCases[] = {
    // A filter of no view lets everything through, whatever else it says.
    {"no view bit",
     kToday,
     kList | kFilterExact | kFilterInvert,
     {3},
     {9},
     ItemType::Task,
     0,
     true},
    // Only view bits: the item needs some category; 0x8 passes all; 0x2 turns it round.
    {"view only, categorised", kToday, kToday, {}, {700}, ItemType::Task, 0, true},
    {"view only, uncategorised", kToday, kToday, {}, {}, ItemType::Task, 0, false},
    {"view only +8, uncategorised",
     kToday,
     kToday | kFilterPassUncategorised,
     {},
     {},
     ItemType::Task,
     0,
     true},
    {"view only +2, categorised",
     kToday,
     kToday | kFilterInvert,
     {},
     {700},
     ItemType::Task,
     0,
     false},
    {"view only +2, uncategorised",
     kToday,
     kToday | kFilterInvert,
     {},
     {},
     ItemType::Task,
     0,
     true},
    {"view only +2+8, uncategorised",
     kToday,
     kToday | kFilterInvert | kFilterPassUncategorised,
     {},
     {},
     ItemType::Task,
     0,
     false},
    // The any test with a list.
    {"any, shares the last category",
     kToday,
     kToday | kList,
     {3, 1023},
     {1023},
     ItemType::Task,
     0,
     true},
    {"any, shares none", kToday, kToday | kList, {3}, {4}, ItemType::Task, 0, false},
    {"any, uncategorised", kToday, kToday | kList, {3}, {}, ItemType::Task, 0, false},
    {"any +8, uncategorised",
     kToday,
     kToday | kList | kFilterPassUncategorised,
     {3},
     {},
     ItemType::Task,
     0,
     true},
    {"any +8, shares none",
     kToday,
     kToday | kList | kFilterPassUncategorised,
     {3},
     {4},
     ItemType::Task,
     0,
     false},
    // The exact test compares byte by byte.
    {"exact {3} vs {3}", kToday, kToday | kList | kFilterExact, {3}, {3}, ItemType::Task, 0, true},
    {"exact {3} vs {3,9}",
     kToday,
     kToday | kList | kFilterExact,
     {3},
     {3, 9},
     ItemType::Task,
     0,
     false},
    {"exact {3} vs {3,5}",
     kToday,
     kToday | kList | kFilterExact,
     {3},
     {3, 5},
     ItemType::Task,
     0,
     true},
    {"exact {3} vs {5}", kToday, kToday | kList | kFilterExact, {3}, {5}, ItemType::Task, 0, false},
    {"exact {3,1023} vs {3}",
     kToday,
     kToday | kList | kFilterExact,
     {3, 1023},
     {3},
     ItemType::Task,
     0,
     false},
    {"exact {3} vs {3,1023}",
     kToday,
     kToday | kList | kFilterExact,
     {3},
     {3, 1023},
     ItemType::Task,
     0,
     false},
    {"exact no list, uncategorised",
     kToday,
     kToday | kFilterExact,
     {},
     {},
     ItemType::Task,
     0,
     true},
    {"exact no list, categorised",
     kToday,
     kToday | kFilterExact,
     {},
     {1},
     ItemType::Task,
     0,
     false},
    {"exact +2",
     kToday,
     kToday | kList | kFilterExact | kFilterInvert,
     {3},
     {3, 9},
     ItemType::Task,
     0,
     true},
    // The default bit decides alone outside the Contacts view, by the extra flag.
    {"exact +4, extra 0",
     kToday,
     kToday | kList | kFilterExact | kFilterDefaultBit,
     {3},
     {3},
     ItemType::Task,
     0,
     false},
    {"exact +4, extra 1",
     kToday,
     kToday | kList | kFilterExact | kFilterDefaultBit,
     {3},
     {3},
     ItemType::Task,
     1,
     true},
    {"exact +4, contacts view",
     kContacts,
     kToday | kList | kFilterExact | kFilterDefaultBit,
     {3},
     {3},
     ItemType::Contact,
     0,
     true},
    {"exact +4+2, extra 0",
     kToday,
     kToday | kList | kFilterExact | kFilterDefaultBit | kFilterInvert,
     {3},
     {3},
     ItemType::Task,
     0,
     true},
    {"any +4, extra 1",
     kToday,
     kToday | kList | kFilterDefaultBit,
     {3},
     {4},
     ItemType::Task,
     1,
     true},
    {"any +4, extra 0",
     kToday,
     kToday | kList | kFilterDefaultBit,
     {3},
     {4},
     ItemType::Task,
     0,
     false},
    {"any +4, contacts view",
     kContacts,
     kContacts | kList | kFilterDefaultBit,
     {3},
     {4},
     ItemType::Contact,
     1,
     false},
    // Item-kind bits let the other kinds through untested, never inverted.
    {"0x100, a contact",
     kToday,
     kToday | kList | kFilterAppointmentsOnly | kFilterInvert,
     {3},
     {},
     ItemType::Contact,
     0,
     true},
    {"0x100, an appointment",
     kToday,
     kToday | kList | kFilterAppointmentsOnly,
     {3},
     {},
     ItemType::Appointment,
     0,
     false},
    {"0x200, an appointment",
     kToday,
     kToday | kList | kFilterTasksOnly,
     {3},
     {},
     ItemType::Appointment,
     0,
     true},
    {"0x200, a task", kToday, kToday | kList | kFilterTasksOnly, {3}, {3}, ItemType::Task, 0, true},
    {"0x200, a task outside",
     kToday,
     kToday | kList | kFilterTasksOnly,
     {3},
     {4},
     ItemType::Task,
     0,
     false},
    {"0x400 alone tests everything",
     kToday,
     kToday | kList | 0x400,
     {3},
     {},
     ItemType::Contact,
     0,
     false},
    {"0x100 in the Tasks view",
     kTasks,
     kTasks | kList | kFilterAppointmentsOnly,
     {3},
     {},
     ItemType::Task,
     0,
     false},
    {"0x100 in the Contacts view",
     kContacts,
     kContacts | kList | kFilterAppointmentsOnly,
     {3},
     {},
     ItemType::Contact,
     0,
     false},
    {"0x100 with two view bits",
     kToday | kTasks,
     kToday | kList | kFilterAppointmentsOnly,
     {3},
     {},
     ItemType::Task,
     0,
     true},
};

TEST(CategoryTest, DecidesEachCaseOfTheTable) {
  for (const Case& c : kCases) {
    // Names the row in a failure message. EXPECT_EQ does not stop the loop, so one run reports
    // every failing row.
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> item = Item(c.item);
    EXPECT_EQ(CategoryTest(c.view, item, Filter(c.word, c.list), c.type, c.extra), c.passes);
  }
}

TEST(CategoryTest, ReadsOnlyTheFirst128BytesOfAnItemBitmap) {
  // Bytes beyond the 128th hold nothing the test may see.
  std::vector<std::uint8_t> item = Item({3});
  // Item({3}) is one byte long, so the resize fills bytes 1 to 199 with 0xFF. The fill below
  // clears bytes 1 to 127 again, which leaves only the bytes from 128 on set.
  item.resize(200, 0xFF);
  std::fill(item.begin() + 1, item.begin() + 128, 0);
  // The exact test suits this check because it fails on any set bit where the list's byte is 0.
  const CategoryFilter exact = Filter(kToday | kList | kFilterExact, {3});
  EXPECT_TRUE(CategoryTest(kToday, item, exact, ItemType::Task, 0));
  // An empty span is an item without categories.
  EXPECT_FALSE(CategoryTest(kToday, {}, exact, ItemType::Task, 0));
  // Without a list the exact test passes just the items that have no category, so the empty span
  // that failed above passes here.
  EXPECT_TRUE(CategoryTest(kToday, {}, Filter(kToday | kFilterExact, {}), ItemType::Task, 0));
}

TEST(IsDefault, OnlyAMissingFilterOrOneWithNoBitBut4) {
  EXPECT_TRUE(IsDefault(nullptr));
  const CategoryFilter standard = CategoryFilter::Default();
  EXPECT_TRUE(IsDefault(&standard));
  // The bitmap does not count.
  const CategoryFilter listed = Filter(4, {3, 1023});
  EXPECT_TRUE(IsDefault(&listed));
  // A word of 0 counts as default too, since the default bit is masked out and need not be set.
  const CategoryFilter zero = Filter(0, {});
  EXPECT_TRUE(IsDefault(&zero));
  // Each word has some bit other than 0x4: a low one beside it, a view bit, the top bit, and a low
  // bit without 0x4.
  for (std::uint32_t word : {5u, 0x10004u, 0x80000004u, 1u}) {
    const CategoryFilter other = Filter(word, {});
    EXPECT_FALSE(IsDefault(&other)) << std::hex << word;
  }
}

}  // namespace
}  // namespace qv::find
