/*
 * Checks the constant colour tables, the colour words kept in memory, the date-picker colours and
 * their path to and from the registry. The words are process-wide, so both fixtures return them to
 * the start-up state before and after each test, and no test depends on what another left behind.
 * Tests that change several entries take a snapshot with AllValues before and after, and compare
 * the two whole or through ChangedPlaces. The calendar tests install a factory that hands out a
 * recording fake, and the registry tests work on keys of a fresh device.
 */
#include "common/colours/colours.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/colours/colour_tables.h"
#include "common/colours/month_calendar.h"
#include "common/platform/errors.h"
#include "common/platform/registry/registry.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "testing/temp_device.h"

namespace qv::colours {
namespace {

using namespace qv::platform;
using pim::ItemType;

using Place = std::pair<int, int>;  // table, entry

// Every colour value as ColorValue gives it, by table and entry.
std::vector<std::vector<std::uint32_t>> AllValues() {
  // The snapshot goes through ColorValue, so for an entry that can inherit it hides bit 31: a
  // change of that bit alone does not show here. Tests that care about the bit use
  // ColorFollowsParent or the bytes written to the registry.
  std::vector<std::vector<std::uint32_t>> values(kTableCount);
  for (int t = 0; t < kTableCount; ++t) {
    for (int e = 0; e < ColorCount(t); ++e)
      values[t].push_back(ColorValue(t, e));
  }
  return values;
}

// Both arguments must come from AllValues, because the sizes of `before` are used to index
// `after`. The set sorts by table and then entry, so expected places may be listed in any order. A
// write of the value already there is not seen as a change, so callers need a colour that differs
// from the one present.
std::set<Place> ChangedPlaces(const std::vector<std::vector<std::uint32_t>>& before,
                              const std::vector<std::vector<std::uint32_t>>& after) {
  std::set<Place> changed;
  for (int t = 0; t < kTableCount; ++t) {
    for (std::size_t e = 0; e < before[t].size(); ++e) {
      if (before[t][e] != after[t][e]) changed.insert({t, static_cast<int>(e)});
    }
  }
  return changed;
}

class ColoursTest : public ::testing::Test {
 protected:
  // ResetAllColors would not do here: it leaves the date-picker colours and the reserved bytes as
  // the previous test left them.
  void SetUp() override { ResetColorsToStartup(); }
  void TearDown() override {
    ResetColorsToStartup();
    // Factories set by these tests may capture locals of the test body by reference, so one left
    // installed would refer to dead objects. The empty factory is also the state that
    // CaptureWithoutAControlKeepsTheColours starts from.
    SetMonthCalendarFactory({});
  }
};

// --- The tables ---

TEST(ColourTablesTest, TablesHaveTheirNamesSizesAndBlocks) {
  struct Case {
    int table;
    std::uint32_t nameId;
    int count;
    const char16_t* block;
    std::uint32_t blockSize;
  };
  // A block's size is not simply four bytes per entry. Today's 22 entries take 88 bytes of its 92,
  // as bytes 20 to 23 name no entry, while Year's 5 entries go with 16 bytes because entry 4 is
  // not stored.
  const Case cases[] = {
      {kTodayTable, 59000, 22, u"Today.Colors", 92},
      {kHourlyDayTable, 59008, 22, u"HourlyDay.Colors", 100},
      {kHourlyWeekTable, 59009, 20, u"HourlyWeek.Colors", 96},
      {kWeekTable, 59002, 30, u"Week.Colors", 128},
      {kAgendaTable, 59001, 24, u"Agenda.Colors", 104},
      {kMonthTable, 59003, 49, u"Month.Colors", 200},
      {kYearTable, 59005, 5, u"Year.Colors", 16},
      {kTasksTable, 59006, 13, u"Tasks.Colors", 48},
      {kContactsTable, 59007, 20, u"Contacts.Colors", 80},
      {kAlarmNotesTable, 59004, 7, u"AlarmNotes.Colors", 24},
      {kPreviewsTable, 63634, 9, u"Previews.Colors", 36},
  };
  ASSERT_EQ(ColorTableCount(), 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(ColorTableName(c.table), c.nameId);
    EXPECT_EQ(ColorCount(c.table), c.count);
    // The block is reached through the table's own index, since blocks have an order of their own:
    // Agenda's is the second one, as ExpectedValueNames shows.
    const StoredBlock& block = StoredBlocks()[ColorTables()[c.table].block];
    EXPECT_EQ(std::u16string(block.valueName), c.block);
    EXPECT_EQ(block.size, c.blockSize);
  }
  // No table points to this block, so the loop above cannot reach it. Its 24 bytes are six colours
  // of four bytes.
  EXPECT_EQ(std::u16string(StoredBlocks()[kDatePickerBlock].valueName), u"DatePicker.Colors");
  EXPECT_EQ(StoredBlocks()[kDatePickerBlock].size, 24u);
}

// Rows checked against the tables they were copied from, one of each kind of row.
TEST(ColourTablesTest, RowsHoldTheirTablesData) {
  struct Case {
    int table;
    int entry;
    std::uint32_t id;
    ValueSlot slot;
    std::uint32_t defaultValue;
    int parentEntry;  // -1 for none
    std::uint32_t group;
  };
  // A slot is a kind, an index within that kind and a byte offset. The offset matters for blocks
  // only, so the other two helpers leave it 0.
  auto block = [](int b, std::uint16_t offset) {
    return ValueSlot{SlotKind::Block, static_cast<std::uint8_t>(b), offset};
  };
  auto single = [](int s) { return ValueSlot{SlotKind::Single, static_cast<std::uint8_t>(s), 0}; };
  auto unstored = [](int u) {
    return ValueSlot{SlotKind::Unstored, static_cast<std::uint8_t>(u), 0};
  };
  // An id does not decide whether entries are linked; the group does. Id 60026 appears in Week,
  // Agenda and Month with three different defaults and group 0, which means unlinked, while 60074
  // appears in HourlyDay and Week with group 16 in both.
  const Case cases[] = {
      {kTodayTable, 0, 60003, block(kTodayBlock, 12), 0x990000, -1, 1},
      {kTodayTable, 2, 60025, block(kTodayBlock, 68), 0x800080, 0, 3},
      {kTodayTable, 21, 60081, block(kTodayBlock, 56), 0xC0C0C0, -1, 0},
      {kHourlyDayTable, 10, 60088, block(kHourlyDayBlock, 56), 0xA6FFF6, -1, 27},
      {kHourlyDayTable, 19, 60074, block(kHourlyDayBlock, 84), 0x800000, 13, 16},
      {kHourlyWeekTable, 0, 60091, block(kHourlyWeekBlock, 4), 0x800000, -1, 22},
      {kWeekTable, 17, 60074, block(kWeekBlock, 124), 0x800000, 11, 16},
      {kWeekTable, 23, 60026, block(kWeekBlock, 84), 0xFF0000, 8, 0},
      {kAgendaTable, 23, 60026, block(kAgendaBlock, 60), 0x000000, 8, 0},
      {kMonthTable, 39, 60026, block(kMonthBlock, 36), 0x990000, 8, 0},
      {kMonthTable, 43, 60103, block(kMonthBlock, 196), 0x000000, -1, 0},
      {kMonthTable, 48, 60030, block(kMonthBlock, 60), 0xFF00FF, -1, 14},
      {kYearTable, 4, 60021, unstored(kYearUnstored), 0x000000, -1, 0},
      {kTasksTable, 1, 60047, unstored(kTasksUnstored), 0xFFFFFF, -1, 0},
      {kTasksTable, 6, 60106, single(kTasksView1Single), 0x808080, 2, 0},
      {kTasksTable, 9, 60085, block(kTasksBlock, 44), 0x800000, -1, 34},
      {kContactsTable, 11, 60046, block(kContactsBlock, 36), 0x800000, 2, 0},
      {kAlarmNotesTable, 1, 60082, single(kAlarmNoteView1Single), 0xFFCE9C, -1, 0},
      {kAlarmNotesTable, 6, 60105, single(kAlarmNoteView2Single), 0x000000, -1, 0},
      {kPreviewsTable, 8, 63633, block(kPreviewsBlock, 32), 0x800000, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "table " << c.table << " entry " << c.entry);
    const ColorEntry& entry = ColorTables()[c.table].entries[c.entry];
    EXPECT_EQ(ColorId(c.table, c.entry), c.id);
    EXPECT_EQ(entry.slot, c.slot);
    EXPECT_EQ(entry.defaultValue, c.defaultValue);
    EXPECT_EQ(entry.group, c.group);
    EXPECT_EQ(ColorIsLinked(c.table, c.entry), c.group != 0);
    EXPECT_EQ(ColorCanInherit(c.table, c.entry), c.parentEntry >= 0);
    // An entry records its parent as a storage slot, not as an entry number, so the expected
    // number is translated through the same table. Today entry 2 has parent entry 0, which gives
    // block slot kTodayBlock at offset 12. An entry without a parent must hold kNoSlot.
    const ValueSlot parent =
        c.parentEntry >= 0 ? ColorTables()[c.table].entries[c.parentEntry].slot : kNoSlot;
    EXPECT_EQ(entry.parent, parent);
  }
}

TEST(ColourTablesTest, EveryNameIsInTheResourceLibrary) {
  // Entries in several tables share an id; the set keeps one of each, so a missing string is
  // reported once.
  std::set<std::uint32_t> ids;
  for (int t = 0; t < ColorTableCount(); ++t) {
    ids.insert(ColorTableName(t));
    for (int e = 0; e < ColorCount(t); ++e)
      ids.insert(ColorId(t, e));
  }
  for (int i = 0; i < kDatePickerColorCount; ++i)
    ids.insert(DatePickerColorId(i));
  // Fatal, so that a library that did not load is reported once with the system's error and not
  // again for every id.
  ASSERT_TRUE(SuiteResources().valid()) << LastErrorText();
  for (std::uint32_t id : ids)
    EXPECT_FALSE(SuiteString(id).empty()) << id;
}

// --- Values in memory ---

TEST_F(ColoursTest, ResetsBringEntriesBackToTheirDefaults) {
  // 0x123456 has bit 31 clear, so ColorValue returns it unchanged even for entries that can
  // inherit, and the loop after the Month reset can compare it directly.
  for (int t = 0; t < kTableCount; ++t) {
    for (int e = 0; e < ColorCount(t); ++e)
      SetColorValue(t, e, 0x123456);
  }
  SetDatePickerColor(0, 0x654321);

  ResetColorTable(kMonthTable);
  for (int t = 0; t < kTableCount; ++t) {
    for (int e = 0; e < ColorCount(t); ++e) {
      const std::uint32_t expected =
          t == kMonthTable ? ColorTables()[t].entries[e].defaultValue : 0x123456u;
      ASSERT_EQ(ColorValue(t, e), expected) << t << " " << e;
    }
  }

  ResetAllColors();
  for (int t = 0; t < kTableCount; ++t) {
    for (int e = 0; e < ColorCount(t); ++e) {
      // Comparing with the raw default works only while no entry that can inherit has a default
      // with bit 31 set, because ColorValue would clear that bit.
      ASSERT_EQ(ColorValue(t, e), ColorTables()[t].entries[e].defaultValue) << t << " " << e;
    }
  }
  EXPECT_EQ(DatePickerColor(0), 0x654321u) << "date-picker colours belong to no table";

  ResetColorsToStartup();
  for (int i = 0; i < kDatePickerColorCount; ++i)
    EXPECT_EQ(DatePickerColor(i), 0u) << i;
}

TEST_F(ColoursTest, ColorValueClearsBit31OnlyForEntriesThatCanInherit) {
  struct Case {
    int table;
    int entry;
    std::uint32_t stored;
    std::uint32_t read;
  };
  // The rows mix block, single and unstored slots: whether bit 31 is cleared depends on the entry
  // having a parent, not on where its word is kept.
  const Case cases[] = {
      {kTodayTable, 2, 0x80990000, 0x990000},         // can inherit
      {kTodayTable, 0, 0x80990000, 0x80990000},       // cannot
      {kTasksTable, 6, 0x80808080, 0x808080},         // single value that can inherit
      {kContactsTable, 1, 0xFF00FFFF, 0x7F00FFFF},    // only bit 31 goes
      {kYearTable, 4, 0x80000001, 0x80000001},        // unstored, cannot inherit
      {kAlarmNotesTable, 1, 0x80FFCE9C, 0x80FFCE9C},  // single value that cannot
  };
  for (const Case& c : cases) {
    SetColorValue(c.table, c.entry, c.stored);
    EXPECT_EQ(ColorValue(c.table, c.entry), c.read) << c.table << " " << c.entry;
  }
}

TEST_F(ColoursTest, FollowsParentComparesWholeStoredWords) {
  // Today entry 2 follows entry 0 (60003).
  SetColorValue(kTodayTable, 0, 0x112233);
  SetColorValue(kTodayTable, 2, 0x112233);
  EXPECT_TRUE(ColorFollowsParent(kTodayTable, 2));
  EXPECT_FALSE(ColorFollowsParent(kTodayTable, 0)) << "no parent";

  SetColorValue(kTodayTable, 2, 0x80112233);
  EXPECT_FALSE(ColorFollowsParent(kTodayTable, 2)) << "bit 31 is part of the stored word";
  // Both entries read as 0x112233 although their words differ in bit 31, so equal ColorValue
  // results do not mean that an entry follows its parent.
  EXPECT_EQ(ColorValue(kTodayTable, 2), ColorValue(kTodayTable, 0));

  SetColorValue(kTodayTable, 0, 0x80112233);
  // Now the words match but the values read do not: entry 2 gives 0x112233, while entry 0 has no
  // parent and gives 0x80112233.
  EXPECT_TRUE(ColorFollowsParent(kTodayTable, 2));
}

TEST_F(ColoursTest, InheritParentColorCopiesTheParentsWord) {
  // Bit 31 is copied along with the rest: entry 2 then stores 0x80123456 and reads as 0x123456. A
  // copy made through ColorValue would happen to work for this parent, but would lose the bit for
  // a parent that can itself inherit.
  SetColorValue(kTodayTable, 0, 0x80123456);
  InheritParentColor(kTodayTable, 2);
  EXPECT_TRUE(ColorFollowsParent(kTodayTable, 2));
  EXPECT_EQ(ColorValue(kTodayTable, 2), 0x123456u);

  // A single value whose parent lives in the block.
  SetColorValue(kTasksTable, 2, 0x0A0B0C);
  InheritParentColor(kTasksTable, 6);
  EXPECT_EQ(ColorValue(kTasksTable, 6), 0x0A0B0Cu);
  EXPECT_TRUE(ColorFollowsParent(kTasksTable, 6));

  // Month 45 is in linked group 11 and still has no parent, so links between tables and
  // inheritance within a table are separate. Entry 22 is the first index past Today's 22 entries.
  const auto before = AllValues();
  InheritParentColor(kTodayTable, 0);   // no parent
  InheritParentColor(kMonthTable, 45);  // no parent
  InheritParentColor(kTodayTable, 22);  // beyond the table
  EXPECT_EQ(AllValues(), before);
}

TEST_F(ColoursTest, PropagateWritesTheFirstEntryOfTheGroupInEveryOtherTable) {
  struct Case {
    const char* what;
    int table;
    int entry;
    std::set<Place> changed;
  };
  // The calling table never appears in an expected set. Month 45 shares group 11 with Month 12,
  // yet Month 12 keeps its value, because only other tables are written. A table without the group
  // is skipped, as Year is for group 1.
  const Case cases[] = {
      {"Today 0, group 1 (60003)",
       kTodayTable,
       0,
       {{kHourlyDayTable, 2},
        {kHourlyWeekTable, 2},
        {kWeekTable, 2},
        {kAgendaTable, 2},
        {kMonthTable, 2}}},
      {"HourlyWeek 0, group 22 (60091)",
       kHourlyWeekTable,
       0,
       {{kWeekTable, 0}, {kAgendaTable, 0}, {kMonthTable, 0}, {kYearTable, 0}}},
      // Month has two entries of group 11 (60012 and 60027): only the first changes.
      {"Today 10, group 11 (60012)",
       kTodayTable,
       10,
       {{kHourlyDayTable, 14},
        {kHourlyWeekTable, 13},
        {kWeekTable, 12},
        {kAgendaTable, 12},
        {kMonthTable, 12}}},
      {"Month 45, group 11 (60027)",
       kMonthTable,
       45,
       {{kTodayTable, 10},
        {kHourlyDayTable, 14},
        {kHourlyWeekTable, 13},
        {kWeekTable, 12},
        {kAgendaTable, 12}}},
      {"Tasks 9, group 34 (60085)", kTasksTable, 9, {{kContactsTable, 13}, {kAlarmNotesTable, 0}}},
      {"AlarmNotes 3, group 21 (60031)",
       kAlarmNotesTable,
       3,
       {{kTodayTable, 20},
        {kHourlyDayTable, 21},
        {kHourlyWeekTable, 19},
        {kWeekTable, 22},
        {kAgendaTable, 22},
        {kMonthTable, 22},
        {kTasksTable, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed for each case: Today 10 and Month 45 both write HourlyDay 14. Without the reset the
    // later case would find 0x0F1E2D already there, and ChangedPlaces would not report the place.
    ResetColorsToStartup();
    const auto before = AllValues();
    // SetColorValue is deliberately not called for the entry itself, so the exact comparison of
    // changed places also proves that propagation leaves its own entry alone.
    PropagateLinkedColor(c.table, c.entry, 0x0F1E2D);
    const auto after = AllValues();
    EXPECT_EQ(ChangedPlaces(before, after), c.changed);
    for (const Place& p : c.changed)
      EXPECT_EQ(after[p.first][p.second], 0x0F1E2Du);
  }
}

TEST_F(ColoursTest, PropagateStoresTheWholeWord) {
  PropagateLinkedColor(kTodayTable, 0, 0x80112233);
  EXPECT_EQ(ColorValue(kHourlyDayTable, 2), 0x80112233u) << "HourlyDay 2 cannot inherit";
  // HourlyDay 4 can inherit: its word keeps bit 31, so it follows a parent with the same word.
  PropagateLinkedColor(kTodayTable, 2, 0x80112233);
  EXPECT_EQ(ColorValue(kHourlyDayTable, 4), 0x112233u);
  // Both calls contribute: the first stored 0x80112233 in the parent, HourlyDay 2, and the second
  // stored the same word in entry 4. Had propagation dropped bit 31 for entries that can inherit,
  // the two words would differ and this would be false.
  EXPECT_TRUE(ColorFollowsParent(kHourlyDayTable, 4));
}

TEST_F(ColoursTest, PropagateIgnoresBadPlacesAndUnlinkedEntries) {
  const auto before = AllValues();
  // The last two places are real entries without a group. Group 0 must not be matched like other
  // groups, or a call for Today 21 would write unlinked entries of other tables.
  for (const Place& p : std::vector<Place>{{-1, 0},
                                           {11, 0},
                                           {1000, 0},
                                           {kTodayTable, -1},
                                           {kTodayTable, 22},
                                           {kTodayTable, 21},
                                           {kPreviewsTable, 0}}) {
    PropagateLinkedColor(p.first, p.second, 0x123456);
  }
  EXPECT_EQ(AllValues(), before);
}

TEST_F(ColoursTest, PlacesOutsideTheTablesGiveZeroAndChangeNothing) {
  // Table 11, Today 22, Year 5 and Previews 9 are each one past the last valid number, where an
  // off-by-one bound would show; the negative numbers check the lower bound.
  const std::vector<Place> places = {
      {-1, 0},           {11, 0},         {0x7FFFFFFF, 0},    {kTodayTable, -1},
      {kTodayTable, 22}, {kYearTable, 5}, {kPreviewsTable, 9}};
  const auto before = AllValues();
  for (const Place& p : places) {
    SCOPED_TRACE(::testing::Message() << p.first << " " << p.second);
    EXPECT_EQ(ColorId(p.first, p.second), 0u);
    EXPECT_EQ(ColorValue(p.first, p.second), 0u);
    EXPECT_FALSE(ColorCanInherit(p.first, p.second));
    EXPECT_FALSE(ColorIsLinked(p.first, p.second));
    EXPECT_FALSE(ColorFollowsParent(p.first, p.second));
    SetColorValue(p.first, p.second, 0x123456);
    InheritParentColor(p.first, p.second);
  }
  for (int table : {-1, 11, -1000}) {
    EXPECT_EQ(ColorTableName(table), 0u);
    EXPECT_EQ(ColorCount(table), 0);
    ResetColorTable(table);
  }
  EXPECT_EQ(AllValues(), before);
}

TEST_F(ColoursTest, PreviewColoursFollowTheItemType) {
  for (int e = 0; e < ColorCount(kPreviewsTable); ++e) {
    // Each value names its entry, so the expected columns can be read as entry numbers: 0x103 is
    // entry 3. No row expects 0x104, as entry 4 is not used for any preview.
    SetColorValue(kPreviewsTable, e, 0x100 + static_cast<std::uint32_t>(e));
  }
  struct Case {
    ItemType type;
    std::uint32_t background;
    std::uint32_t text;
    std::uint32_t secondText;
  };
  const Case cases[] = {
      {ItemType::Appointment, 0x100, 0x101, 0x102},
      {ItemType::Task, 0x103, 0x101, 0x105},  // the text is the appointments' one
      {ItemType::Contact, 0x106, 0x107, 0x108},
      {ItemType::None, kSystemWindowColor, kSystemWindowTextColor, kSystemWindowTextColor},
      {ItemType{4}, kSystemWindowColor, kSystemWindowTextColor, kSystemWindowTextColor},
      {ItemType{-1}, kSystemWindowColor, kSystemWindowTextColor, kSystemWindowTextColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pim::ToInt(c.type));
    EXPECT_EQ(PreviewBackground(c.type), c.background);
    EXPECT_EQ(PreviewText(c.type), c.text);
    EXPECT_EQ(PreviewSecondText(c.type), c.secondText);
  }
}

TEST_F(ColoursTest, DatePickerColoursHaveSixSlots) {
  for (int i = 0; i < kDatePickerColorCount; ++i) {
    EXPECT_EQ(DatePickerColorId(i), 60054u + static_cast<std::uint32_t>(i));
    SetDatePickerColor(i, 0x10 * static_cast<std::uint32_t>(i + 1));
  }
  // -1 and 6 lie just outside the range. The loop below then checks the valid slots: an index of 6
  // clamped to 5 would have turned the last value, 0x60, into 0xFFFFFF.
  for (int i : {-1, 6, 100}) {
    SetDatePickerColor(i, 0xFFFFFF);
    EXPECT_EQ(DatePickerColor(i), 0u);
    EXPECT_EQ(DatePickerColorId(i), 0u);
  }
  for (int i = 0; i < kDatePickerColorCount; ++i) {
    EXPECT_EQ(DatePickerColor(i), 0x10 * static_cast<std::uint32_t>(i + 1));
  }
}

// --- The month-calendar control ---

struct CalendarLog {
  std::vector<MonthCalendarRequest> requests;
  std::vector<int> gets;
  std::vector<std::pair<int, std::uint32_t>> sets;
  int destroyed = 0;
};

// Keeps only a reference to the log, which must outlive the control. That is what lets a test look
// at the calls, and at the destruction counted by the destructor, after CaptureDatePickerColors
// has already destroyed the control.
class FakeCalendar : public MonthCalendarControl {
 public:
  explicit FakeCalendar(CalendarLog& log) : log_(log) {}
  ~FakeCalendar() override { ++log_.destroyed; }
  // A colour that tells the index it came from.
  static std::uint32_t ColourAt(int index) { return 0x0A0000u + static_cast<std::uint32_t>(index); }
  std::uint32_t GetColor(int mcscIndex) override {
    log_.gets.push_back(mcscIndex);
    return ColourAt(mcscIndex);
  }
  void SetColor(int mcscIndex, std::uint32_t colour) override {
    log_.sets.emplace_back(mcscIndex, colour);
  }

 private:
  CalendarLog& log_;
};

// The position is the date-picker index and the element is the control's index, so value 1 belongs
// to MCSC_MONTHBK, which is 4. The stored DatePicker block uses the same positions, so a changed
// order would give colours already stored to other parts of the control.
constexpr int kControlOrder[] = {MCSC_BACKGROUND, MCSC_MONTHBK,   MCSC_TEXT,
                                 MCSC_TITLEBK,    MCSC_TITLETEXT, MCSC_TRAILINGTEXT};

TEST_F(ColoursTest, CaptureReadsAHiddenControlInDatePickerOrderAndDestroysIt) {
  CalendarLog log;
  SetMonthCalendarFactory([&log](const MonthCalendarRequest& request) {
    log.requests.push_back(request);
    return std::make_unique<FakeCalendar>(log);
  });

  ASSERT_TRUE(CaptureDatePickerColors(HWnd{42}));

  // Fatal because the next line takes the first request.
  ASSERT_EQ(log.requests.size(), 1u);
  const MonthCalendarRequest& r = log.requests[0];
  EXPECT_EQ(r.parent, HWnd{42});
  EXPECT_EQ(r.className, u"SysMonthCal32");
  EXPECT_EQ(r.width, 200);
  EXPECT_EQ(r.height, 200);
  EXPECT_EQ(r.controlId, 7654);
  EXPECT_FALSE(r.visible);
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_EQ(log.gets, std::vector<int>(std::begin(kControlOrder), std::end(kControlOrder)));
  // Value 1 must be 0x0A0004, the colour of control index 4. If the indexes were passed straight
  // through it would be 0x0A0001.
  for (int i = 0; i < kDatePickerColorCount; ++i) {
    EXPECT_EQ(DatePickerColor(i), FakeCalendar::ColourAt(kControlOrder[i])) << i;
  }
}

TEST_F(ColoursTest, ApplySetsTheControlsColoursInDatePickerOrder) {
  for (int i = 0; i < kDatePickerColorCount; ++i) {
    SetDatePickerColor(i, 0x200u + static_cast<std::uint32_t>(i));
  }
  CalendarLog log;
  FakeCalendar control(log);
  ApplyDatePickerColors(control);
  std::vector<std::pair<int, std::uint32_t>> expected;
  for (int i = 0; i < kDatePickerColorCount; ++i) {
    expected.emplace_back(kControlOrder[i], 0x200u + static_cast<std::uint32_t>(i));
  }
  // One comparison covers the index, the colour and the order of the calls, and that there are
  // exactly six. The second pair, for example, is 4 with 0x201.
  EXPECT_EQ(log.sets, expected);
  EXPECT_TRUE(log.gets.empty());
}

TEST_F(ColoursTest, CaptureWithoutAControlKeepsTheColours) {
  // A non-zero colour, so that a failed capture which cleared the values or stored zeros would be
  // noticed.
  SetDatePickerColor(3, 0x333333);
  EXPECT_FALSE(CaptureDatePickerColors(HWnd{1})) << "no factory";
  int calls = 0;
  const MonthCalendarFactory previous =
      SetMonthCalendarFactory([&calls](const MonthCalendarRequest&) {
        ++calls;
        return std::unique_ptr<MonthCalendarControl>();
      });
  // The setter returns the factory it replaces. That it was empty confirms that the first failure
  // above came from having no factory at all.
  EXPECT_FALSE(previous);
  EXPECT_FALSE(CaptureDatePickerColors(HWnd{1})) << "the factory made nothing";
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(DatePickerColor(3), 0x333333u);
  EXPECT_EQ(DatePickerColor(0), 0u);
}

// --- The registry ---

// The suite key of a fresh device, with the colours at their start-up state.
class ColourRegistryTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A fatal failure inside the base SetUp only returns from that function, so without this check
    // the set-up would go on without a working device.
    if (HasFatalFailure()) return;
    ResetColorsToStartup();
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halvorsk, Inc.\\Quorvane", &suite_),
              ERROR_SUCCESS)
        << LastErrorText();
  }
  void TearDown() override {
    ResetColorsToStartup();
    DeviceTest::TearDown();
  }

  // A second key lets a test write the colours without overwriting the values they were read from.
  // EXPECT is used since ASSERT cannot stand in a function that returns a value.
  HKey OtherKey() {
    HKey key;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Other", &key), ERROR_SUCCESS);
    return key;
  }

  void SetBinary(std::u16string_view name, const std::vector<std::uint8_t>& bytes,
                 std::uint32_t type = REG_BINARY) {
    ASSERT_EQ(
        RegSetValueEx(suite_, name, type, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
        ERROR_SUCCESS);
  }

  // A missing value fails the test but still returns an empty vector, so a caller that indexes the
  // result has to check its size first.
  std::vector<std::uint8_t> Bytes(HKey key, std::u16string_view name) {
    const std::optional<RegValue> value = RegGetValue(key, name);
    EXPECT_TRUE(value.has_value()) << ToUtf8(name);
    return value ? value->data : std::vector<std::uint8_t>();
  }

  // Fills every block with a byte pattern of its own and gives the singles odd values.
  void StorePatterns() {
    // The start depends on the block and each byte on its offset, so data taken from the wrong
    // block or shifted within it shows up. Sums wrap at 8 bits: Month, block 6, starts at 0x77 and
    // passes 0xFF within its 200 bytes. Reserved bytes get the pattern too.
    for (int b = 0; b < kStoredBlockCount; ++b) {
      std::vector<std::uint8_t> bytes(StoredBlocks()[b].size);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x11 * (b + 1) + i);
      }
      SetBinary(StoredBlocks()[b].valueName, bytes);
    }
    for (int s = 0; s < kSingleValueCount; ++s) {
      ASSERT_EQ(RegWriteDword(suite_, SingleValueNames()[s], 0x80000010u + s), ERROR_SUCCESS);
    }
  }

