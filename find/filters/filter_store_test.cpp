/*
 * Runs the filter store on files in a temporary device folder and compares names, bytes and list
 * order with values written out in the tests. The fixture reaches the same folder through the
 * host's file system, so a test can plant files the store did not write and see what the store
 * leaves behind. Making a FilterStore creates the folder, so each test does that before it plants
 * anything. The last test starts from registry values and follows a filter through LoadSettings
 * and the hand-over to its file.
 */
#include "find/filters/filter_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/pim/category_bitmap.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/recording_host.h"
#include "common/settings/settings.h"
#include "common/settings/settings_layout.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

namespace fs = std::filesystem;
using settings::CategoryFilter;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kToday = settings::kTodayFilterBit;
constexpr std::uint32_t kMonth = settings::kMonthFilterBit;
constexpr std::uint32_t kTasks = settings::kTasksFilterBit;
constexpr char16_t kFolder[] = u"\\Program Files\\Quorvane\\Filters";

// Takes the word exactly as given. Setting categories does not set the word's categories bit,
// which is why callers add `| 1` themselves.
CategoryFilter Filter(std::uint32_t word, const std::vector<int>& categories) {
  CategoryFilter filter;
  filter.SetWord(word);
  for (int id : categories)
    pim::SetCategoryBit(filter.Bitmap(), id, true);
  return filter;
}

// Written out by hand: word 0x80401203, categories 0, 9 and 1023.
Bytes GoldenBytes() {
  // The four bytes of the word all differ, so a wrong byte order shows. Category 9 is bit 1 of
  // bitmap byte 1, hence 0x02 at 4 + 1 = 5; category 1023 is bit 7 of bitmap byte 127, hence 0x80
  // at 131, the last byte of the file.
  Bytes bytes(132, 0);
  bytes[0] = 0x03;
  bytes[1] = 0x12;
  bytes[2] = 0x40;
  bytes[3] = 0x80;
  bytes[4] = 0x01;    // category 0
  bytes[5] = 0x02;    // category 9
  bytes[131] = 0x80;  // category 1023
  return bytes;
}

class FilterStoreTest : public testing::DeviceTest {
 protected:
  fs::path FolderPath() const { return HostPath("Program Files/Quorvane/Filters"); }
  fs::path FilePath(const std::string& fileName) const { return FolderPath() / fileName; }

