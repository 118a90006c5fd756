/*
 * Checks the record of search options against the registry in both directions: what loading makes
 * of stored values, and what saving leaves behind. The expected registry contents are built by
 * small helpers that number a list of texts as the history does. Tables of cases cover the order
 * and limit of the history, the values at which loading stops, and options outside their ranges.
 * The last test fills a fake combo box list from the history.
 */
#include "find/options/search_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "find/options/options_test_support.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using test::NamedText;
using test::PutDword;
using test::PutString;
using test::StoredOption;
using test::StoredValues;
using Texts = std::vector<std::u16string>;

// "String0" = texts[0], "String1" = texts[1], ...
std::vector<NamedText> Numbered(const Texts& texts) {
  // The names come from HistoryValueName, the function Save uses too; the load cases with names
  // written out check that format separately.
  std::vector<NamedText> values;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    values.emplace_back(HistoryValueName(static_cast<int>(i)), texts[i]);
  }
  return values;
}

// "s<first>" .. "s<last>", counting up or down.
Texts Series(int first, int last) {
  Texts texts;
  // Both ends are included, so the loop tests for the end after adding: Series(11, 2) gives the
  // ten texts s11 down to s2, and equal ends give one text.
  const int step = first <= last ? 1 : -1;
  for (int i = first;; i += step) {
    std::u16string text = u"s";
    for (const char digit : std::to_string(i))
      text += static_cast<char16_t>(digit);
    texts.push_back(text);
    if (i == last) break;
  }
  return texts;
}

// The first list is taken by value, so the caller's own list is not changed by the insertion.
Texts Join(Texts a, const Texts& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SearchOptionsTest : public qv::testing::DeviceTest {};

TEST_F(SearchOptionsTest, AFreshDeviceGivesTheDefaultsAndSavesThem) {
  // The process-wide record starts at the defaults, before anything is loaded.
  const SearchOptions& process = TheSearchOptions();
  // This holds only as long as nothing else in the test process has loaded or changed the shared
  // record.
  EXPECT_EQ(process.searchType(), kSearchTextCategories);
  EXPECT_EQ(process.searchCase(), kCaseInsensitive);

  SearchOptions options;
  // All values are moved off their defaults first, so the checks after Load show that loading put
  // the defaults back.
  options.SetSearchType(kSearchNotesOnly);
  options.SetSearchCase(kCaseSensitive);
  options.AddToHistory(u"unsaved");
  options.Load();
  EXPECT_EQ(options.searchType(), 1);
  EXPECT_EQ(options.searchCase(), 0);
  EXPECT_TRUE(options.history().empty());
  // An empty stored history leaves the current string alone.
  EXPECT_EQ(options.currentString(), u"unsaved");

  options.Save();
  EXPECT_EQ(StoredOption(kSearchTypeValue), 1u);
  EXPECT_EQ(StoredOption(kSearchCaseValue), 0u);
  EXPECT_TRUE(StoredValues(kStringsSection).empty());
}

// Searches made one after another, each added and saved as the search form does.
struct HistoryCase {
  const char* name;
  Texts searches;
  // Expected both in memory and in the registry.
  Texts stored;  // String0 first
};

void PrintTo(const HistoryCase& c, std::ostream* os) {
  *os << c.name;
}

class HistoryTest : public qv::testing::DeviceTest,
                    public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryTest, EachSearchIsStoredMostRecentFirst) {
  const HistoryCase& c = GetParam();
  SearchOptions options;
  for (const std::u16string& search : c.searches) {
    options.AddToHistory(search);
    // Saving after each search, and not just at the end, makes every save replace the section left
    // by the one before.
    options.Save();
  }
  EXPECT_EQ(options.currentString(), c.searches.back());
  EXPECT_EQ(options.history(), c.stored);
  EXPECT_EQ(StoredValues(kStringsSection), Numbered(c.stored));

  // A second record starts empty, so whatever it holds after loading came from the registry.
  SearchOptions reloaded;
  reloaded.Load();
  EXPECT_EQ(reloaded.history(), c.stored);
  EXPECT_EQ(reloaded.currentString(), c.stored.front());
}