  HKey suite_;
};

std::vector<std::u16string> ExpectedValueNames() {
  // The order is that of writing, twelve blocks and then three single values. The names are
  // spelled out and not taken from StoredBlocks, so renaming a value, which would cut users off
  // from their stored colours, makes a test fail.
  return {u"Today.Colors",          u"Agenda.Colors",         u"HourlyDay.Colors",
          u"HourlyWeek.Colors",     u"Week.Colors",           u"Year.Colors",
          u"Month.Colors",          u"Tasks.Colors",          u"Contacts.Colors",
          u"AlarmNotes.Colors",     u"Previews.Colors",       u"DatePicker.Colors",
          u"Color.AlarmNoteView.1", u"Color.AlarmNoteView.2", u"Color.TasksView.1"};
}

TEST_F(ColourRegistryTest, WritesFifteenValuesInOrderFromTheStartUpState) {
  // The suite key may already hold values, so the new ones are looked for after this many. With `i
  // - installed` as the block number, the first twelve are blocks; `single` also keeps the later
  // ones from indexing past the blocks.
  const std::size_t installed = RegListValues(suite_).size();
  WriteStoredColors(suite_);

  const std::vector<RegValue> values = RegListValues(suite_);
  ASSERT_EQ(values.size(), installed + 15);
  std::vector<std::u16string> names;
  for (std::size_t i = installed; i < values.size(); ++i) {
    names.push_back(values[i].name);
    const bool single = i >= installed + kStoredBlockCount;
    EXPECT_EQ(values[i].type, single ? REG_DWORD : REG_BINARY) << ToUtf8(values[i].name);
    EXPECT_EQ(values[i].data.size(), single ? 4u : StoredBlocks()[i - installed].size)
        << ToUtf8(values[i].name);
  }
  EXPECT_EQ(names, ExpectedValueNames());

  // Defaults at their offsets, reserved bytes 0.
  EXPECT_EQ(Bytes(suite_, u"Year.Colors"),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0xC0, 0xC0,
                                       0xC0, 0}));
  // Words are stored low byte first, so 0x800000 appears as 0, 0, 0x80, 0. Entries 1 and 6 are not
  // in this block: their defaults are the two AlarmNoteView values checked below.
  EXPECT_EQ(Bytes(suite_, u"AlarmNotes.Colors"),
            (std::vector<std::uint8_t>{0, 0, 0x80, 0, 0xFF, 0xFF, 0xFF, 0, 0,    0,    0,    0,
                                       0, 0, 0xFF, 0, 0,    0,    0,    0, 0xC0, 0xC0, 0xC0, 0}));
  EXPECT_EQ(Bytes(suite_, u"DatePicker.Colors"), std::vector<std::uint8_t>(24, 0));
  EXPECT_EQ(RegReadDword(suite_, u"Color.AlarmNoteView.1"), 0xFFCE9Cu);
  EXPECT_EQ(RegReadDword(suite_, u"Color.AlarmNoteView.2"), 0x000000u);
  EXPECT_EQ(RegReadDword(suite_, u"Color.TasksView.1"), 0x808080u);
}