  // The folder must exist already, since opening the stream does not create it. The assertion ends
  // only this helper, not the test that called it.
  void PutFile(const std::string& fileName, const Bytes& bytes) const {
    std::ofstream out(FilePath(fileName), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << fileName;
  }
  // Writes the record's own bytes instead of calling EncodeFilterFile, so the loading tests do not
  // depend on the encoder.
  void PutFilter(const std::string& fileName, const CategoryFilter& filter) const {
    PutFile(fileName, Bytes(filter.bytes.begin(), filter.bytes.end()));
  }
  // A file that cannot be opened gives an empty vector, which fails a comparison with 132 bytes.
  Bytes FileBytes(const std::string& fileName) const {
    std::ifstream in(FilePath(fileName), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The names in the folder, sorted by byte.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error code keeps a missing folder from throwing; it reads as no names.
    for (const auto& item : fs::directory_iterator(FolderPath(), error)) {
      names.push_back(item.path().filename().string());
    }
    // Directory order is unspecified, hence the sort. By byte, "Work.qvf" comes before "home.qvf",
    // and "New (1).qvf" before "New.qvf" because a space is lower than a dot.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Throws when the folder is missing, so a store has to be made first. remove_all takes
  // subfolders as well.
  void EmptyFolder() const {
    for (const auto& item : fs::directory_iterator(FolderPath()))
      fs::remove_all(item.path());
  }
  static std::vector<std::u16string> Names(const FilterStore& store) {
    std::vector<std::u16string> names;
    for (const FilterEntry& entry : store.entries())
      names.push_back(entry.name);
    return names;
  }
};

TEST_F(FilterStoreTest, TheFolderLiesBesideTheProgramAndIsMadeAtStart) {
  EXPECT_EQ(DefaultFiltersFolder(), kFolder);
  // Shows that the folder checked below comes from the constructor and not from the test device.
  ASSERT_FALSE(fs::exists(FolderPath()));
  FilterStore store;
  EXPECT_EQ(store.folder(), kFolder);
  EXPECT_TRUE(fs::is_directory(FolderPath()));
  // An existing folder is no error and keeps its files.
  PutFilter("Keep.qvf", CategoryFilter::Default());
  FilterStore again;
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Keep.qvf"});
}

TEST_F(FilterStoreTest, AFilterFileIsTheWordThenTheBitmapByteForByte) {
  const CategoryFilter filter = Filter(0x80401203, {0, 9, 1023});
  const auto encoded = EncodeFilterFile(filter);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), GoldenBytes());

  FilterStore store;
  store.Write(std::nullopt, u"Golden", filter, kToday);
  EXPECT_EQ(FileBytes("Golden.qvf"), GoldenBytes());
  EXPECT_EQ(store.ReadOne(u"Golden"), filter);

  // Reads bytes the store did not write: an encoder and a decoder sharing the same mistake would
  // still pass the round trip above.
  PutFile("Other.qvf", GoldenBytes());
  EXPECT_EQ(store.ReadOne(u"Other"), filter);
}

TEST_F(FilterStoreTest, AShortOrMissingFileReadsAsTheDefaultFilter) {
  FilterStore store;
  const Bytes golden = GoldenBytes();
  struct FileCase {
    const char* what;
    std::size_t size;
    bool complete;
  };
  // 131 and 132 bytes lie on either side of the limit; 200 bytes checks that a longer file is
  // accepted and its tail dropped.
  const FileCase cases[] = {
      {"empty", 0, false},      {"word only", 4, false},  {"131 bytes", 131, false},
      {"132 bytes", 132, true}, {"200 bytes", 200, true},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The filler is not zero, so tail bytes that got into the record would show. In the 200-byte
    // case, 132 golden bytes are followed by 68 of filler.
    Bytes bytes(c.size, 0xEE);
    std::copy_n(golden.begin(), std::min(c.size, golden.size()), bytes.begin());
    PutFile("Case.qvf", bytes);
    EXPECT_EQ(store.ReadOne(u"Case"),
              c.complete ? Filter(0x80401203, {0, 9, 1023}) : CategoryFilter::Default());
    // Decoding never looks past the data it is given (the vector holds exactly it).
    EXPECT_EQ(DecodeFilterFile(bytes).has_value(), c.complete);
  }
  EXPECT_EQ(store.ReadOne(u"Missing"), CategoryFilter::Default());
  // A folder with a filter file's name has no bytes to read and gives the default filter too.
  fs::create_directory(FilePath("Folder.qvf"));
  EXPECT_EQ(store.ReadOne(u"Folder"), CategoryFilter::Default());
}

TEST_F(FilterStoreTest, LoadAllListsTheFilterFilesInCollationOrder) {
  FilterStore store;
  // Each readable filter has its own view bit and category, so a record attached to the wrong name
  // after sorting would show.
  PutFilter("Work.qvf", Filter(kToday | 1, {3}));
  PutFilter("home.qvf", Filter(kMonth | 1, {4}));
  // Covers two things at once: the name is cut at the last dot only, and an extension in capitals
  // still matches.
  PutFilter("a.b.QVF", Filter(kTasks | 1, {5}));
  PutFile("short.qvf", Bytes(131, 0x55));
  PutFilter("notes.txt", Filter(kToday | 1, {6}));
  fs::create_directory(FilePath("folder.qvf"));

  EXPECT_FALSE(store.loaded());
  // Counts Work, home, a.b and short. The 131-byte file is listed although it reads as the
  // default; notes.txt and the folder are not.
  EXPECT_EQ(store.LoadAll(), 4);
  EXPECT_TRUE(store.loaded());
  EXPECT_EQ(Names(store), (std::vector<std::u16string>{u"a.b", u"home", u"short", u"Work"}));
  EXPECT_EQ(store.entries()[0].record, Filter(kTasks | 1, {5}));
  EXPECT_EQ(store.entries()[1].record, Filter(kMonth | 1, {4}));
  EXPECT_EQ(store.entries()[2].record, CategoryFilter::Default());
  EXPECT_EQ(store.entries()[3].record, Filter(kToday | 1, {3}));

  // A second load appends; EnsureLoaded loads only while the flag is clear.
  EXPECT_EQ(store.LoadAll(), 8);
  // The count would be 12 if this call had loaded the folder again.
  EXPECT_EQ(store.EnsureLoaded(), 8);
}

TEST_F(FilterStoreTest, NamesSortByTheLocalesCollationNotByCodeUnits) {
  EXPECT_LT(CompareFilterNames(u"home", u"Work"), 0);
  // Code units give the opposite order, as "W" (0x57) is lower than "h" (0x68), so the check above
  // cannot pass on a plain comparison.
  EXPECT_GT(std::u16string_view(u"home").compare(u"Work"), 0);
  EXPECT_EQ(CompareFilterNames(u"Same", u"Same"), 0);

  FilterStore store;
  // The accented name belongs before "ez" because "t" sorts before "z"; by code units U+00E9 would
  // put it after every plain letter.
  for (const char16_t* name : {u"Work", u"ez", u"home", u"\u00e9t\u00e9", u"Apple", u"apple"}) {
    store.Add({name, CategoryFilter::Default()});
  }
  // Case only breaks ties: lower case first, as in English.
  EXPECT_EQ(Names(store), (std::vector<std::u16string>{u"apple", u"Apple", u"\u00e9t\u00e9", u"ez",
                                                       u"home", u"Work"}));
  // The 300 characters are cut to 259; the entry is last because "x" sorts after "W".
  store.Add({std::u16string(300, u'x'), CategoryFilter::Default()});
  EXPECT_EQ(store.entries().back().name.size(), kMaxFilterNameLength);
}

TEST_F(FilterStoreTest, EnsureLoadedReadsTheFolderOnce) {
  FilterStore store;
  PutFilter("One.qvf", CategoryFilter::Default());
  EXPECT_EQ(store.EnsureLoaded(), 1);
  // Added after the first load, so a count of 2 below would mean that the folder had been read
  // again.
  PutFilter("Two.qvf", CategoryFilter::Default());
  EXPECT_EQ(store.EnsureLoaded(), 1);
}

TEST_F(FilterStoreTest, AnEmptyOrMissingFolderLeavesListAndFlagAlone) {
  FilterStore store;
  // Add leaves the flag clear, so EnsureLoaded below really does look in the folder, and the entry
  // has to survive that.
  store.Add({u"Kept", CategoryFilter::Default()});
  EXPECT_EQ(store.LoadAll(), 1);
  EXPECT_FALSE(store.loaded());

  fs::remove_all(FolderPath());
  EXPECT_EQ(store.EnsureLoaded(), 1);
  EXPECT_FALSE(store.loaded());
  // Writing into a missing folder is skipped, and does not make the folder.
  store.Write(std::nullopt, u"Lost", Filter(kToday | 1, {3}), kToday);
  EXPECT_FALSE(fs::exists(FolderPath()));
}

TEST_F(FilterStoreTest, ForgetDropsTheFirstExactMatchButNotTheFile) {
  FilterStore store;
  PutFilter("Work.qvf", CategoryFilter::Default());
  PutFilter("home.qvf", CategoryFilter::Default());
  ASSERT_EQ(store.LoadAll(), 2);
  // A second "home" that exists only in the list, sorted next to the one loaded from the file.
  store.Add({u"home", Filter(kToday | 1, {1})});

  EXPECT_EQ(store.Forget(u"work"), 3);  // names compare exactly
  // One of the two equal names goes: three entries become two, and the other "home" takes another
  // call.
  EXPECT_EQ(store.Forget(u"home"), 2);
  EXPECT_EQ(Names(store), (std::vector<std::u16string>{u"home", u"Work"}));
  EXPECT_EQ(store.Forget(u"home"), 1);
  EXPECT_TRUE(store.loaded());
  EXPECT_EQ(store.Forget(u"Work"), 0);
  EXPECT_FALSE(store.loaded());
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Work.qvf", "home.qvf"}));
}

TEST_F(FilterStoreTest, WriteCleansTheNameOrTakesTheViewsDefaultName) {
  FilterStore store;
  struct NameCase {
    std::optional<std::u16string_view> newName;
    std::uint32_t viewBit;
    std::string file;
  };
  // The folder path is 31 characters; with the backslash, 223 for the name and 4 for ".qvf" that
  // makes 31 + 1 + 223 + 4 = 259.
  const std::u16string fits(223, u'n');  // the longest name whose path fits 259 characters
  // A tab counts as a blank at the ends, while blanks inside a name stay. Two view bits together
  // match no view and take the unknown name, which gives "Filter Filter".
  const NameCase cases[] = {
      {u"  a:b  ", kToday, "a_b.qvf"},
      {u"\t1\\2/3:4*5?6\"7<8>9|0 ", kToday, "1_2_3_4_5_6_7_8_9_0.qvf"},
      {u"a  b", kToday, "a  b.qvf"},
      {u"", kToday, "Today Filter.qvf"},
      {std::nullopt, kMonth, "Month Filter.qvf"},
      {std::nullopt, kToday | kMonth, "Filter Filter.qvf"},
      {u"   ", kToday, ".qvf"},
      {fits, kToday, std::string(223, 'n') + ".qvf"},
  };
  const CategoryFilter record = Filter(kToday | 1, {3});
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.file);
    // Starts each case with an empty folder, so the exact list below can hold only the file this
    // case wrote.
    EmptyFolder();
    store.Write(std::nullopt, c.newName, record, c.viewBit);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{c.file});
    EXPECT_EQ(FileBytes(c.file), Bytes(record.bytes.begin(), record.bytes.end()));
  }
}