// A full history reads s10 down to s1. Searching s5 again takes it out of the middle and puts it
// first, which leaves ten entries, s1 among them. S5 equals none of them, so it counts as new and
// s1 is dropped.
const HistoryCase kHistoryCases[] = {
    {"SameStringThreeTimes", {u"abc", u"abc", u"abc"}, {u"abc"}},
    {"ElevenStringsKeepTheLastTen", Series(1, 11), Series(11, 2)},
    {"CaseMakesTwoEntries", {u"Abc", u"abc"}, {u"abc", u"Abc"}},
    {"OlderEntryMovesToTheFront",
     {u"Zoë", u"b", u"日本", u"d", u"b"},
     {u"b", u"d", u"日本", u"Zoë"}},
    {"MiddleOfAFullHistoryMovesWithoutLoss", Join(Series(1, 10), {u"s5"}),
     Join(Join({u"s5"}, Series(10, 6)), Series(4, 1))},
    {"NewestOfAFullHistoryStays", Join(Series(1, 10), {u"s10"}), Series(10, 1)},
    {"CaseVariantOfAFullHistoryDropsTheOldest", Join(Series(1, 10), {u"S5"}),
     Join({u"S5"}, Series(10, 2))},
};

// googletest builds the test names from these, so two rows must not share a name.
INSTANTIATE_TEST_SUITE_P(Searches, HistoryTest, ::testing::ValuesIn(kHistoryCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// What the registry holds when the record is loaded.
struct LoadCase {
  const char* name;
  std::vector<NamedText> strings;  // created in this order
  // The expected history; when it is empty, the current string must be the one typed before
  // loading.
  Texts history;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadTest : public qv::testing::DeviceTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, HistoryEndsAtTheFirstMissingOrEmptyValue) {
  const LoadCase& c = GetParam();
  for (const auto& [name, text] : c.strings)
    PutString(kStringsSection, name, text);

  SearchOptions options;
  // Gives the current string a known value, so that the test can tell whether loading replaced it
  // or left it alone.
  options.AddToHistory(u"typed");
  options.Load();
  EXPECT_EQ(options.history(), c.history);
  EXPECT_EQ(options.currentString(), c.history.empty() ? u"typed" : c.history.front());
}

// AtMostTen stores eleven values, String0 to String10, and s10 is not read because the loop ends
// after String9. In the last row neither String01 nor "String 1" is the name String1, so the
// history ends after its first entry.
const LoadCase kLoadCases[] = {
    {"GapHidesLaterValues", {{u"String0", u"a"}, {u"String2", u"c"}}, {u"a"}},
    {"EmptyFirstValue", {{u"String0", u""}, {u"String1", u"b"}}, {}},
    {"ReadByNameNotByOrder", {{u"String1", u"b"}, {u"String0", u"a"}}, {u"a", u"b"}},
    {"AtMostTen", Numbered(Series(0, 10)), Series(0, 9)},
    {"OnlyStringAndTheBareNumber",
     {{u"String0", u"a"}, {u"String01", u"x"}, {u"String 1", u"y"}},
     {u"a"}},
};

INSTANTIATE_TEST_SUITE_P(Stored, LoadTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A number under String0 reads as the empty default, which stops the loop before String1 is looked
// at.
TEST_F(SearchOptionsTest, AHistoryValueOfAnotherTypeEndsTheHistory) {
  PutDword(kStringsSection, u"String0", 7);
  PutString(kStringsSection, u"String1", u"b");
  SearchOptions options;
  options.Load();
  EXPECT_TRUE(options.history().empty());
}

// Stored options are kept as read, reach the matcher unchanged and are saved back as
// they are.
struct OptionsCase {
  std::optional<std::uint32_t> storedType;
  std::optional<std::uint32_t> storedCase;
  int searchType;
  int searchCase;
  // Whether the matcher should search texts and notes with this type; types other than 0, 1 and 2
  // search neither.
  bool textSearch;
  bool notesSearch;
};

TEST_F(SearchOptionsTest, OptionsAreKeptAsReadAndPassedToTheMatcher) {
  // The last row checks the sign both ways: 0xFFFFFFFF is read as -1 and saved as 0xFFFFFFFF
  // again.
  const OptionsCase cases[] = {
      {std::nullopt, std::nullopt, 1, 0, true, false},
      {0, 1, 0, 1, true, true},
      {1, 0, 1, 0, true, false},
      {2, 0, 2, 0, false, true},
      {3, 5, 3, 5, false, false},
      {0xFFFFFFFFu, 0, -1, 0, false, false},
  };
  for (const OptionsCase& c : cases) {
    // Here 99 only marks an absent value in the failure message; it is never stored.
    SCOPED_TRACE(::testing::Message() << "stored type " << c.storedType.value_or(99) << ", case "
                                      << c.storedCase.value_or(99));
    // The rows share one registry, so the section is removed first and an absent value cannot be
    // one saved by an earlier row.
    settings::ProfileDeleteSection(FindProfile(), kOptionsSection);
    if (c.storedType) PutDword(kOptionsSection, kSearchTypeValue, *c.storedType);
    if (c.storedCase) PutDword(kOptionsSection, kSearchCaseValue, *c.storedCase);

    SearchOptions options;
    options.Load();
    EXPECT_EQ(options.searchType(), c.searchType);
    EXPECT_EQ(options.searchCase(), c.searchCase);
    const MatchOptions match = options.ToMatchOptions();
    EXPECT_EQ(match.searchType, c.searchType);
    EXPECT_EQ(match.searchCase, c.searchCase);
    EXPECT_EQ(match.textSearch(), c.textSearch);
    EXPECT_EQ(match.notesSearch(), c.notesSearch);
    EXPECT_EQ(options.EngineOptions()->searchType, c.searchType);

    options.Save();
    EXPECT_EQ(StoredOption(kSearchTypeValue), static_cast<std::uint32_t>(c.searchType));
    EXPECT_EQ(StoredOption(kSearchCaseValue), static_cast<std::uint32_t>(c.searchCase));
  }
}

TEST_F(SearchOptionsTest, SaveLeavesExactlyTheHistoryInTheStringsSection) {
  for (const auto& [name, text] : Numbered(Series(0, 9)))
    PutString(kStringsSection, name, text);
  // Saving ten entries writes String0 to String9 and would not touch these two names, so they
  // disappear only if the whole section is deleted first.
  PutString(kStringsSection, u"String12", u"stale");
  PutString(kStringsSection, u"Other", u"stale");

  SearchOptions options;
  options.Load();
  options.AddToHistory(u"new");
  options.Save();
  // The ten loaded entries were s0 to s9, so adding one more dropped s9.
  EXPECT_EQ(StoredValues(kStringsSection), Numbered(Join({u"new"}, Series(0, 8))));

  options.ClearHistory();
  EXPECT_EQ(options.currentString(), u"new");
  options.Save();
  EXPECT_TRUE(StoredValues(kStringsSection).empty());
}

// A combo box list that starts with entries of its own.
class FakeList : public ComboList {
 public:
  void ResetContent() override {
    entries.clear();
    ++resets;
  }
  void AddString(std::u16string_view text) override { entries.emplace_back(text); }

  // An entry that is there from the start shows up in the result if the list is not reset, or is
  // reset too late.
  Texts entries = {u"left over"};
  int resets = 0;
};

TEST_F(SearchOptionsTest, FillListReplacesTheEntriesByTheHistory) {
  SearchOptions options;
  FakeList empty;
  options.FillList(empty);
  EXPECT_EQ(empty.resets, 1);
  EXPECT_TRUE(empty.entries.empty());

  // The second "a" moves the oldest entry to the front: c, b, a becomes a, c, b.
  for (const char16_t* search : {u"a", u"b", u"c", u"a"})
    options.AddToHistory(search);
  FakeList list;
  options.FillList(list);
  EXPECT_EQ(list.resets, 1);
  EXPECT_EQ(list.entries, (Texts{u"a", u"c", u"b"}));
}

}  // namespace
}  // namespace qv::find
