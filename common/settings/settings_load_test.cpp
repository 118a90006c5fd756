// LoadSettings and SaveSettings against the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/pim/category_bitmap.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/settings/settings.h"
#include "common/settings/settings_fields.h"
#include "common/settings/settings_rules.h"
#include "common/settings/settings_test_util.h"
#include "testing/fault_vfs.h"

namespace qv::settings {
namespace {

using namespace qv::platform;

// Names of stored number formats. The reset test expects a load with "ResetSettings" to delete
// both values.
constexpr char16_t kFormat1[] = u"FormatInternal1";
constexpr char16_t kFormat2[] = u"FormatInternal2";

// Builds the 132 bytes of a filter as the registry holds them: the word in the first 4 bytes, then
// a 128-byte bitmap with one bit for each category from 0 to 1023. The result can be stored with
// PutBinary or compared with a loaded filter.
Bytes FilterBytes(std::uint32_t word, std::initializer_list<int> categories) {
  CategoryFilter filter;
  filter.SetWord(word);
  for (int id : categories)
    pim::SetCategoryBit(filter.Bitmap(), id, true);
  return Bytes(filter.bytes.begin(), filter.bytes.end());
}

// Turns a view's filter into plain bytes, so that a comparison covers the word and the whole
// bitmap at once.
Bytes Filter(const Settings& settings, std::uint32_t viewBit) {
  const CategoryFilter filter = ViewFilter(settings, viewBit);
  return Bytes(filter.bytes.begin(), filter.bytes.end());
}

// Empty when the key cannot be opened and also when the value is missing, so a test can tell "no
// limit" from a limit of 0.
std::optional<std::uint32_t> GlyphLimit() {
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kGlyphCacheKey, &key) != ERROR_SUCCESS) return std::nullopt;
  return RegReadDword(key, kGlyphCacheLimitValue);
}

// ASSERT_EQ returns from this helper alone. After a failure here the calling test is marked as
// failed but still runs on.
void SetGlyphLimit(std::uint32_t limit) {
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kGlyphCacheKey, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegWriteDword(key, kGlyphCacheLimitValue, limit), ERROR_SUCCESS);
}

class LoadSettingsTest : public SettingsTest {};

// A stored block is laid over the defaults from its first byte. The five bytes for "Core.Global"
// set word 0 to 7 and byte 4 to 9, and bytes 5 to 95 keep their defaults.
TEST_F(LoadSettingsTest, AShorterBlockFillsItsLeadingBytesALongerOneIsIgnored) {
  PutBinary(u"Core.Global", {7, 0, 0, 0, 9});  // word 0, and one byte of word 4
  // An empty value is the shortest block there is: it replaces nothing.
  PutBinary(u"Core.Icons", {});
  // One byte more than the 96 of today_opt::kSize. The block is dropped as a whole, not cut to its
  // first 96 bytes.
  PutBinary(u"Today.Opt", Bytes(97, 1));
  PutBinary(u"Year.Opt", {101, 0});
  const Settings settings = Loaded();
  Bytes global = DefaultBlock(u"Core.Global");
  SetLe(global, 0, 4, 7);
  global[4] = 9;
  EXPECT_EQ(BlockBytes(settings, u"Core.Global"), global);
  EXPECT_EQ(BlockBytes(settings, u"Core.Icons"), DefaultBlock(u"Core.Icons"));
  EXPECT_EQ(BlockBytes(settings, u"Today.Opt"), DefaultBlock(u"Today.Opt"));
  EXPECT_EQ(settings.yearOpt.U32(0), 101u);  // 101 over the default 100
}

TEST_F(LoadSettingsTest, SingleValuesFollowTheSameSizeRule) {
  PutDword(u"AllowEndCall", 1);
  PutBinary(u"LineIndex", {0xFF, 0xFF});  // low half of 101 (0x65) replaced
  // Two of the sixteen entries. The range of 100 to 107 applies to the first entry alone, so the 5
  // in the second is kept, and the entries after it stay at the default 0.
  PutBinary(u"ViewOrder", {103, 0, 0, 0, 5, 0, 0, 0});
  Put(u"TaskOpt.WrapTasks", REG_DWORD, {0, 0, 0, 0, 0});  // too long: keeps 1
  PutDword(u"YearViewOpt.CurrentColor", 0xFF00FF);
  PutDword(u"NoExit", 3);
  const Settings settings = Loaded();
  EXPECT_EQ(settings.allowEndCall, 1u);
  // The upper two bytes come from the default and are zero, so the result is 65535 and not a
  // negative number.
  EXPECT_EQ(settings.lineIndex, 0xFFFF);
  EXPECT_EQ(settings.viewOrder.U32(0), 103u);
  EXPECT_EQ(settings.viewOrder.U32(4), 5u);
  EXPECT_EQ(settings.viewOrder.U32(8), 0u);
  EXPECT_EQ(settings.wrapTasks, 1u);
  EXPECT_EQ(settings.yearCurrentColor, 0xFF00FFu);
  EXPECT_EQ(settings.noExit, 3u);
}

// The type is checked as well as the size. "LineIndex" shows it best: it is four bytes long but
// stored as REG_BINARY, so a REG_DWORD of the right size is passed over and the default 101 stays.
TEST_F(LoadSettingsTest, AValueOfAnotherTypeIsNotRead) {
  PutString(u"Core.Icons", u"7");
  PutBinary(u"AllowEndCall", {1, 0, 0, 0});
  PutDword(u"LineIndex", 5);
  // 65 characters and the terminator make 66 * 2 = 132 bytes, the exact size of a filter, so
  // nothing but the type can reject this value.
  PutString(u"CatFilter.Week", std::u16string(65, u'\x1001'));  // 132 bytes of text
  PutBinary(u"ResetSettings", {1, 0, 0, 0});
  const Settings settings = Loaded();
  EXPECT_EQ(settings.coreIcons.U32(0), 1023u);
  EXPECT_EQ(settings.allowEndCall, 0u);
  EXPECT_EQ(settings.lineIndex, 101);
  EXPECT_EQ(Filter(settings, kWeekFilterBit), FilterBytes(4, {}));
  // Not a reset: the stored blocks were read.
  PutBinary(u"Core.Icons", {3, 0, 0, 0});
  // The load above could not show whether a reset took place, because its results are the defaults
  // either way. With a 3 stored in "Core.Icons", a reset would give 1023 instead.
  PutBinary(u"ResetSettings", {1, 0, 0, 0});
  EXPECT_EQ(Loaded().coreIcons.U32(0), 3u);
}