TEST_F(FilterStoreTest, ANameTooLongForAPathIsNotWritten) {
  FilterStore store;
  // Over 250 characters the name is not cleaned either; neither form is written.
  const std::u16string longName = u"a:b" + std::u16string(248, u'n');
  // Short enough to be cleaned, but its path is 31 + 1 + 224 + 4 = 260 characters, one too many.
  const std::u16string justOver(224, u'n');
  for (const std::u16string& name : {longName, justOver}) {
    store.Write(std::nullopt, name, Filter(kToday | 1, {3}), kToday);
  }
  EXPECT_TRUE(FolderNames().empty());
  EXPECT_EQ(CleanFilterName(longName), longName);
}

TEST_F(FilterStoreTest, DefaultNamesComeFromTheViewsNameResources) {
  struct ViewCase {
    std::uint32_t viewBit;
    std::uint32_t resourceId;
  };
  // The last four values each miss the table in their own way: no bit, two view bits, a bit above
  // the last view, and a view bit with another bit beside it.
  const ViewCase cases[] = {
      {0x10000, 52000},  {0x20000, 52001},  {0x40000, 52002},   {0x80000, 52003},
      {0x100000, 52012}, {0x200000, 52013}, {0x400000, 52004},  {0x800000, 52005},
      {0, 45018},        {0x30000, 45018},  {0x1000000, 45018}, {0x10001, 45018},
  };
  for (const ViewCase& c : cases) {
    EXPECT_EQ(ViewNameResourceId(c.viewBit), c.resourceId) << std::hex << c.viewBit;
  }
  EXPECT_EQ(DefaultFilterName(kToday), u"Today Filter");
  EXPECT_EQ(DefaultFilterName(settings::kAgendaFilterBit), u"Agenda Filter");
}