TEST_F(ColourRegistryTest, BlocksGoBackByteForByteWithTheirReservedBytes) {
  StorePatterns();
  ASSERT_TRUE(ReadStoredColors(suite_));

  // Today entry 6 lives at offset 4; Today's pattern is 0x11 + i.
  EXPECT_EQ(ColorValue(kTodayTable, 6), 0x18171615u);
  // DatePicker (block 11) value 1 at offset 4: 0x11 * 12 + 4 = 0xD0.
  EXPECT_EQ(DatePickerColor(1), 0xD3D2D1D0u);
  // The stored word was 0x80000010 + 2. The byte comparison with the other key below shows that
  // bit 31 was hidden only on reading and is written back.
  EXPECT_EQ(ColorValue(kTasksTable, 6), 0x12u) << "Color.TasksView.1 can inherit: bit 31 read off";
  EXPECT_EQ(ColorValue(kAlarmNotesTable, 1), 0x80000010u);

  HKey other = OtherKey();
  WriteStoredColors(other);
  for (const std::u16string& name : ExpectedValueNames()) {
    EXPECT_EQ(Bytes(other, name), Bytes(suite_, name)) << ToUtf8(name);
  }

  // A reset changes the entries only: Today's bytes 20 to 23 name no entry.
  ResetAllColors();
  WriteStoredColors(other);
  const std::vector<std::uint8_t> today = Bytes(other, u"Today.Colors");
  // Fatal because the bytes are indexed next. The reset word 0x990000 at offset 12 puts 0x99 in
  // its third byte, offset 14, while the reserved bytes keep the pattern, 0x25 at offset 20.
  ASSERT_EQ(today.size(), 92u);
  EXPECT_EQ(today[20], 0x11 + 20);
  EXPECT_EQ(today[23], 0x11 + 23);
  EXPECT_EQ(today[12], 0x00);  // entry 0, 0x990000
  EXPECT_EQ(today[14], 0x99);
}