TEST_F(LoadSettingsTest, StringsMustBeTextThatFitsItsBuffer) {
  // 259 characters and the terminator fill the 260 of kTextPathLength exactly, so this is the
  // longest path that can be loaded whole.
  const std::u16string longest(259, u'j');
  PutString(u"Core.JournalFile", longest);
  PutString(u"Core.Categories", std::u16string(260, u'c'));  // no room for the terminator
  Put(u"Core.Notes.Alarm", REG_DWORD, {1, 0, 0, 0});
  // 31 characters and the terminator fill the 32 of kGroupnameLength.
  PutString(u"Contacts.Groupname", std::u16string(31, u'g'));
  Settings settings = Loaded();
  EXPECT_EQ(settings.coreJournalFile.View(), longest);
  EXPECT_EQ(settings.coreCategories.View(), u"\\Program Files\\Quorvane\\Categories");
  EXPECT_EQ(settings.coreNotesAlarm.View(), u"Alarm1.wav");
  EXPECT_EQ(settings.contactsGroupname.View(), std::u16string(31, u'g'));

  // Stored without a terminator, a text that fills its buffer is cut to leave room.
  Put(u"Core.JournalFile", REG_SZ, Utf16Bytes(std::u16string(260, u'k'), false));
  // With its terminator this text is 33 characters and too long for the buffer, so the default
  // name is used. The path above is 260 characters without a terminator: it fits by size and loses
  // just its last character.
  PutString(u"Contacts.Groupname", std::u16string(32, u'g'));
  settings = Loaded();
  EXPECT_EQ(settings.coreJournalFile.View(), std::u16string(259, u'k'));
  EXPECT_EQ(settings.contactsGroupname.View(), u"Contacts");

  // An empty group name is the default one.
  PutString(u"Contacts.Groupname", u"");
  EXPECT_EQ(Loaded().contactsGroupname.View(), u"Contacts");
}

// Fills blocks, a string, a single value, a filter and two formats with values other than the
// defaults, then asks for a reset. Just the first word of "Application" may come through; the
// start view of 102 and the 0 at offset 28 go back to 100 and 1.
TEST_F(LoadSettingsTest, ResetSettingsKeepsOnlyTheCountOfSaves) {
  Bytes application = DefaultBlock(u"Application");
  SetLe(application, 0, 4, 41);
  SetLe(application, 24, 4, 102);
  SetLe(application, 28, 4, 0);
  PutBinary(u"Application", application);
  Bytes global = DefaultBlock(u"Core.Global");
  SetLe(global, 0, 4, 3);
  PutBinary(u"Core.Global", global);
  PutString(u"Core.JournalFile", u"\\x.jnl");
  PutDword(u"TaskOpt.WrapTasks", 0);
  PutBinary(u"CatFilter.Week", FilterBytes(0x80001, {3}));
  PutString(kFormat1, u"+1 (###) ###-####");
  PutString(kFormat2, u"###-####");
  PutDword(u"ResetSettings", 1);

  const Settings settings = Loaded();
  EXPECT_EQ(settings.application.U32(application::kSaveCount), 41u);
  EXPECT_EQ(settings.application.U32(application::kStartView), 100u);
  EXPECT_EQ(settings.application.U32(application::kWord28), 1u);
  Settings defaults;
  ApplyDefaultSettings(defaults);
  // The application block is taken over from the loaded record because its count of 41 differs
  // from the default; the three checks above have already covered its named words. The version
  // flag is set by hand because it comes from "VerMajor" and not from the defaults.
  defaults.application = settings.application;
  defaults.currentVersion = true;
  EXPECT_EQ(settings, defaults);  // everything else, filters included, at its default
  EXPECT_FALSE(Stored(kFormat1));
  EXPECT_FALSE(Stored(kFormat2));
  // The load clears the request itself. If it stayed at 1, each later start would reset the
  // settings again.
  EXPECT_EQ(StoredDword(u"ResetSettings"), 0u);
  EXPECT_EQ(StoredDword(u"ResetColors"), 0u);
  // The stored blocks stay until the next save overwrites them.
  EXPECT_EQ(Stored(u"Core.Global")->data, global);
}

// The first load passes without this test storing a version, so the registry already holds the
// current one. A missing "VerMajor" counts the same as another version.
TEST_F(LoadSettingsTest, TheVersionFlagIsSetByMajorVersionSixOnly) {
  EXPECT_TRUE(Loaded().currentVersion);
  PutDword(u"VerMajor", 5);
  EXPECT_FALSE(Loaded().currentVersion);
  Delete(u"VerMajor");
  EXPECT_FALSE(Loaded().currentVersion);
}

