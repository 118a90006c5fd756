/*
 * Pins down how a search decides that a record matches, first with the text, property and category
 * tests on plain values, then with whole records written to a fresh store. The record tests create
 * a database, take a WorkerContext that points at the fixture's category handle and cancel flag,
 * and then match. MatchCurrentRecord takes the record at the handle's position, so earlier reads
 * affect it, while RecheckRecord is given the record's oid. Where case is ignored, the search text
 * has to be lowered before it is handed over.
 */
#include "find/matching/match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/ink/ink.h"
#include "find/matching/test_records.h"

namespace qv::find {
namespace {

using namespace qv::platform;

// The search may start inside a word and run across a blank: "a s" is found at index 3 of "anna
// smith". The last row differs on purpose from ContainsUnits, which finds an empty search in every
// text, even an empty one.
TEST(TextTest, FoldingSubstringAndEmptyValues) {
  struct Case {
    std::u16string value;
    std::u16string typed;
    int searchCase;
    bool match;
  };
  const Case cases[] = {
      {u"Smithers, Ann", u"SMITH", kCaseInsensitive, true},
      {u"Smithers, Ann", u"SMITH", kCaseSensitive, false},
      {u"Smithers, Ann", u"Smith", kCaseSensitive, true},
      {u"Anna Smith", u"a s", kCaseInsensitive, true},  // a blank is an ordinary character
      {u"M\u00DCLLER", u"m\u00FCl", kCaseInsensitive, true},
      {u"Acme", u"acme corp", kCaseInsensitive, false},
      {u"", u"a", kCaseInsensitive, false},
      {u"", u"", kCaseInsensitive, false},  // an empty value never matches
  };
  for (const auto& c : cases) {
    // The worker folds the text before it searches, when the search ignores case.
    const std::u16string search =
        c.searchCase == kCaseInsensitive ? FoldSearchText(c.typed) : c.typed;
    // The message narrows each UTF-16 unit to one char, so U+00DC prints as the single byte 0xDC.
    // It only labels the failing case; the test itself gets the full units.
    EXPECT_EQ(TextTest(c.value, search, c.searchCase), c.match)
        << std::string(c.value.begin(), c.value.end()) << " / "
        << std::string(c.typed.begin(), c.typed.end());
  }
}

// Both halves of an identifier count. 0x0037001F is searched but 0x00370041 is not, so the upper
// half is not enough; 0x403F001F is refused although it ends in 001F like the accepted ones.
TEST(TextPropertyTest, OnlyTheListedTextsAreSearched) {
  const struct {
    PropId id;
    bool searched;
  } cases[] = {
      {0x0037001F, true},  {0x4013001F, true},  {0x40A3001F, true},  {0x4040001F, true},
      {0x404E001F, true},  {0x403F001F, false}, {0x404F001F, false}, {0x00370041, false},
      {0x4013001E, false}, {0x4001001F, false}, {0xFFFF001F, false}, {0x0000001F, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsTextProperty(c.id), c.searched) << std::hex << c.id;
}

TEST(CategoryTestTest, JoinsNamesOfSetBits) {
  CategoryTable table;
  table.Set(0, u"Business");
  table.Set(1, u"Personal");
  table.Set(9, u"Holiday");
  table.Set(2000, u"Out of range");  // never a bit of a bitmap
  const std::uint8_t both[] = {0x03, 0, 0, 0};
  // Bit n is bit n % 8 of byte n / 8, so category 9 is bit 1 of the second byte, 0x02. The bitmaps
  // here are one, two and four bytes long, so no fixed length may be assumed.
  const std::uint8_t ninth[] = {0x00, 0x02};
  const std::uint8_t none[] = {0, 0, 0, 0};
  const std::uint8_t withGap[] = {0x05};  // bits 0 and 2; category 2 has no name
  // The search runs over the seam of "business,personal", which shows that the names are joined in
  // bit order by a bare comma. The same search with a blank after the comma therefore fails below.
  EXPECT_TRUE(CategoryTest(table, both, u"s,p", kCaseInsensitive));
  EXPECT_TRUE(CategoryTest(table, both, u"business,personal", kCaseInsensitive));
  EXPECT_FALSE(CategoryTest(table, both, u"s, p", kCaseInsensitive));
  EXPECT_TRUE(CategoryTest(table, ninth, u"holi", kCaseInsensitive));
  EXPECT_FALSE(CategoryTest(table, none, u"", kCaseInsensitive)) << "no set bit, no match";
  // The set bit without a name still adds its comma, so the joined text is "business," and not
  // "business".
  EXPECT_TRUE(CategoryTest(table, withGap, u"business,", kCaseInsensitive));
}

TEST(CategoryTestTest, JoinedTextStaysBelowTheLimit) {
  CategoryTable table;
  table.Set(0, std::u16string(600, u'a'));
  table.Set(1, std::u16string(500, u'b'));
  table.Set(2, u"c");
  const std::uint8_t bits[] = {0x07};
  // 600 + "," + 500 would reach 1101 characters: neither the comma before the second
  // name nor the name itself fits; the third name does, with its comma.
  EXPECT_FALSE(CategoryTest(table, bits, u"b", kCaseInsensitive));
  // A name that is left out does not end the join. After bit 1 the text still has 600 units, and
  // 600 + 1 + 1 = 602 leaves room for ",c", which lands directly behind the last a.
  EXPECT_TRUE(CategoryTest(table, bits, u"a,c", kCaseInsensitive));
}

// The two rows with 1022 belong together: a missing "a,b" alone could mean that the name was
// dropped, and finding "ab" shows that only the comma was.
TEST(CategoryTestTest, CommaAndNameEachNeedRoomBelow1024) {
  struct Case {
    std::size_t firstLength;
    const char16_t* search;
    bool found;
  };
  // The first name of `firstLength` units, then "b": the comma needs the text, the name
  // and itself to stay below 1024 units, the name only the text and itself.
  const Case cases[] = {
      {1021, u"a,b", true},   // 1021 + 1 + 1 = 1023: both fit
      {1022, u"a,b", false},  // the comma would make 1024
      {1022, u"ab", true},    // ... the name alone still fits, with no comma
      {1023, u"b", false},    // the name would make 1024 too
  };
  for (const Case& c : cases) {
    CategoryTable table;
    table.Set(0, std::u16string(c.firstLength, u'a'));
    table.Set(1, u"b");
    const std::uint8_t bits[] = {0x03};
    EXPECT_EQ(CategoryTest(table, bits, c.search, kCaseInsensitive), c.found)
        << "first name of " << c.firstLength << " units";
  }
}

// TEST_F names the suite after the class, so this empty subclass gives the tests their own suite.
// Each test gets a new fixture object, hence a cancel flag that starts at 0.
class MatchTest : public RecordTest {};

TEST_F(MatchTest, SearchTypeAndCaseDecideWhatIsSearched) {
  // This also opens categories_, the handle that each context points to, so it has to come before
  // LoadCategoryTable.
  Oid categories = MakeCategories({{0, u"Business"}, {1, u"Personal"}});
  (void)categories;
  DbHandle contacts = MakeDatabase(pim::kContactsDbName);
  // Each searchable place holds words of its own: the texts "smith", "ann" and "0100", the
  // category bit 0 "business", the ink note "holiday". A hit therefore tells which place was
  // searched.
  Add(contacts, {Str(pim::kPropContactDisplayName, u"Smithers, Ann"),
                 Str(pim::kPropBusinessTelephone, u"+1 555 0100"),
                 MakeProp(pim::kPropCategories, Blob{0x01, 0, 0, 0}),
                 MakeProp(pim::kPropNotes, MakeInkNote(u"Plans for the holiday"))});
  struct Case {
    int searchType;
    int searchCase;
    std::u16string typed;
    std::uint32_t where;  // 0: no match
  };
  const Case cases[] = {
      {kSearchTextCategories, kCaseInsensitive, u"SMITH", MATCH_TEXT},
      {kSearchTextCategories, kCaseSensitive, u"SMITH", 0},
      {kSearchTextCategories, kCaseSensitive, u"Smith", MATCH_TEXT},
      {kSearchTextCategories, kCaseInsensitive, u"0100", MATCH_TEXT},
      {kSearchTextCategories, kCaseInsensitive, u"busi", MATCH_CATEGORY},
      {kSearchTextCategories, kCaseInsensitive, u"holiday", 0},
      {kSearchNotesOnly, kCaseInsensitive, u"smith", 0},
      {kSearchNotesOnly, kCaseInsensitive, u"busi", 0},
      {kSearchNotesOnly, kCaseInsensitive, u"HOLIDAY", MATCH_NOTES},
      {kSearchTextCategoriesNotes, kCaseInsensitive, u"holiday", MATCH_NOTES},
      {kSearchTextCategoriesNotes, kCaseInsensitive, u"ann", MATCH_TEXT},
  };
  for (const auto& c : cases) {
    WorkerContext ctx = Context(2, c.searchType, c.searchCase);
    ASSERT_TRUE(LoadCategoryTable(ctx));
    // The handle moves on with each read and there is just one record, so without going back to it
    // the second case would have nothing to match.
    SeekDatabase(contacts, SeekType::Beginning, 0);
    MatchResult result;
    const bool matched = MatchCurrentRecord(ctx, contacts, Search(ctx, c.typed), &result);
    EXPECT_EQ(matched, c.where != 0) << "type " << c.searchType << " case " << c.searchCase;
    // The place is checked for failed matches too, where it has to be 0; a new result for each
    // case keeps an earlier hit from showing through.
    EXPECT_EQ(result.where, c.where) << "type " << c.searchType << " case " << c.searchCase;
  }
}

TEST_F(MatchTest, NotesThatAreEmptyOrNotInkNeverMatch) {
  DbHandle tasks = MakeDatabase(pim::kTasksDbName);
  const Oid empty = Add(tasks, {Str(pim::kPropSubject, u"A"), MakeProp(pim::kPropNotes, Blob{})});
  // The bytes spell the search text itself, so matching the raw blob instead of decoded ink would
  // show up as a false hit.
  const Oid garbage =
      Add(tasks, {Str(pim::kPropSubject, u"B"), MakeProp(pim::kPropNotes, Blob{'x', 'y', 'z'})});
  const Oid good =
      Add(tasks, {Str(pim::kPropSubject, u"C"), MakeProp(pim::kPropNotes, MakeInkNote(u"xyz"))});
  WorkerContext ctx = Context(3, kSearchNotesOnly, kCaseInsensitive);
  for (Oid oid : {empty, garbage, good}) {
    MatchResult result;
    EXPECT_EQ(RecheckRecord(ctx, tasks, tasks.database(), oid, u"xyz", &result), oid == good);
  }
}

TEST_F(MatchTest, DamagedRecordNeverMatchesAndTheScanGoesOn) {
  const std::u16string search = u"smith";
  std::vector<Oid> oids;
  {
    // The inner block ends the life of this handle before the store file is changed directly
    // below; the database is then opened anew by name.
    DbHandle contacts = MakeDatabase(pim::kContactsDbName);
    for (const char16_t* name : {u"Smith, Al", u"Smithers, Bo", u"Smithson, Cy"}) {
      // The name matches first; the damage lies in the property after it.
      oids.push_back(Add(contacts, {Str(pim::kPropContactDisplayName, name),
                                    Str(pim::kPropBusinessTelephone, u"555 0100")}));
    }
  }
  // Cuts the last byte off the stored properties of the middle record, leaving an intact record on
  // either side of it.
  ASSERT_TRUE(device().ExecOnStoreFile(
      "UPDATE records SET props=substr(props, 1, length(props)-1) WHERE oid=" +
      std::to_string(ToUint(oids[1]))))
      << device().error();
  Oid db = kNoOid;
  DbHandle contacts = OpenDatabase(&db, pim::kContactsDbName, 0, CEDB_AUTOINCREMENT);
  WorkerContext ctx = Context(2, kSearchTextCategories, kCaseInsensitive);
  std::vector<bool> matched;
  for (int i = 0; i < 3; ++i) {
    MatchResult result;
    // No seek between the calls: the third result is true only if reading the damaged record also
    // moves the handle on.
    matched.push_back(MatchCurrentRecord(ctx, contacts, search, &result));
  }
  EXPECT_EQ(matched, (std::vector<bool>{true, false, true}));
  MatchResult result;
  // The scan has left the handle behind the last record, which does not matter here because the
  // oid selects the record.
  EXPECT_FALSE(RecheckRecord(ctx, contacts, db, oids[1], search, &result));
  EXPECT_TRUE(RecheckRecord(ctx, contacts, db, oids[2], search, &result));
}

TEST_F(MatchTest, AlarmNoteWorkerAlwaysSearchesNotes) {
  DbHandle notes = MakeAlarmNotes();
  const Oid note = Add(notes, {MakeProp(pim::kPropAlarmNoteNumber, std::int32_t{1}),
                               MakeProp(pim::kPropAlarmNoteData, MakeInkNote(u"Call the bank"))});
  MatchResult result;
  // The options ask for texts and categories only, so the hit in the notes comes from worker index
  // 0; index 3 with the same options has to miss.
  WorkerContext alarm = Context(0, kSearchTextCategories, kCaseInsensitive);
  EXPECT_TRUE(RecheckRecord(alarm, notes, notes.database(), note, u"bank", &result));
  EXPECT_EQ(result.where, MATCH_NOTES);
  // Another worker reads the same property as notes only when notes are searched.
  WorkerContext tasks = Context(3, kSearchTextCategories, kCaseInsensitive);
  EXPECT_FALSE(RecheckRecord(tasks, notes, notes.database(), note, u"bank", &result));
}

TEST_F(MatchTest, RecheckOfAVanishedRecordDoesNotMatch) {
  DbHandle contacts = MakeDatabase(pim::kContactsDbName);
  const Oid oid = Add(contacts, {Str(pim::kPropContactDisplayName, u"Smith")});
  WorkerContext ctx = Context(2, kSearchTextCategories, kCaseInsensitive);
  MatchResult result;
  // Proves that record and search match while the record exists, so the later failure can only
  // come from the deletion.
  ASSERT_TRUE(RecheckRecord(ctx, contacts, contacts.database(), oid, u"smith", &result));
  EXPECT_EQ(result.oid, oid);
  ASSERT_TRUE(DeleteRecord(contacts, oid));
  EXPECT_FALSE(RecheckRecord(ctx, contacts, contacts.database(), oid, u"smith", &result));
}

TEST_F(MatchTest, CancelledSearchMatchesNothing) {
  DbHandle contacts = MakeDatabase(pim::kContactsDbName);
  const Oid oid = Add(contacts, {Str(pim::kPropContactDisplayName, u"Smith")});
  WorkerContext ctx = Context(2, kSearchTextCategories, kCaseInsensitive);
  // The context holds the flag's address, not its value, so setting it after the context was built
  // still takes effect. The same record and search match in the test above while the flag is 0.
  cancel_ = 1;
  MatchResult result;
  EXPECT_FALSE(RecheckRecord(ctx, contacts, contacts.database(), oid, u"smith", &result));
}

TEST_F(MatchTest, CategoryTableKeepsValidIdentifiersOnly) {
  // Identifiers 0 and 1023 are the ends of the valid range. The entry with -1 is written without
  // an identifier property at all.
  MakeCategories({{0, u"Business"}, {1023, u"Last"}, {1024, u"Too far"}, {-1, u"No id"}, {5, u""}});
  WorkerContext ctx = Context(2, kSearchTextCategories, kCaseInsensitive);
  ASSERT_TRUE(LoadCategoryTable(ctx));
  EXPECT_EQ(ctx.categories.Name(0), u"Business");
  EXPECT_EQ(ctx.categories.Name(1023), u"Last");
  EXPECT_EQ(ctx.categories.Name(5), u"");
  // An empty categories database keeps the table as it was.
  for (Oid db : ListDatabases())
    DeleteDatabase(db);
  // Assigns a new handle to categories_. The context points at that member, so it reads the new,
  // empty database without being rebuilt.
  MakeCategories({});
  EXPECT_FALSE(LoadCategoryTable(ctx));
  EXPECT_EQ(ctx.categories.Name(0), u"Business");
}

}  // namespace
}  // namespace qv::find