TEST_F(ColourRegistryTest, BadBlockValuesLeaveTheBlockAsItWas) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> type;  // nothing: the value is missing
    std::size_t size;
    bool leadingRead;  // the first 8 bytes were taken
    bool tailRead;     // bytes 8 and on were taken
  };
  // The REG_SZ row has the right size, so only its type can rule it out, and 93 bytes is one more
  // than Today's block. An empty REG_BINARY fits but has no bytes to copy, so it looks the same as
  // a missing value here.
  const Case cases[] = {
      {"missing", std::nullopt, 0, false, false},
      {"one byte too long", REG_BINARY, 93, false, false},
      {"another type", REG_SZ, 92, false, false},
      {"a REG_DWORD", REG_DWORD, 4, false, false},
      {"eight bytes", REG_BINARY, 8, true, false},
      {"empty", REG_BINARY, 0, false, false},
      {"exact", REG_BINARY, 92, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset the bytes taken in the "eight bytes" case would still be there in the
    // "empty" case. Deleting the value likewise keeps one case's data from the next; the result is
    // ignored since there may be nothing to delete.
    ResetColorsToStartup();
    RegDeleteValue(suite_, u"Today.Colors");
    if (c.type) SetBinary(u"Today.Colors", std::vector<std::uint8_t>(c.size, 0x11), *c.type);

    // The result is not checked because it also depends on the other fourteen values, which this
    // test does not store.
    ReadStoredColors(suite_);
    // Entries 9 and 6 sit at offsets 0 and 4, entry 0 at offset 12.
    EXPECT_EQ(ColorValue(kTodayTable, 9), c.leadingRead ? 0x11111111u : 0x000000u);
    EXPECT_EQ(ColorValue(kTodayTable, 6), c.leadingRead ? 0x11111111u : 0xFFFFFFu);
    EXPECT_EQ(ColorValue(kTodayTable, 0), c.tailRead ? 0x11111111u : 0x990000u);
  }
}