// Checks the move twice: first by calling the rule directly on a zeroed block, where neither
// defaults nor range rules take part, then through a whole load and save.
TEST_F(LoadSettingsTest, TasksStateOfTheEarlierLayoutMovesFieldByField) {
  Bytes earlier(104);
  // The bytes run from 1 to 104, each different from the others, so a copy that is off by even one
  // byte shows in the comparison.
  for (std::size_t i = 0; i < earlier.size(); ++i)
    earlier[i] = static_cast<std::uint8_t>(i + 1);
  // The words at 12 and 16 must lie between 0 and 5. The counting pattern would put far larger
  // numbers there, the load would replace them, and the comparison of the first 36 bytes would
  // fail.
  SetLe(earlier, 12, 4, 3);  // valid values where rules apply
  SetLe(earlier, 16, 4, 2);
  SetLe(earlier, 36, 4, 0x400001);
  for (std::size_t i = 40; i < 72; ++i)
    earlier[i] = 0xFF;  // categories 0 to 255

  Block<tasks_state::kSize> moved;
  // Starts from zero so that the check below can tell the moved categories 0 to 255 from 256 to
  // 1023, which the earlier layout has no room for and which must end up clear.
  moved.bytes.fill(0);
  SetLe(earlier, 36, 4, 0x400001);
  rules::MoveEarlierTasksState(std::span<const std::uint8_t, 104>(earlier.data(), 104), moved);
  // The bitmap begins at 40, after the filter's word at 36. Its 128 bytes hold 1024 bits, of which
  // the earlier layout fills the first 32 bytes.
  for (int id = 0; id < 1024; ++id) {
    ASSERT_EQ(pim::CategoryBitSet(std::span<const std::uint8_t>(moved.bytes).subspan(40, 128), id),
              id < 256)
        << id;
  }
  EXPECT_TRUE(std::equal(earlier.begin(), earlier.begin() + 72, moved.bytes.begin()));
  // The last 32 bytes are the part that changes place: from 72 in the earlier layout to
  // tasks_state::kCarried at 168.
  EXPECT_TRUE(std::equal(earlier.begin() + 72, earlier.end(), moved.bytes.begin() + 168));

  // Through a load: the block grows to 312 bytes with the defaults beyond what moved.
  // (Without "CatFilter.Tasks" its filter stays the moved one; see the test below.)
  PutBinary(u"Tasks.State", earlier);
  Settings settings = Loaded();
  const Bytes loaded = BlockBytes(settings, u"Tasks.State");
  // Stops at 36, where the filter begins, because a load treats the filter by rules of its own.
  EXPECT_TRUE(std::equal(earlier.begin(), earlier.begin() + 36, loaded.begin()));
  EXPECT_TRUE(std::equal(earlier.begin() + 72, earlier.end(), loaded.begin() + 168));
  EXPECT_EQ(GetLe(loaded, 304, 4), 0u);
  EXPECT_EQ(GetLe(loaded, 308, 2), 5000u);
  // The save writes the block in the current layout, so the move happens once and later loads find
  // 312 bytes.
  SaveSettings(settings);
  EXPECT_EQ(Stored(u"Tasks.State")->data.size(), 312u);

  // Any size but 312 and 104 leaves the defaults (the filter too, once the one the save
  // above kept is gone).
  Delete(u"CatFilter.Tasks");
  // 200 bytes lie between the two known sizes. Other blocks would take a shorter value as their
  // leading bytes, but for "Tasks.State" this could mix two layouts, so the 7 at offset 20 must
  // not appear.
  Bytes other(200, 0);
  SetLe(other, 20, 4, 7);
  PutBinary(u"Tasks.State", other);
  EXPECT_EQ(BlockBytes(Loaded(), u"Tasks.State"), DefaultBlock(u"Tasks.State"));
}

// Stores random bytes under the names of the blocks, filters, strings and several single values,
// with random types and sizes, and checks after each load that the fields with a valid range are
// inside it.
TEST_F(LoadSettingsTest, GarbageOfAnySizeAndTypeLoadsIntoValidatedBlocks) {
  std::vector<std::u16string> names;
  for (const BlockInfo& block : SettingsBlocks())
    names.emplace_back(block.valueName);
  for (const auto& place : rules::ViewFilterPlaces())
    names.emplace_back(place.valueName);
  for (const char16_t* name :
       {u"Core.Categories", u"Core.JournalFile", u"Core.Notes.Alarm", u"Contacts.Groupname",
        u"LineIndex", u"AllowEndCall", u"ResetSettings", u"VerMajor", u"NoExit"}) {
    names.emplace_back(name);
  }
  // A fixed seed gives the same sequence in each run, so a failure can be repeated.
  std::mt19937 random(20240229);
  // REG_BINARY stands twice to be drawn more often, since a block stored with another type is
  // skipped before its contents matter.
  const std::uint32_t types[] = {REG_BINARY, REG_SZ, REG_DWORD, REG_BINARY, 0x1234};
  for (int round = 0; round < 20; ++round) {
    for (const std::u16string& name : names) {
      // Sizes around the real ones as often as far from them.
      const BlockInfo* block = FindSettingsBlock(name);
      // Names that are not blocks use 132, which is the exact size of the "CatFilter" values.
      const std::size_t real = block != nullptr ? block->size : 132;
      // Half of the sizes lie within two bytes of the real one, the rest between 0 and 699. For a
      // 4-byte block the near sizes are 2 to 6, so the subtraction cannot go below zero.
      const std::size_t size =
          random() % 2 == 0 ? real - 2 + random() % 5 : static_cast<std::size_t>(random() % 700);
      Bytes bytes(size);
      for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
      Put(name, types[random() % std::size(types)], bytes);
    }
    const Settings s = Loaded();
    const auto font = [](std::uint32_t size) { return size >= 6 && size <= 12; };
    EXPECT_TRUE(font(s.todayOpt.U32(today_opt::kFontSize)));
    EXPECT_TRUE(font(s.contactsOpt.U32(contacts_opt::kPreviewFontSize)));
    EXPECT_TRUE(font(s.weekOpt.U32(week_opt::kFontSize)));
    EXPECT_LE(s.weekOpt.U32(week_opt::kDaysMode), 3u);
    EXPECT_GE(s.weekOpt.U32(week_opt::kDaysShown), 5u);
    EXPECT_LE(s.tasksState.U16(tasks_state::kProportion), 9000u);
    EXPECT_LE(s.coreNotes.U16(core_notes::kSoundRepeat), 10u);
    for (std::size_t day = 0; day < 7; ++day) {
      // One word for each day: the low half is the start and the high half the end. The two checks
      // together require start <= end <= 1440.
      const std::uint32_t hours = s.coreGlobal.U32(core_global::kWorkingHours + 4 * day);
      EXPECT_LE(hours & 0xFFFF, hours >> 16);
      EXPECT_LE(hours >> 16, 1440u);
    }
    const std::uint32_t first = s.viewOrder.U32(0);
    EXPECT_TRUE(first >= 100 && first <= 107) << first;
    EXPECT_LT(s.coreCategories.View().size(), kTextPathLength);
    // Strictly less than the buffer's length, which leaves room for the terminator.
    EXPECT_LT(s.contactsGroupname.View().size(), kGroupnameLength);
    EXPECT_FALSE(s.contactsGroupname.Empty());
  }
}

// Keeps what a load hands over, so that a test can check the number, order and contents of the
// calls afterwards.
class RecordingHandOver : public SavedFilterHandOver {
 public:
  struct Call {
    std::uint32_t viewBit;
    Bytes filter;
  };
  void HandOver(std::uint32_t viewBit, const CategoryFilter& filter) override {
    // The bytes are copied because the filter arrives by reference, and the record is compared
    // after the load has ended.
    calls.push_back({viewBit, Bytes(filter.bytes.begin(), filter.bytes.end())});
  }
  std::vector<Call> calls;
};

struct ViewPlace {
  std::u16string_view catFilter;
  std::u16string_view state;
  std::uint32_t viewBit;
  std::size_t offset;  // of the filter in the state block
};