TEST_F(FilterStoreTest, WriteWithAnOldNameRenamesWithoutOverwritingAnother) {
  FilterStore store;
  const CategoryFilter other = Filter(kMonth | 1, {7});
  const CategoryFilter record = Filter(kToday | 1, {3});
  PutFilter("Old.qvf", CategoryFilter::Default());
  PutFilter("New.qvf", other);
  // The new name is trimmed to "New", which is taken, so the record goes to "New (1)" and Old.qvf
  // is deleted after the write.
  store.Write(u"Old", u" New ", record, kToday);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"New (1).qvf", "New.qvf"}));
  EXPECT_EQ(store.ReadOne(u"New (1)"), record);
  EXPECT_EQ(store.ReadOne(u"New"), other);

  // A change of case renames the one file.
  EmptyFolder();
  PutFilter("work.qvf", CategoryFilter::Default());
  // One file must be left under the new spelling: not "Work (1)", and not an empty folder from
  // deleting the old name.
  store.Write(u"work", u"Work", record, kToday);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Work.qvf"});
  EXPECT_EQ(store.ReadOne(u"Work"), record);

  // The same name simply overwrites.
  store.Write(u"Work", u"Work", other, kToday);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Work.qvf"});
  EXPECT_EQ(store.ReadOne(u"Work"), other);

  // When the new file cannot be written the old one stays.
  store.Write(u"Work", std::u16string(300, u'n'), record, kToday);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Work.qvf"});
  EXPECT_EQ(store.ReadOne(u"Work"), other);
}