TEST_F(ColourRegistryTest, SingleValuesAreReadOnlyAsFourByteDwords) {
  StorePatterns();
  RegDeleteValue(suite_, u"Color.AlarmNoteView.1");
  const std::uint8_t four[] = {1, 2, 3, 4};
  // Here the size is right and the type wrong; the next value has the right type but only 2 bytes.
  // The registry accepts both, so the reader has to check type and size itself.
  ASSERT_EQ(RegSetValueEx(suite_, u"Color.AlarmNoteView.2", REG_BINARY, four, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(suite_, u"Color.TasksView.1", REG_DWORD, four, 2), ERROR_SUCCESS);

  EXPECT_FALSE(ReadStoredColors(suite_));
  EXPECT_EQ(ColorValue(kAlarmNotesTable, 1), 0xFFCE9Cu);
  EXPECT_EQ(ColorValue(kAlarmNotesTable, 6), 0x000000u);
  EXPECT_EQ(ColorValue(kTasksTable, 6), 0x808080u);
  EXPECT_EQ(ColorValue(kTodayTable, 6), 0x18171615u) << "the blocks were read all the same";
}

TEST_F(ColourRegistryTest, UnstoredEntriesStartFromTheirDefaults) {
  SetColorValue(kYearTable, 4, 0x123456);
  SetColorValue(kTasksTable, 1, 0x654321);
  WriteStoredColors(suite_);
  ResetColorsToStartup();
  // True although two entries have no stored value: unstored entries do not count as missing. Had
  // either been written and read back, its changed colour would replace the default after the
  // reset.
  ASSERT_TRUE(ReadStoredColors(suite_));
  EXPECT_EQ(ColorValue(kYearTable, 4), 0x000000u);
  EXPECT_EQ(ColorValue(kTasksTable, 1), 0xFFFFFFu);
}

TEST_F(ColourRegistryTest, InvalidKeyReadsNothingAndWritesNothing) {
  // Differs from the default 0x990000, so a failed read that reset the colours would be caught as
  // well as one that overwrote them.
  SetColorValue(kTodayTable, 0, 0x123456);
  EXPECT_FALSE(ReadStoredColors(HKey{}));
  EXPECT_EQ(ColorValue(kTodayTable, 0), 0x123456u);
  const std::size_t installed = RegListValues(suite_).size();
  WriteStoredColors(HKey{});
  EXPECT_EQ(RegListValues(suite_).size(), installed);
}

}  // namespace
}  // namespace qv::colours