// The offsets are written as numbers and not taken from rules::ViewFilterPlaces(), so a wrong
// offset in the rules cannot hide. The filter comes first in six of these state blocks; in
// "Tasks.State" it follows 36 bytes and in "Contacts.State" 8.
constexpr ViewPlace kViews[] = {
    {u"CatFilter.Today", u"Today.State", kTodayFilterBit, 0},
    {u"CatFilter.HourlyDay", u"HourlyDay.State", kHourlyDayFilterBit, 0},
    {u"CatFilter.HourlyWeek", u"HourlyWeek.State", kHourlyWeekFilterBit, 0},
    {u"CatFilter.Week", u"Week.State", kWeekFilterBit, 0},
    {u"CatFilter.Agenda", u"Agenda.State", kAgendaFilterBit, 0},
    {u"CatFilter.Month", u"Month.State", kMonthFilterBit, 0},
    {u"CatFilter.Tasks", u"Tasks.State", kTasksFilterBit, 36},
    {u"CatFilter.Contacts", u"Contacts.State", kContactsFilterBit, 8},
};

TEST_F(LoadSettingsTest, EachViewTakesItsFilterFromItsCatFilterValue) {
  int n = 0;
  for (const ViewPlace& view : kViews) {
    // Each view gets different categories, so a filter that lands in the wrong view is noticed.
    // The seventh entry, "CatFilter.Tasks", has n = 6 and gets 6, 306 and 1023, the last being the
    // highest category there is.
    PutBinary(view.catFilter, FilterBytes(view.viewBit | 0x1001, {n, 300 + n, 1023}));
    ++n;
  }
  RecordingHandOver handOver;
  const Settings settings = Loaded(&handOver);
  n = 0;
  for (const ViewPlace& view : kViews) {
    SCOPED_TRACE(std::string(view.state.begin(), view.state.end()));
    const Bytes expected = FilterBytes(view.viewBit | 0x1001, {n, 300 + n, 1023});
    const Bytes state = BlockBytes(settings, view.state);
    EXPECT_EQ(Bytes(state.begin() + view.offset, state.begin() + view.offset + 132), expected);
    EXPECT_EQ(Filter(settings, view.viewBit), expected);
    ++n;
  }
  // Each stored word already carries its view's bit, so there is nothing to hand over.
  EXPECT_TRUE(handOver.calls.empty());
}

// "CatFilter" values are the source of the views' filters. A filter inside a stored state block of
// the current layout does not count when its "CatFilter" value is missing.
TEST_F(LoadSettingsTest, AMissingOrMisSizedCatFilterGivesTheDefaultFilter) {
  // "Month.State" holds another filter and its own two words.
  Bytes month = DefaultBlock(u"Month.State");
  const Bytes other = FilterBytes(0x201001, {5});
  std::copy(other.begin(), other.end(), month.begin());
  SetLe(month, 132, 4, 77);
  SetLe(month, 136, 4, 88);
  PutBinary(u"Month.State", month);
  Bytes weekFilter = FilterBytes(0x81001, {5});
  // A filter must have exactly 132 bytes. Unlike a block, a shorter one is not laid over the
  // default, so losing a single byte loses the whole filter.
  PutBinary(u"CatFilter.Week", Bytes(weekFilter.begin(), weekFilter.end() - 1));
  weekFilter.push_back(0);
  PutBinary(u"CatFilter.Tasks", weekFilter);

  const Settings settings = Loaded();
  const Bytes defaultFilter = FilterBytes(4, {});
  EXPECT_EQ(Filter(settings, kMonthFilterBit), defaultFilter);
  // The default replaces just the first 132 bytes of the block; the two words behind the filter
  // keep what was stored.
  EXPECT_EQ(settings.monthState.U32(132), 77u);
  EXPECT_EQ(settings.monthState.U32(136), 88u);
  EXPECT_EQ(Filter(settings, kWeekFilterBit), defaultFilter);   // 131 bytes
  EXPECT_EQ(Filter(settings, kTasksFilterBit), defaultFilter);  // 133 bytes
}

// The view's bit is added to the word and the rest stays: 0x1 becomes 0x80001 for the week and 0x5
// becomes 0x800005 for the contacts. A set bit in the bitmap is not enough to cause this: today's
// filter has category 1 set, but its word of 0x4 lacks the lowest bit, so it is left as it is.
TEST_F(LoadSettingsTest, AFilterWithCategoriesButNoViewIsHandedOverWithTheViewsBit) {
  PutBinary(u"CatFilter.Week", FilterBytes(0x1, {2, 900}));
  PutBinary(u"CatFilter.Contacts", FilterBytes(0x5, {7}));
  PutBinary(u"CatFilter.Today", FilterBytes(0x4, {1}));        // no categories: kept as is
  PutBinary(u"CatFilter.Agenda", FilterBytes(0x400001, {1}));  // another view's bit: kept

  RecordingHandOver handOver;
  const Settings settings = Loaded(&handOver);
  // Must stop the test on failure, because the lines below index both calls. They also fix the
  // order: the week comes before the contacts.
  ASSERT_EQ(handOver.calls.size(), 2u);
  EXPECT_EQ(handOver.calls[0].viewBit, kWeekFilterBit);
  EXPECT_EQ(handOver.calls[0].filter, FilterBytes(0x80001, {2, 900}));
  EXPECT_EQ(handOver.calls[1].viewBit, kContactsFilterBit);
  EXPECT_EQ(handOver.calls[1].filter, FilterBytes(0x800005, {7}));
  EXPECT_EQ(Filter(settings, kWeekFilterBit), FilterBytes(0x80001, {2, 900}));
  EXPECT_EQ(Filter(settings, kContactsFilterBit), FilterBytes(0x800005, {7}));
  EXPECT_EQ(Filter(settings, kTodayFilterBit), FilterBytes(0x4, {1}));
  EXPECT_EQ(Filter(settings, kAgendaFilterBit), FilterBytes(0x400001, {1}));

  // A program without a hand-over still gives the filter its view.
  EXPECT_EQ(Filter(Loaded(), kWeekFilterBit), FilterBytes(0x80001, {2, 900}));
}

// An earlier 104-byte "Tasks.State" whose filter (at 36: word, then the bitmap of
// categories 0 to 255) is `filter`.
Bytes EarlierTasksState(const Bytes& filter) {
  Bytes earlier(104, 0);
  // Takes the 4-byte word and the first 32 bytes of the bitmap. Categories from 256 up would be
  // lost here, which is why the callers stay at or below 255.
  std::copy_n(filter.begin(), 36, earlier.begin() + 36);
  return earlier;
}