TEST_F(FilterStoreTest, DeleteRemovesTheFileOnly) {
  FilterStore store;
  PutFilter("Gone.qvf", CategoryFilter::Default());
  PutFilter("Stays.qvf", CategoryFilter::Default());
  ASSERT_EQ(store.LoadAll(), 2);
  // Must leave both files in place.
  store.Delete(u"");
  EXPECT_EQ(FolderNames().size(), 2u);
  store.Delete(u"Gone");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Stays.qvf"});
  // The deleted filter is still listed; taking it off the list is Forget's part.
  EXPECT_EQ(store.entries().size(), 2u);
}

TEST_F(FilterStoreTest, FilterForViewTakesTheFirstEntryHoldingEveryBit) {
  FilterStore store;
  const CategoryFilter both = Filter(kToday | kMonth | 1, {1});
  const CategoryFilter today = Filter(kToday | 1, {2});
  // Added as b, then a, but sorted to a, b: the first entry is first by name, not by time of
  // adding.
  store.Add({u"b", today});
  store.Add({u"a", both});

  // A word that no entry has, so the checks after a failed search can tell that `out` was left
  // untouched.
  CategoryFilter out = Filter(0x77, {});
  EXPECT_TRUE(store.FilterForView(kToday, out));
  EXPECT_EQ(out, both);
  EXPECT_TRUE(store.FilterForView(kToday | kMonth, out));
  EXPECT_EQ(out, both);
  out = Filter(0x77, {});
  EXPECT_FALSE(store.FilterForView(kTasks, out));
  EXPECT_EQ(out, Filter(0x77, {}));
  // Both entries hold the Today bit and neither holds Tasks; holding some of the bits is not
  // enough.
  EXPECT_FALSE(store.FilterForView(kTasks | kToday, out));

  EXPECT_TRUE(store.FilterForViewOrDefault(kTasks, out));
  EXPECT_EQ(out, CategoryFilter::Default());
  EXPECT_TRUE(store.FilterForViewOrDefault(kMonth, out));
  EXPECT_EQ(out, both);
}