// A filter moved from the earlier layout is the exception to the rule that a missing "CatFilter"
// value gives the default filter, since otherwise the upgrade would lose the user's choice.
TEST_F(LoadSettingsTest, AMovedTasksFilterSurvivesAMissingCatFilterTasks) {
  struct Case {
    const char* what;
    Bytes earlierFilter;
    // Without a value here, "CatFilter.Tasks" is deleted before the load.
    std::optional<Bytes> catFilter;
    Bytes loaded;
    bool handedOver;
  };
  const Case cases[] = {
      {"filter of the tasks view", FilterBytes(0x400005, {3, 200}), std::nullopt,
       FilterBytes(0x400005, {3, 200}), false},
      {"filter without a view: gets the tasks bit", FilterBytes(0x1, {7, 255}), std::nullopt,
       FilterBytes(0x400001, {7, 255}), true},
      {"a stored CatFilter.Tasks still wins", FilterBytes(0x400005, {3}),
       FilterBytes(0x400001, {9}), FilterBytes(0x400001, {9}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stored anew for each case, because the save of the case before has replaced the block with
    // one of 312 bytes.
    PutBinary(u"Tasks.State", EarlierTasksState(c.earlierFilter));
    if (c.catFilter) {
      PutBinary(u"CatFilter.Tasks", *c.catFilter);
    } else {
      // Needed even though the test never stored it for this case: a save writes
      // "CatFilter.Tasks", and one left from an earlier case would win over the moved filter.
      Delete(u"CatFilter.Tasks");
    }
    RecordingHandOver handOver;
    Settings settings = Loaded(&handOver);
    EXPECT_EQ(Filter(settings, kTasksFilterBit), c.loaded);
    EXPECT_EQ(handOver.calls.size(), c.handedOver ? 1u : 0u);
    // The save keeps it, in both places, and the next load finds it there.
    SaveSettings(settings);
    EXPECT_EQ(Stored(u"CatFilter.Tasks")->data, c.loaded);
    // The block now has the current layout, so this load depends on the "CatFilter.Tasks" that the
    // save wrote. Without it the filter would fall back to the default on the second start.
    EXPECT_EQ(Filter(Loaded(), kTasksFilterBit), c.loaded);
  }
  // A current-layout block without "CatFilter.Tasks" still takes the default.
  Bytes current = DefaultBlock(u"Tasks.State");
  const Bytes other = FilterBytes(0x400001, {4});
  std::copy(other.begin(), other.end(), current.begin() + 36);
  PutBinary(u"Tasks.State", current);
  // The last case above left a "CatFilter.Tasks" behind, which would hide the default this check
  // is after.
  Delete(u"CatFilter.Tasks");
  EXPECT_EQ(Filter(Loaded(), kTasksFilterBit), FilterBytes(4, {}));
}

// The three values all spell 8192 in some form, which as a proper number would be below the
// minimum of 16384 and be raised. As text, as two bytes or as five bytes it must stay untouched
// through both load and save.
TEST_F(LoadSettingsTest, AGlyphCacheLimitThatIsNoNumberIsLeftAlone) {
  const std::pair<std::uint32_t, Bytes> values[] = {
      {REG_SZ, Utf16Bytes(u"8192")},
      {REG_BINARY, {0x00, 0x20}},
      {REG_DWORD, {0x00, 0x20, 0, 0, 0}},
  };
  for (const auto& [type, data] : values) {
    SCOPED_TRACE(type);
    HKey cache;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kGlyphCacheKey, &cache), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(cache, kGlyphCacheLimitValue, type, data.data(),
                            static_cast<std::uint32_t>(data.size())),
              ERROR_SUCCESS);
    Settings settings = Loaded();
    // A load that finds no limit at all records 0 as well, and there the save deletes the value.
    // The save must therefore tell the two cases apart by more than this 0.
    EXPECT_EQ(StoredDword(u"PSGGCV"), 0u);
    SaveSettings(settings);
    const auto stored = RegGetValue(cache, kGlyphCacheLimitValue);
    ASSERT_TRUE(stored) << "the save deleted it";
    EXPECT_EQ(stored->type, type);
    EXPECT_EQ(stored->data, data);
    RegCloseKey(cache);
  }
}

// The load raises a limit below 16384 and records the earlier one in "PSGGCV"; the save puts the
// recorded one back. So 8192 becomes 16384 for the session and 8192 again.
TEST_F(LoadSettingsTest, TheLoadRaisesTheGlyphCacheAndTheSaveGivesItBack) {
  SetGlyphLimit(8192);
  Settings settings = Loaded();
  EXPECT_EQ(GlyphLimit(), 16384u);
  EXPECT_EQ(StoredDword(u"PSGGCV"), 8192u);
  SaveSettings(settings);
  EXPECT_EQ(GlyphLimit(), 8192u);

  // Above the minimum, so the load changes nothing, but it still records the value, and the save
  // writes back the same number.
  SetGlyphLimit(20480);
  settings = Loaded();
  EXPECT_EQ(GlyphLimit(), 20480u);
  EXPECT_EQ(StoredDword(u"PSGGCV"), 20480u);
  SaveSettings(settings);
  EXPECT_EQ(GlyphLimit(), 20480u);

  // No limit at all: raised for the session, and gone again after the save.
  HKey cache;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kGlyphCacheKey, &cache), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValue(cache, kGlyphCacheLimitValue), ERROR_SUCCESS);
  settings = Loaded();
  EXPECT_EQ(GlyphLimit(), 16384u);
  // The recorded 0 stands for "there was no limit": the save then removes the value instead of
  // setting it to 0.
  EXPECT_EQ(StoredDword(u"PSGGCV"), 0u);
  SaveSettings(settings);
  EXPECT_FALSE(GlyphLimit());
}

TEST_F(LoadSettingsTest, StoredFormatsAreLoadedWithTheSettings) {
  PutString(kFormat1, u"###-####");
  // "FormatInternal2" is left out on purpose, so the two stored names are not consecutive; the
  // load is expected to keep one format.
  PutString(u"FormatInternal3", u"#####");
  const Settings settings = Loaded();
  EXPECT_EQ(settings.internalFormats.Size(), 1u);
  EXPECT_EQ(settings.internalFormats.DigitsOf(u"###-####"), 5);
}

// The first colour of the Today table, stored as a block with that colour changed.
struct StoredColour {
  std::u16string name;
  Bytes block;
  std::uint32_t value;
};

// Builds the block from the table's defaults first and changes one colour after that, so the block
// differs from the default colours in that one place.
StoredColour ChangedTodayColour() {
  const colours::ColorEntry& entry = colours::ColorTables()[colours::kTodayTable].entries[0];
  const colours::StoredBlock& stored = colours::StoredBlocks()[colours::kTodayBlock];
  // XOR with a number other than zero guarantees a value different from the default, whatever the
  // default is.
  StoredColour colour{stored.valueName, Bytes(stored.size, 0), entry.defaultValue ^ 0x123456};
  // The offset used below has a meaning in a block just for this kind of slot. EXPECT is used
  // because ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(entry.slot.kind, colours::SlotKind::Block);
  for (int i = 0; i < colours::ColorCount(colours::kTodayTable); ++i) {
    const colours::ColorEntry& e = colours::ColorTables()[colours::kTodayTable].entries[i];
    if (e.slot.kind == colours::SlotKind::Block)
      SetLe(colour.block, e.slot.offset, 4, e.defaultValue);
  }
  // Must follow the loop, which writes the default of this same entry.
  SetLe(colour.block, entry.slot.offset, 4, colour.value);
  return colour;
}

// Colours are not part of the Settings record: ColorValue takes no record, and a load changes what
// it returns. The test therefore checks the values after each load and not fields of `settings`.
TEST_F(LoadSettingsTest, StoredColoursAreReadUnlessAResetIsRequested) {
  // Read before the first load, while no stored colour has been applied yet.
  const std::uint32_t defaultValue = colours::ColorValue(colours::kTodayTable, 0);
  const StoredColour colour = ChangedTodayColour();
  PutBinary(colour.name, colour.block);
  PutDword(u"Color.TasksView.1", 0x00ABCDEF);

  Settings settings = Loaded();
  EXPECT_EQ(colours::ColorValue(colours::kTodayTable, 0), colour.value);

  // The changed colour is still stored, so getting the default back shows that the load skipped
  // it.
  PutDword(u"ResetColors", 1);
  settings = Loaded();
  EXPECT_EQ(colours::ColorValue(colours::kTodayTable, 0), defaultValue);
  EXPECT_EQ(StoredDword(u"ResetColors"), 0u);
  EXPECT_EQ(settings.resetColors, 0u);
  // The stored colours stay until a save writes the defaults over them.
  EXPECT_EQ(Stored(colour.name)->data, colour.block);
  EXPECT_EQ(StoredDword(u"Color.TasksView.1"), 0x00ABCDEFu);
  // A colour reset leaves the settings alone.
  EXPECT_EQ(settings.lineIndex, 101);

  SaveSettings(settings);
  const std::size_t offset = colours::ColorTables()[colours::kTodayTable].entries[0].slot.offset;
  const Bytes saved = Stored(colour.name)->data;
  // Guards the read at `offset` below, which would run past the end of a shorter block.
  ASSERT_EQ(saved.size(), colour.block.size());
  EXPECT_EQ(GetLe(saved, offset, 4), defaultValue);
  EXPECT_EQ(StoredDword(u"Color.TasksView.1"), colours::ColorValue(colours::kTasksTable, 6));
}

// Every value a full load and save touches, as the registry holds it.
std::map<std::u16string, RegValue> SuiteValues() {
  HKey key;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &key), ERROR_SUCCESS);
  // A map keeps the values sorted by name, whatever order the registry lists them in, so two
  // snapshots can be compared entry by entry.
  std::map<std::u16string, RegValue> values;
  for (RegValue& value : RegListValues(key))
    values[value.name] = value;
  return values;
}

// A round trip over the whole suite key. Any field that a load drops, clamps or moves comes back
// with different bytes and is reported by its value's name.
TEST_F(LoadSettingsTest, ALoadAndASaveWriteEveryBlockBackUnchangedButTheCount) {
  // Every block stored full-size: valid fields that differ from the defaults where a
  // rule allows it, and reserved bytes that are not zero.
  Settings source;
  ApplyDefaultSettings(source);
  std::uint8_t pattern = 0x11;
  for (const BlockInfo& block : SettingsBlocks()) {
    std::span<std::uint8_t> bytes = block.writableBytes(source);
    // Marks the bytes that belong to a named field. Those keep valid values, as a load might
    // correct a random one; the others are reserved, are filled with the pattern and must come
    // back unchanged.
    std::vector<bool> named(block.size, false);
    for (const FieldInfo& field : block.fields) {
      for (std::size_t i = 0; i < FieldSize(field); ++i)
        named[field.offset + i] = true;
    }
    for (std::size_t i = 0; i < block.size; ++i) {
      if (!named[i]) bytes[i] = pattern++;
    }
  }
  source.application.SetU32(application::kSaveCount, 41);
  source.application.SetU32(application::kStartView, 400);
  // Sunday from 01:00 to 02:00, with the start in the low half and the end in the high half. The
  // start must not exceed the end, or the load would replace the word.
  source.coreGlobal.SetU32(core_global::kWorkingHours, 60 | (120u << 16));
  source.coreNotes.SetText(core_notes::kFontFace, core_notes::kFontFaceRoom, u"Courier New");
  // The number of days follows the mode, and mode 1 means 6 days. Another pair would be corrected
  // on loading and the block would no longer match.
  source.weekOpt.SetU32(week_opt::kDaysMode, 1);
  source.weekOpt.SetU32(week_opt::kDaysShown, 6);
  source.tasksState.SetU16(tasks_state::kProportion, 7000);
  source.viewOrder.SetU32(0, 105);
  // The last of the sixteen entries. 200 is outside 100 to 107, which is allowed here because just
  // the first entry has a range.
  source.viewOrder.SetU32(60, 200);
  for (const ViewPlace& view : kViews) {
    // The same filter goes into the state block and the "CatFilter" value. The load copies the
    // latter into the block, so two different ones would make the saved block differ from the
    // stored one.
    const Bytes filter = FilterBytes(view.viewBit | 0x1009, {1, 512, 1023});
    std::span<std::uint8_t> state = FindSettingsBlock(view.state)->writableBytes(source);
    std::copy(filter.begin(), filter.end(), state.begin() + view.offset);
    PutBinary(view.catFilter, filter);
  }
  for (const BlockInfo& block : SettingsBlocks()) {
    const auto bytes = block.bytes(source);
    PutBinary(block.valueName, Bytes(bytes.begin(), bytes.end()));
  }
  for (const colours::StoredBlock& block : colours::StoredBlocks()) {
    Bytes bytes(block.size);
    for (std::uint8_t& b : bytes)
      b = pattern++;
    PutBinary(block.valueName, bytes);
  }
  for (const char16_t* name : colours::SingleValueNames())
    PutDword(name, 0x80000000u | pattern++);
  PutString(u"Core.Categories", u"\\Storage Card\\Cats");
  PutString(u"Core.JournalFile", u"\\Storage Card\\j.jnl");
  PutString(u"Core.Notes.Alarm", u"\\Windows\\Chimes.wav");
  PutString(u"Contacts.Groupname", u"Family");
  PutBinary(u"LineIndex", {0xFE, 0xFF, 0xFF, 0xFF});
  for (const char16_t* name :
       {u"AllowEndCall", u"EnableTaskMonitor", u"UseDialingSettings", u"ContactOpt.DisplayExtState",
        u"EnableCompanyDialing", u"DisplayUndatedTasksPos", u"TaskOpt.WrapTasks",
        u"TaskOpt.ShowPriority", u"TaskOpt.AddExtra", u"YearViewOpt.ViewMode",
        u"YearViewOpt.CurrentColor"}) {
    // Numbers well above 1, for example 1012 for the 12 letters of "AllowEndCall", show that these
    // values are carried as they are and not reduced to a flag.
    PutDword(name, 1000 + static_cast<std::uint32_t>(std::u16string_view(name).size()));
  }

  Settings settings = Loaded();
  // Taken after the load, because the load writes values of its own, such as "PSGGCV". The
  // comparison is then about the save alone.
  const auto before = SuiteValues();
  SaveSettings(settings);
  const auto after = SuiteValues();

  // Together with the search for each name below, equal sizes mean that the save neither added nor
  // removed a value.
  EXPECT_EQ(before.size(), after.size());
  for (const auto& [name, value] : before) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    const auto it = after.find(name);
    ASSERT_NE(it, after.end());
    EXPECT_EQ(it->second.type, value.type);
    if (name == kApplicationValue) {
      Bytes expected = value.data;
      // The count of saves is the one permitted difference: 41 was stored and the save adds 1.
      SetLe(expected, 0, 4, 42);
      EXPECT_EQ(it->second.data, expected);
    } else {
      EXPECT_EQ(it->second.data, value.data);
    }
  }
  // The save raises the count in the caller's record too, so a second save of the same record
  // would write 43.
  EXPECT_EQ(settings.application.U32(application::kSaveCount), 42u);
}