TEST_F(FilterStoreTest, FillListSelectsTheLastEntryOfTheView) {
  constexpr int kList = 30;
  const auto form = platform::ParseDialogTemplate(
      u"DIALOG 160 196 \"Filters\" FONT 8 \"Tahoma\"\nLISTVIEW 30 0 0 160 100\n");
  ASSERT_TRUE(form);
  FilterStore store;
  // Entries a and c (rows 0 and 2) serve Today, so choosing the first match instead of the last
  // would give 0.
  store.Add({u"a", Filter(kToday | 1, {1})});
  store.Add({u"b", Filter(kMonth | 1, {2})});
  store.Add({u"c", Filter(kToday | kMonth | 1, {3})});
  store.Add({u"d", Filter(kMonth | 1, {4})});
  constexpr std::uint32_t kChosen = platform::LVIS_SELECTED | platform::LVIS_FOCUSED;

  platform::RecordingHost host(*form);
  EXPECT_EQ(store.FillList(host, kList, kToday), 2);
  ASSERT_EQ(host.RowCount(kList), 4);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(host.RowText(kList, row), store.entries()[row].name);
    EXPECT_EQ(host.RowParam(kList, row), row);
    // Row 0 matches the view as well but must stay unselected.
    EXPECT_EQ(host.RowState(kList, row, kChosen), row == 2 ? kChosen : 0u) << row;
  }
  EXPECT_EQ(host.ensuredVisible(kList), 2);

  // No entry of the view: the selection goes to every row.
  platform::RecordingHost none(*form);
  EXPECT_EQ(store.FillList(none, kList, kTasks), -1);
  ASSERT_EQ(none.RowCount(kList), 4);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(none.RowState(kList, row, kChosen), kChosen);
}

TEST_F(FilterStoreTest, MigrateGivesAViewlessListTheViewAndItsDefaultName) {
  FilterStore store;
  // The word has the categories bit and no view bit, the one combination Migrate acts on: 0x1 |
  // 0x10000 = 0x10001.
  CategoryFilter stored = Filter(0x1, {3, 9});
  store.Migrate(kToday, stored);
  EXPECT_EQ(stored, Filter(0x10001, {3, 9}));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Today Filter.qvf"});
  EXPECT_EQ(store.ReadOne(u"Today Filter"), Filter(0x10001, {3, 9}));

  // A filter that names a view already, or no categories, is left alone.
  for (std::uint32_t word : {0x200001u, 0x4u, 0x1000u}) {
    CategoryFilter other = Filter(word, {3});
    store.Migrate(kMonth, other);
    EXPECT_EQ(other, Filter(word, {3}));
  }
  // A migration in the loop would have added "Month Filter.qvf".
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Today Filter.qvf"});
}

TEST_F(FilterStoreTest, LoadSettingsHandsAViewlessFilterToTheStore) {
  platform::HKey suite;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, settings::kSuiteKey, &suite),
            platform::ERROR_SUCCESS);
  // Only this record lacks its view's bit; the Month one carries it and must not reach the store.
  const CategoryFilter today = Filter(0x1, {3, 9});
  const CategoryFilter month = Filter(kMonth | 1, {4});
  ASSERT_EQ(platform::RegSetValueEx(suite, u"CatFilter.Today", platform::REG_BINARY,
                                    today.bytes.data(), 132),
            platform::ERROR_SUCCESS);
  ASSERT_EQ(platform::RegSetValueEx(suite, u"CatFilter.Month", platform::REG_BINARY,
                                    month.bytes.data(), 132),
            platform::ERROR_SUCCESS);

  FilterStore store;
  // Keeps a reference to the store, so the store is declared first and destroyed last.
  FilterStoreHandOver handOver(store);
  settings::Settings loaded;
  settings::LoadSettings(loaded, &handOver);

  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Today Filter.qvf"});
  // The word is 0x10001, stored as 01 00 01 00. Byte 2 is the Today bit, which was not in the
  // registry value; HandOver writes the filter unchanged, so LoadSettings must have set it.
  Bytes expected(132, 0);
  expected[0] = 0x01;
  expected[2] = 0x01;
  expected[4] = 0x08;  // category 3
  expected[5] = 0x02;  // category 9
  EXPECT_EQ(FileBytes("Today Filter.qvf"), expected);
}

}  // namespace
}  // namespace qv::find