TEST_F(LoadSettingsTest, SaveWritesEveryValueWithItsTypeAndSize) {
  Settings settings = Loaded();
  // Sizes of text are in bytes with the terminator: "Team" takes (4 + 1) * 2 = 10, and the default
  // "Alarm1.wav" takes (10 + 1) * 2 = 22.
  settings.contactsGroupname.Set(u"Team");
  SaveSettings(settings);
  struct Written {
    std::u16string_view name;
    std::uint32_t type;
    std::size_t size;
  };
  const Written cases[] = {
      {u"Application", REG_BINARY, 32},
      {u"Core.Global", REG_BINARY, 96},
      {u"Core.Display", REG_BINARY, 176},
      {u"Core.Notes", REG_BINARY, 96},
      {u"Core.Icons", REG_BINARY, 4},
      {u"Core.Journal", REG_BINARY, 12},
      {u"Today.Opt", REG_BINARY, 96},
      {u"Agenda.Opt", REG_BINARY, 96},
      {u"HourlyDay.Opt", REG_BINARY, 20},
      {u"HourlyWeek.Opt", REG_BINARY, 36},
      {u"Week.Opt", REG_BINARY, 100},
      {u"Month.Opt", REG_BINARY, 104},
      {u"Year.Opt", REG_BINARY, 4},
      {u"Tasks.Opt", REG_BINARY, 40},
      {u"Contacts.Opt", REG_BINARY, 64},
      {u"AlarmNotes.Opt", REG_BINARY, 8},
      {u"Today.State", REG_BINARY, 132},
      {u"Agenda.State", REG_BINARY, 132},
      {u"HourlyDay.State", REG_BINARY, 132},
      {u"HourlyWeek.State", REG_BINARY, 132},
      {u"Week.State", REG_BINARY, 132},
      {u"Month.State", REG_BINARY, 140},
      {u"Tasks.State", REG_BINARY, 312},
      {u"Contacts.State", REG_BINARY, 144},
      {u"AlarmNotes.State", REG_BINARY, 12},
      {u"CatFilter.Today", REG_BINARY, 132},
      {u"CatFilter.HourlyDay", REG_BINARY, 132},
      {u"CatFilter.HourlyWeek", REG_BINARY, 132},
      {u"CatFilter.Week", REG_BINARY, 132},
      {u"CatFilter.Agenda", REG_BINARY, 132},
      {u"CatFilter.Month", REG_BINARY, 132},
      {u"CatFilter.Tasks", REG_BINARY, 132},
      {u"CatFilter.Contacts", REG_BINARY, 132},
      {u"ViewOrder", REG_BINARY, 64},
      {u"LineIndex", REG_BINARY, 4},
      {u"AllowEndCall", REG_DWORD, 4},
      {u"EnableTaskMonitor", REG_DWORD, 4},
      {u"UseDialingSettings", REG_DWORD, 4},
      {u"ContactOpt.DisplayExtState", REG_DWORD, 4},
      {u"EnableCompanyDialing", REG_DWORD, 4},
      {u"DisplayUndatedTasksPos", REG_DWORD, 4},
      {u"TaskOpt.WrapTasks", REG_DWORD, 4},
      {u"TaskOpt.ShowPriority", REG_DWORD, 4},
      {u"TaskOpt.AddExtra", REG_DWORD, 4},
      {u"YearViewOpt.ViewMode", REG_DWORD, 4},
      {u"YearViewOpt.CurrentColor", REG_DWORD, 4},
      {u"Core.Notes.Alarm", REG_SZ, 22},
      {u"Contacts.Groupname", REG_SZ, 10},
      {u"Core.JournalFile", REG_SZ, 54},
  };
  for (const Written& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    const auto value = Stored(c.name);
    // Stops at a missing value, because the checks below dereference it.
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->data.size(), c.size);
  }
  EXPECT_EQ(Stored(u"Contacts.Groupname")->data, Utf16Bytes(u"Team"));
  // The lowest byte of the count, which goes from 0 to 1 with this first save.
  EXPECT_EQ(Stored(u"Application")->data[0], 1u);
}

// The suite key fails from its first write on; the glyph cache was raised before.
class LoadSettingsFaultTest : public SettingsTest {
 protected:
  // The fault layer goes in before the base fixture sets up its registry. If installing fails, the
  // test body does not run, but TearDown still does.
  void SetUp() override {
    ASSERT_TRUE(qv::testing::FaultVfs::Install());
    SettingsTest::SetUp();
  }
  void TearDown() override {
    // Faults are switched off first, so that the base fixture's own clean-up is not hit by one.
    qv::testing::FaultVfs::Reset();
    SettingsTest::TearDown();
  }
};

TEST_F(LoadSettingsFaultTest, ASuiteKeyThatCannotBeMadeLeavesTheDefaultsAfterTheGlyphCacheStep) {
  Settings defaults;
  ApplyDefaultSettings(defaults);
  // Shows that some fault really struck between the two steps: the glyph cache was already raised
  // and the suite key could not be made.
  bool sawRaisedWithoutSuite = false;
  const int faulted = qv::testing::ForEachWriteFault(
      [] {
        RegDeleteKey(HKEY_LOCAL_MACHINE,
                     u"SOFTWARE\\Halvorsk, Inc.");  // gone after a run that failed
        // Below the minimum, so each run has to raise the limit again before it gets to the suite
        // key.
        SetGlyphLimit(8192);
      },
      [] {
        Settings settings;
        LoadSettings(settings);
        return settings;
      },
      [&](const Settings& settings, int, bool) {
        HKey suite;
        // If the key exists, the fault came later or not at all, and the settings may hold more
        // than the defaults. Such runs say nothing about this case.
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &suite) == ERROR_SUCCESS) return;
        EXPECT_EQ(settings, defaults);
        if (GlyphLimit() == 16384u) sawRaisedWithoutSuite = true;
      },
      true);
  // Without this the test would also pass if no write had ever been made to fail.
  EXPECT_GT(faulted, 0);
  EXPECT_TRUE(sawRaisedWithoutSuite);
}

bool SameValue(const RegValue& a, const RegValue& b) {
  return a.type == b.type && a.data == b.data;
}

// Brings the suite key back to exactly `values`: names that are not in the map are deleted, the
// others written again with their type and data.
void RestoreSuiteValues(const std::map<std::u16string, RegValue>& values) {
  HKey suite;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &suite), ERROR_SUCCESS);
  // Walks a snapshot and not the key itself, so deleting values inside the loop does not disturb
  // it.
  for (const auto& [name, value] : SuiteValues()) {
    if (!values.contains(name)) RegDeleteValue(suite, name);
  }
  for (const auto& [name, value] : values) {
    ASSERT_EQ(RegSetValueEx(suite, name, value.type, value.data.data(),
                            static_cast<std::uint32_t>(value.data.size())),
              ERROR_SUCCESS);
  }
}

// Takes the fault layer and its clean-up from the base class; the separate name groups the tests
// of saving.
class SaveSettingsFaultTest : public LoadSettingsFaultTest {};

// Whatever write fails, each value of the suite key is as it was before or as the
// finished operation leaves it: no value is ever half written.
TEST_F(SaveSettingsFaultTest, AFailedSaveOrResetLeavesEachValueOldOrNew) {
  PutString(u"FormatInternal1", u"+1 (555) ###-####");
  PutString(u"FormatInternal2", u"###-####");
  Settings changed = Loaded();
  // Saved once before anything is changed, so the old state already holds a full set of values,
  // and a failed later save has something to damage.
  SaveSettings(changed);
  // The three changes touch different blocks, so a save that breaks off in the middle can leave
  // some blocks old and others new. That is allowed; a single block in between is not.
  SetNoteInkMode(changed, 3);
  SetJournalWord8(changed, 77);
  SetDisplayFontFace(changed, u"Verdana");

  struct Case {
    const char* what;
    std::function<void()> before;  // brings the suite key to its old state
    std::function<void()> op;
  };
  const Case cases[] = {
      {"save", [] {},
       [&] {
         // Without the copy the count would rise with each run, and "Application" would match
         // neither the old nor the finished state.
         Settings copy = changed;  // each save counts itself in the record
         SaveSettings(copy);
       }},
      {"reset", [] { PutDword(kResetSettingsValue, 1); },
       [] {
         Settings settings;
         LoadSettings(settings);
       }},
  };
  // A load also raises the glyph cache's limit, which is outside the suite key.
  const std::uint32_t limit = GlyphLimit().value_or(0);
  for (const auto& c : cases) {
    c.before();
    // Taken after before(), so for the reset the old state includes the request itself. The run
    // without faults that follows gives the finished state.
    const auto old = SuiteValues();
    c.op();
    const auto done = SuiteValues();
    RestoreSuiteValues(old);
    SetGlyphLimit(limit);
    // If the operation changed nothing, old and new would be the same and the test would prove
    // little. The sizes are compared first because std::equal reads as many entries from `done` as
    // `old` has.
    ASSERT_TRUE(old.size() != done.size() || !std::equal(old.begin(), old.end(), done.begin(),
                                                         [](const auto& x, const auto& y) {
                                                           return x.first == y.first &&
                                                                  SameValue(x.second, y.second);
                                                         }))
        << c.what << " must change something";
    const int faulted = qv::testing::ForEachWriteFault(
        [&] {
          // Each run starts from the same old state, whatever the failed run before it left
          // behind.
          RestoreSuiteValues(old);
          SetGlyphLimit(limit);
        },
        [&] {
          c.op();
          return 0;
        },
        [&](int, int n, bool) {
          for (const auto& [name, value] : SuiteValues()) {
            const auto was = old.find(name);
            const auto now = done.find(name);
            // Type and data must both match the same snapshot. A value with the old type and the
            // new data counts as torn.
            const bool isOld = was != old.end() && SameValue(was->second, value);
            const bool isNew = now != done.end() && SameValue(now->second, value);
            EXPECT_TRUE(isOld || isNew)
                << c.what << ", write " << n << ": " << platform::ToUtf8(name) << " is torn";
          }
          // A value is only ever missing where the old or the new state lacks it.
          for (const auto& [name, value] : old) {
            // A name that the finished state lacks may be gone, such as the number formats that a
            // reset deletes. The loop above cannot notice a lost value, because it walks just
            // those that are still there.
            if (done.contains(name)) {
              EXPECT_TRUE(SuiteValues().contains(name))
                  << c.what << ", write " << n << ": " << platform::ToUtf8(name) << " lost";
            }
          }
        });
    EXPECT_GT(faulted, 0) << c.what;
    // Leaves the old state for the next case, which takes its own snapshot from it.
    RestoreSuiteValues(old);
  }
}

}  // namespace
}  // namespace qv::settings
