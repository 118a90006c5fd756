/*
 * Exercises the object store on a temporary device, from plain writes and seeks to a second
 * process, a damaged store file and failing disk writes. The fixtures make a database and write
 * records that carry a small number. A test then reads through a handle and compares those
 * numbers, so an expected order is just a list of creation indexes. Identifiers gathered while
 * writing are shared between helpers and tests for seeks, deletes and rewrites. Where a test forks
 * or replaces the store file, the SQLite connections are released first, so that later calls open
 * the store afresh.
 */
#include "common/platform/object_store/object_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/device/sqlite_db.h"
#include "common/platform/errors.h"
#include "testing/fault_vfs.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The low 16 bits of an identifier name the value type and the high 16 bits tell properties of the
// same type apart: 0x00020003 is property 2 of type 3 (I4). A constant whose low half does not fit
// the value given to it makes the write fail, as MismatchedValueTypeWritesNothing shows.
constexpr PropId kName = 0x4013001F;
constexpr PropId kPhone = 0x3A08001F;
constexpr PropId kNumber = 0x00020003;  // I4
constexpr PropId kHandle = 0x00030013;  // UI4
constexpr PropId kWhen = 0x00040040;    // FILETIME
constexpr PropId kBytes = 0x00050041;   // BLOB
constexpr PropId kRatio = 0x00060005;   // R8
constexpr PropId kSmall = 0x00070002;   // I2
constexpr PropId kFlag = 0x0008000B;    // BOOL
constexpr PropId kUSmall = 0x00090012;  // UI2

// Text is taken by value and moved on, so a literal at the call builds one string, which then ends
// up in the property.
PropVal Str(PropId id, std::u16string text) {
  return MakeProp(id, std::move(text));
}
PropVal I4(PropId id, std::int32_t v) {
  return MakeProp(id, v);
}

// Base of the fixtures here. MakeNames writes through an unsorted handle and numbers the records
// from 0 in kNumber; ReadOrder and NumberAt give those numbers back.
class ObjectStoreTest : public qv::testing::DeviceTest {
 protected:
  // Makes a database and fills it with one record per value of `names` (a missing name
  // when the text is "-").
  Oid MakeNames(std::u16string_view dbName, const std::vector<std::u16string>& names,
                std::vector<SortOrderSpec> sorts = {}) {
    // The type 7 has no effect on ordering; ObjectInformation reads it back to check that it is
    // stored.
    Oid db = CreateDatabase(dbName, 7, sorts);
    EXPECT_NE(db, kNoOid) << LastErrorText();
    // OpenDatabase takes the identifier by pointer and opens by it when the name is empty, so a
    // copy is passed and `db` stays as created for the return.
    Oid oid = db;
    DbHandle h = OpenDatabase(&oid, {}, 0, 0);
    // The helper returns a value, and ASSERT macros need a void function, so failures are recorded
    // with EXPECT and the run goes on.
    EXPECT_TRUE(h);
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::vector<PropVal> props{I4(kNumber, static_cast<std::int32_t>(i))};
      // Leaving the property off is different from writing an empty string: the record then has no
      // sort value and falls under the rule for missing ones.
      if (names[i] != u"-") props.push_back(Str(kName, names[i]));
      Oid rec = WriteRecordProps(h, kNoOid, props);
      EXPECT_NE(rec, kNoOid) << LastErrorText();
      created_.push_back(rec);
    }
    return db;
  }

  // The record numbers (property kNumber) in the order a handle reads them.
  std::vector<int> ReadOrder(Oid db, PropId sortProp) {
    std::vector<int> order;
    DbHandle h = OpenDatabase(&db, {}, sortProp, CEDB_AUTOINCREMENT);
    EXPECT_TRUE(h) << LastErrorText();
    std::vector<PropVal> props;
    const PropId want[] = {kNumber};
    // The loop stops on kNoOid, which stands for the end as well as for a failed read. A failure
    // midway therefore shows up as a list that is too short. The auto-advance flag is what moves
    // the handle; without it the first record would be read forever.
    while (ReadRecordProps(h, want, props) != kNoOid) {
      // std::get throws when the property was not found, so records read through this helper must
      // carry kNumber.
      order.push_back(std::get<std::int32_t>(props[0].val));
    }
    return order;
  }

  // The number of the record a handle stands on, or -1.
  int NumberAt(DbHandle& h) {
    std::vector<PropVal> props;
    const PropId want[] = {kNumber};
    if (ReadRecordProps(h, want, props) == kNoOid) return -1;
    return std::get<std::int32_t>(props[0].val);
  }

  // Grows across calls of MakeNames and is not reset between databases: after a first database of
  // three records, the second record of the next one is created_[4].
  std::vector<Oid> created_;
};

// Checks more than uniqueness: identifiers must grow strictly in the order a, r1, r2, b, r3. The
// newest record and then its whole database are deleted before b is made, so a store that took
// "highest identifier in use plus one" would hand out an old number again and fail the comparison.
TEST_F(ObjectStoreTest, IdentifiersAreUniqueAcrossTheStoreAndNeverReused) {
  Oid a = CreateDatabase(u"A", 1, {});
  Oid aOid = a;
  DbHandle h = OpenDatabase(&aOid, {}, 0, 0);
  Oid r1 = WriteRecordProps(h, kNoOid, std::vector{I4(kNumber, 1)});
  Oid r2 = WriteRecordProps(h, kNoOid, std::vector{I4(kNumber, 2)});
  ASSERT_TRUE(DeleteRecord(h, r2));
  h.Close();
  ASSERT_TRUE(DeleteDatabase(a));
  Oid b = CreateDatabase(u"A", 1, {});
  Oid bOid = b;
  DbHandle hb = OpenDatabase(&bOid, {}, 0, 0);
  Oid r3 = WriteRecordProps(hb, kNoOid, std::vector{I4(kNumber, 3)});
  std::vector<Oid> all{a, r1, r2, b, r3};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_NE(all[i], kNoOid);
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_LT(ToUint(all[j]), ToUint(all[i]));
  }
}

TEST_F(ObjectStoreTest, WriteReplacesAndAppendsKeepingStoredOrder) {
  Oid db = CreateDatabase(u"Contacts Database", 0, {});
  DbHandle h = OpenDatabase(&db, {}, 0, 0);
  Oid rec = WriteRecordProps(
      h, kNoOid,
      std::vector{Str(kName, u"Smith, John"), Str(kPhone, u"+1 555 0100"), I4(kNumber, 5),
                  MakeProp(kBytes, Blob{8, 0, 9}), MakeProp(kWhen, FileTime{126000000000000000}),
                  MakeProp(kRatio, -2.5), MakeProp(kSmall, std::int16_t{-7}), MakeProp(kFlag, true),
                  MakeProp(kUSmall, std::uint16_t{65535}),
                  MakeProp(kHandle, std::uint32_t{0xFFFFFFF0})});
  ASSERT_NE(rec, kNoOid);
  // Replace the phone, delete the number, append a new property.
  PropVal drop{kNumber, CEDB_PROPDELETE, {}};
  ASSERT_EQ(WriteRecordProps(
                h, rec, std::vector{Str(kPhone, u"+1 555 0199"), drop, Str(0x3A16001F, u"Acme")}),
            rec);
  // The handle was opened on an empty database and writing a new record does not move it, so it
  // has to be put on the record before the read.
  ASSERT_EQ(SeekDatabase(h, SeekType::Ceoid, rec), rec);
  std::vector<PropVal> props;
  ASSERT_EQ(ReadRecordProps(h, {}, props), rec);
  std::vector<PropId> ids;
  for (const auto& p : props)
    ids.push_back(p.propid);
  // The phone keeps index 1 although its value changed, the removed number closes its gap (kBytes
  // moves from index 3 to 2), and the new property goes to the end. The indexes used below rely on
  // this order.
  EXPECT_THAT(ids, ElementsAre(kName, kPhone, kBytes, kWhen, kRatio, kSmall, kFlag, kUSmall,
                               kHandle, 0x3A16001Fu));
  EXPECT_EQ(*props[1].AsString(), u"+1 555 0199");
  EXPECT_EQ(*props[2].AsBlob(), (Blob{8, 0, 9}));
  EXPECT_EQ(std::get<FileTime>(props[3].val).value, 126000000000000000u);
  EXPECT_EQ(std::get<double>(props[4].val), -2.5);
  EXPECT_EQ(std::get<std::int16_t>(props[5].val), -7);
  EXPECT_EQ(std::get<bool>(props[6].val), true);
  EXPECT_EQ(std::get<std::uint16_t>(props[7].val), 65535);
  EXPECT_EQ(std::get<std::uint32_t>(props[8].val), 0xFFFFFFF0u);
}

TEST_F(ObjectStoreTest, ChosenPropertiesFlagWhatIsMissing) {
  Oid db = MakeNames(u"Names", {u"Ann"});
  DbHandle h = OpenDatabase(&db, {}, 0, 0);
  std::vector<PropVal> props(5);  // reused elements must be reset, not kept
  props[1] = Str(kPhone, u"stale");
  const PropId want[] = {kName, kPhone, kNumber};
  ASSERT_NE(ReadRecordProps(h, want, props), kNoOid);
  // The vector came in with five elements and must shrink to the three asked for, in the order
  // asked.
  ASSERT_EQ(props.size(), 3u);
  EXPECT_TRUE(props[0].found());
  EXPECT_EQ(props[1].propid, kPhone);
  EXPECT_EQ(props[1].flags & CEDB_PROPNOTFOUND, CEDB_PROPNOTFOUND);
  // The identifier is filled in even for a missing property, while the stale text is gone and
  // typed access gives null.
  EXPECT_EQ(props[1].AsString(), nullptr);
  EXPECT_EQ(std::get<std::int32_t>(props[2].val), 0);
}

// Covers both write paths, a new record and an update. The record count and the old number read at
// the end show that the refused writes left no trace, not even a partial one.
TEST_F(ObjectStoreTest, MismatchedValueTypeWritesNothing) {
  Oid db = MakeNames(u"Names", {u"Ann"});
  DbHandle h = OpenDatabase(&db, {}, 0, 0);
  EXPECT_EQ(WriteRecordProps(h, kNoOid, std::vector{MakeProp(kName, std::int32_t{3})}), kNoOid);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WriteRecordProps(h, created_[0], std::vector{MakeProp(kNumber, std::u16string(u"x"))}),
            kNoOid);
  ObjectInfo info;
  ASSERT_TRUE(OidGetInfo(db, &info));
  EXPECT_EQ(info.database.numRecords, 1u);
  EXPECT_EQ(NumberAt(h), 0);
}

TEST_F(ObjectStoreTest, AutoAdvanceStreamsEveryRecordInCreationOrder) {
  // More records than one read-ahead batch, so the stream crosses several refills.
  std::vector<std::u16string> names(1500, u"n");
  Oid db = MakeNames(u"Many", names);
  std::vector<int> expected(1500);
  for (int i = 0; i < 1500; ++i)
    expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(ReadOrder(db, 0), expected);
}

// One row of the ordering table. The position of a name in `names` is also its record number, so
// `order` lists indexes into `names`.
struct SortCase {
  const char* what;
  std::vector<std::u16string> names;  // "-" for a record without the property
  std::uint32_t flags;
  std::vector<int> order;  // record numbers in the expected order
};

class SortOrderTest : public ObjectStoreTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortOrderTest, OrdersRecordsBySortProperty) {
  const auto& c = GetParam();
  Oid db = MakeNames(u"Sorted", c.names, {{kName, c.flags}});
  EXPECT_EQ(ReadOrder(db, kName), c.order) << c.what;
}

// Case-sensitive order compares code units, so "Alpha" (A is 0x41) comes before "alpha" (a is
// 0x61), and both before "beta". In the descending row, "b" (2) leads, "abc" (1) comes before its
// prefix "ab" (0), and "AB" (3) ties with "ab" but stays after it because it was created later.
// The record without a name (4) stays last: descending reverses the values, not the place of
// missing ones.
INSTANTIATE_TEST_SUITE_P(
    Rules, SortOrderTest,
    ::testing::Values(
        SortCase{"case-insensitive, equal keys keep creation order",
                 {u"beta", u"Alpha", u"ALPHA", u"alpha", u"Beta"},
                 0,
                 {1, 2, 3, 0, 4}},
        SortCase{
            "case-sensitive", {u"beta", u"Alpha", u"alpha"}, CEDB_SORT_CASESENSITIVE, {1, 2, 0}},
        SortCase{"missing values last", {u"-", u"b", u"-", u"a"}, 0, {3, 1, 0, 2}},
        SortCase{"missing values first", {u"b", u"-", u"a"}, CEDB_SORT_UNKNOWNFIRST, {1, 2, 0}},
        SortCase{"descending, prefix after longer, ties in creation order",
                 {u"ab", u"abc", u"b", u"AB", u"-"},
                 CEDB_SORT_DESCENDING,
                 {2, 1, 0, 3, 4}},
        SortCase{"descending with unknown first",
                 {u"a", u"-", u"b"},
                 CEDB_SORT_DESCENDING | CEDB_SORT_UNKNOWNFIRST,
                 {1, 2, 0}}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST_F(ObjectStoreTest, NumericSortOrdersFollowTheValue) {
  Oid db = CreateDatabase(u"Numbers", 1,
                          std::vector<SortOrderSpec>{{kNumber, 0}, {kRatio, 0}, {kWhen, 0}});
  DbHandle h = OpenDatabase(&db, {}, 0, 0);
  // The extremes are chosen against shortcuts: 2000000000 minus -2000000000 does not fit in 32
  // bits, so comparing by subtraction would go wrong, and comparing raw bytes would put negative
  // numbers after positive ones. Sorted, the values are -2000000000, -3, 0, 5, 2000000000, which
  // is records 4, 1, 2, 0, 3.
  const std::int32_t ints[] = {5, -3, 0, 2000000000, -2000000000};
  const double ratios[] = {1.5, -0.25, 0.0, 1e300, -1e300};
  const std::uint64_t times[] = {50, 7, 0xFFFFFFFFFFFFull, 1, 900};
  for (int i = 0; i < 5; ++i) {
    WriteRecordProps(h, kNoOid,
                     std::vector{I4(kNumber, ints[i]), MakeProp(kRatio, ratios[i]),
                                 MakeProp(kWhen, FileTime{times[i]}), I4(0x000A0003, i)});
  }
  // The same five records are read through three sort orders of one database, chosen at opening.
  // The creation index is kept in a property of its own, since kNumber is one of the values being
  // sorted.
  auto order = [&](PropId sort) {
    std::vector<int> out;
    DbHandle s = OpenDatabase(&db, {}, sort, CEDB_AUTOINCREMENT);
    std::vector<PropVal> props;
    const PropId want[] = {0x000A0003};
    while (ReadRecordProps(s, want, props) != kNoOid)
      out.push_back(std::get<std::int32_t>(props[0].val));
    return out;
  };
  EXPECT_THAT(order(kNumber), ElementsAre(4, 1, 2, 0, 3));
  EXPECT_THAT(order(kRatio), ElementsAre(4, 1, 2, 0, 3));
  EXPECT_THAT(order(kWhen), ElementsAre(3, 1, 0, 4, 2));
}

// Records of the seek fixture, in sort order of kNumber: 10, 20, 20, 30, and one record
// without the value; the record numbers (creation order) are given by a second property.
class SeekTest : public ObjectStoreTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the lines after it already create a database.
    ObjectStoreTest::SetUp();
    db_ = CreateDatabase(u"Seek", 2, std::vector<SortOrderSpec>{{kNumber, 0}});
    DbHandle h = OpenDatabase(&db_, {}, 0, 0);
    const int values[] = {30, 20, -1, 10, 20};  // -1: no value
    for (int i = 0; i < 5; ++i) {
      std::vector<PropVal> props{I4(kTag, i)};
      // The record with tag 2 gets no kNumber at all, which gives the seeks a record that sorts
      // after the others.
      if (values[i] >= 0) props.push_back(I4(kNumber, values[i]));
      oids_.push_back(WriteRecordProps(h, kNoOid, props));
    }
    // In sort order: tag 3 (10), tag 1 (20), tag 4 (20), tag 0 (30), tag 2 (none).
  }

  DbHandle Open(std::uint32_t flags = 0) { return OpenDatabase(&db_, {}, kNumber, flags); }

  // Reads the tag instead of kNumber, because two records share the value 20 and one has none.
  // With the default flags of Open() the read does not move the handle, so a test can check a
  // position and go on from it.
  int TagAt(DbHandle& h) {
    std::vector<PropVal> props;
    const PropId want[] = {kTag};
    if (ReadRecordProps(h, want, props) == kNoOid) return -1;
    return std::get<std::int32_t>(props[0].val);
  }

  // Turns an identifier into its creation index. kNoOid is not in the list when the set-up writes
  // succeeded, so a seek that found nothing gives -1, the same mark TagAt uses.
  int TagOf(Oid oid) {
    for (std::size_t i = 0; i < oids_.size(); ++i) {
      if (oids_[i] == oid) return static_cast<int>(i);
    }
    return -1;
  }

  static constexpr PropId kTag = 0x000B0003;
  Oid db_ = kNoOid;
  std::vector<Oid> oids_;
};

TEST_F(SeekTest, EverySeekTypeLandsWhereItsRuleSays) {
  struct Step {
    const char* what;
    SeekType type;
    std::int64_t count;  // count, or a value for value seeks
    int tag;             // tag landed on, -1 for none
  };
  // Each step starts where the one before left the handle.
  const Step steps[] = {
      {"beginning + 0", SeekType::Beginning, 0, 3},
      {"beginning + 2", SeekType::Beginning, 2, 4},
      {"current + 1", SeekType::Current, 1, 0},
      {"current - 3", SeekType::Current, -3, 3},
      {"current + 0", SeekType::Current, 0, 3},
      {"current - 1 before the first", SeekType::Current, -1, -1},
      {"current - 1 from past the end", SeekType::Current, -1, 2},
      {"end", SeekType::End, 0, 2},
      {"end - 2", SeekType::End, 2, 4},
      {"beginning + 5 is past the end", SeekType::Beginning, 5, -1},
      {"first equal 20", SeekType::ValueFirstEqual, 20, 1},
      {"next equal 20", SeekType::ValueNextEqual, 20, 4},
      {"next equal 20 again: the next is 30", SeekType::ValueNextEqual, 20, -1},
      {"first equal 25: none", SeekType::ValueFirstEqual, 25, -1},
      {"smaller than 20", SeekType::ValueSmaller, 20, 3},
      {"smaller than 10: none", SeekType::ValueSmaller, 10, -1},
      {"greater than 20", SeekType::ValueGreater, 20, 0},
      {"greater than 30 is the record without a value", SeekType::ValueGreater, 30, 2},
      {"smaller than 31", SeekType::ValueSmaller, 31, 0},
  };
  DbHandle h = Open();
  for (const auto& step : steps) {
    Oid landed;
    // The overload of SeekDatabase is picked by the argument's type: value seeks need the count
    // wrapped as a property, the others take it as a plain 64-bit number.
    switch (step.type) {
      case SeekType::ValueFirstEqual:
      case SeekType::ValueNextEqual:
      case SeekType::ValueSmaller:
      case SeekType::ValueGreater:
        landed = SeekDatabase(h, step.type, I4(kNumber, static_cast<std::int32_t>(step.count)));
        break;
      default:
        landed = SeekDatabase(h, step.type, step.count);
    }
    EXPECT_EQ(TagOf(landed), step.tag) << step.what;
    if (step.tag >= 0) {
      // The returned identifier and the handle's real position are checked apart, since a seek
      // could report one record and stand on another.
      EXPECT_EQ(TagAt(h), step.tag) << step.what << " (read after the seek)";
    } else {
      EXPECT_EQ(TagAt(h), -1) << step.what << " (a failed seek leaves the handle past the end)";
    }
  }
}

TEST_F(SeekTest, SeekByIdentifierAndAcrossDatabases) {
  DbHandle h = Open();
  EXPECT_EQ(SeekDatabase(h, SeekType::Ceoid, oids_[4]), oids_[4]);
  // Steps count in the handle's sort order. By creation order tag 4 is the last record, and a step
  // forward from it would find nothing.
  EXPECT_EQ(SeekDatabase(h, SeekType::Current, 1), oids_[0]);  // 20 (tag 4) -> 30
  Oid other = MakeNames(u"Other", {u"x"});
  (void)other;
  EXPECT_EQ(SeekDatabase(h, SeekType::Ceoid, created_[0]), kNoOid)
      << "a record of another database is not found through this handle";
  EXPECT_EQ(SeekDatabase(h, SeekType::Ceoid, db_), kNoOid);
}

TEST_F(SeekTest, ValueSeeksCompareWithTheSortOrderRules) {
  Oid db = MakeNames(u"Names", {u"Smith", u"jones", u"SMITH"}, {{kName, 0}});
  DbHandle h = OpenDatabase(&db, {}, kName, 0);
  EXPECT_EQ(SeekDatabase(h, SeekType::ValueFirstEqual, Str(kName, u"smith")), created_[0]);
  EXPECT_EQ(SeekDatabase(h, SeekType::ValueNextEqual, Str(kName, u"smith")), created_[2]);
  Oid cs = MakeNames(u"Exact", {u"Smith", u"SMITH"}, {{kName, CEDB_SORT_CASESENSITIVE}});
  DbHandle e = OpenDatabase(&cs, {}, kName, 0);
  EXPECT_EQ(SeekDatabase(e, SeekType::ValueFirstEqual, Str(kName, u"smith")), kNoOid);
  // The first database put three identifiers into created_, so index 4 is the second record of
  // "Exact".
  EXPECT_EQ(SeekDatabase(e, SeekType::ValueFirstEqual, Str(kName, u"SMITH")), created_[4]);
  // Value seeks need a sort order and a value of its type.
  DbHandle unsorted = OpenDatabase(&db, {}, 0, 0);
  EXPECT_EQ(SeekDatabase(unsorted, SeekType::ValueFirstEqual, Str(kName, u"smith")), kNoOid);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // This handle does have a sort property, but it is kName; a value for another property cannot be
  // compared in that order.
  EXPECT_EQ(SeekDatabase(h, SeekType::ValueFirstEqual, I4(kNumber, 1)), kNoOid);
}

TEST_F(SeekTest, PositionAfterDeletingTheCurrentRecordIsTheNextOne) {
  DbHandle h = Open();
  ASSERT_EQ(SeekDatabase(h, SeekType::Ceoid, oids_[1]), oids_[1]);  // first 20
  ASSERT_TRUE(DeleteRecord(h, oids_[1]));
  EXPECT_EQ(TagAt(h), 4) << "stands on the record that followed";
  ASSERT_EQ(SeekDatabase(h, SeekType::Ceoid, oids_[4]), oids_[4]);
  DbHandle other = Open();
  ASSERT_TRUE(DeleteRecord(other, oids_[4]));  // deleted through another handle
  // A count of 0 reports where the handle stands without moving it. With both 20s deleted it has
  // slid on to 30 (tag 0), and one step back reaches 10 (tag 3).
  EXPECT_EQ(SeekDatabase(h, SeekType::Current, 0), oids_[0]);
  EXPECT_EQ(SeekDatabase(h, SeekType::Current, -1), oids_[3]);
}

TEST_F(SeekTest, RewritingTheCurrentRecordMovesTheHandleWithIt) {
  DbHandle h = Open();
  ASSERT_EQ(SeekDatabase(h, SeekType::Ceoid, oids_[3]), oids_[3]);  // 10, first
  // The order becomes 20, 20, 25, 30, none. A handle that stayed at the old place of the value 10
  // would find a 20 on the next step instead of 30.
  ASSERT_EQ(WriteRecordProps(h, oids_[3], std::vector{I4(kNumber, 25)}), oids_[3]);
  EXPECT_EQ(SeekDatabase(h, SeekType::Current, 1), oids_[0]) << "25 is followed by 30";
  // A new record, or a write to another record, leaves the handle where it is.
  ASSERT_NE(WriteRecordProps(h, kNoOid, std::vector{I4(kNumber, 1), I4(kTag, 9)}), kNoOid);
  ASSERT_EQ(WriteRecordProps(h, oids_[1], std::vector{I4(kNumber, 99)}), oids_[1]);
  EXPECT_EQ(TagAt(h), 0);
}

TEST_F(SeekTest, WriteThenStepForwardVisitsEveryRecordOnce) {
  // The pattern of keeping per-record counters: read, write the same record, step one.
  DbHandle h = Open();
  ASSERT_NE(SeekDatabase(h, SeekType::Beginning, 0), kNoOid);
  std::vector<int> seen;
  std::vector<PropVal> props;
  const PropId want[] = {kTag};
  ObjectInfo info;
  ASSERT_TRUE(OidGetInfo(db_, &info));
  for (std::uint32_t i = 0; i < info.database.numRecords; ++i) {
    Oid rec = ReadRecordProps(h, want, props);
    ASSERT_NE(rec, kNoOid);
    seen.push_back(std::get<std::int32_t>(props[0].val));
    // The counter is not the sort property, so the rewrite leaves the record in its place and one
    // step forward reaches the next. Rewriting kNumber here could carry the handle along and make
    // the loop skip or repeat records.
    ASSERT_EQ(WriteRecordProps(h, rec, std::vector{I4(0x000C0003, 1)}), rec);
    SeekDatabase(h, SeekType::Current, 1);
  }
  EXPECT_THAT(seen, ElementsAre(3, 1, 4, 0, 2));
}

TEST_F(ObjectStoreTest, StreamingReadSeesWritesOfThisProcess) {
  Oid db = MakeNames(u"Names", {u"a", u"b", u"c"});
  DbHandle reader = OpenDatabase(&db, {}, 0, CEDB_AUTOINCREMENT);
  EXPECT_EQ(NumberAt(reader), 0);  // fetches ahead
  DbHandle writer = OpenDatabase(&db, {}, 0, 0);
  // Record 1 is the one the reader stands on and has probably fetched already. After the delete it
  // must go on with 2, and the record appended meanwhile must turn up before the end.
  ASSERT_TRUE(DeleteRecord(writer, created_[1]));
  ASSERT_NE(WriteRecordProps(writer, kNoOid, std::vector{I4(kNumber, 7)}), kNoOid);
  EXPECT_EQ(NumberAt(reader), 2);
  EXPECT_EQ(NumberAt(reader), 7);
  EXPECT_EQ(NumberAt(reader), -1);
}

TEST_F(ObjectStoreTest, ObjectInformation) {
  std::vector<SortOrderSpec> sorts{{kName, CEDB_SORT_DESCENDING}, {kNumber, 0}};
  Oid db = MakeNames(u"Info", {u"a", u"b"}, sorts);
  ObjectInfo info;
  ASSERT_TRUE(OidGetInfo(db, &info));
  EXPECT_EQ(info.type, ObjType::Database);
  EXPECT_EQ(info.database.name, u"Info");
  EXPECT_EQ(info.database.type, 7u);
  EXPECT_EQ(info.database.numRecords, 2u);
  EXPECT_EQ(info.database.sortOrders, sorts);
  ASSERT_TRUE(OidGetInfo(created_[1], &info));
  EXPECT_EQ(info.type, ObjType::Record);
  EXPECT_EQ(info.parent, db);
  EXPECT_FALSE(OidGetInfo(static_cast<Oid>(ToUint(created_[1]) + 1000), &info));
  // `info` still held the record found just before, so a failed lookup has to reset the type
  // rather than leave the old answer.
  EXPECT_EQ(info.type, ObjType::Unknown);
  EXPECT_FALSE(OidGetInfo(kNoOid, &info));
}

TEST_F(ObjectStoreTest, DatabasesByNameAndTheirRules) {
  Oid db = CreateDatabase(u"\\Categories Database", 0, std::vector<SortOrderSpec>{{kName, 0}});
  ASSERT_NE(db, kNoOid);
  Oid byName = kNoOid;
  // Opening by name ignores case and writes the identifier back through the pointer; creation uses
  // the same comparison, so a name that differs in case alone counts as taken.
  DbHandle h = OpenDatabase(&byName, u"\\categories database", kName, 0);
  EXPECT_TRUE(h);
  EXPECT_EQ(byName, db);
  EXPECT_EQ(CreateDatabase(u"\\CATEGORIES DATABASE", 0, {}), kNoOid);
  EXPECT_EQ(GetLastError(), ERROR_DUP_NAME);

  struct Bad {
    const char* what;
    std::u16string name;
    std::vector<SortOrderSpec> sorts;
  };
  // Each row breaks one rule and keeps the others. The five sort orders name five different I4
  // properties, so their number (the limit is four) is the fault, not a repeat; flag 0x10 lies
  // outside the mask 0x7. The name of 31 characters below is the longest that passes.
  const Bad bad[] = {
      {"empty name", u"", {}},
      {"name of 32 characters", std::u16string(32, u'x'), {}},
      {"five sort orders",
       u"Five",
       {{1 << 16 | 3, 0}, {2 << 16 | 3, 0}, {3 << 16 | 3, 0}, {4 << 16 | 3, 0}, {5 << 16 | 3, 0}}},
      {"unknown value type", u"Odd", {{0x00010099, 0}}},
      {"unknown flag", u"Flags", {{kName, 0x10}}},
      {"same property twice", u"Twice", {{kName, 0}, {kName, CEDB_SORT_DESCENDING}}},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(CreateDatabase(b.name, 0, b.sorts), kNoOid) << b.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << b.what;
  }
  EXPECT_NE(CreateDatabase(std::u16string(31, u'x'), 0, {}), kNoOid);

  Oid none = kNoOid;
  EXPECT_FALSE(OpenDatabase(&none, u"Missing", 0, 0));
  // An empty name means opening by identifier, and `byName` still holds the one found above, so
  // the sort property is the reason for the failure.
  EXPECT_FALSE(OpenDatabase(&byName, {}, kNumber, 0)) << "not one of its sort orders";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// An open handle does not keep its database alive. Reads and writes through it fail afterwards, a
// second delete reports false, and the record's identifier is unknown because the records went
// with the database.
TEST_F(ObjectStoreTest, DeletedDatabaseFailsThroughOpenHandles) {
  Oid db = MakeNames(u"Gone", {u"a"});
  DbHandle h = OpenDatabase(&db, {}, 0, 0);
  ASSERT_TRUE(DeleteDatabase(db));
  std::vector<PropVal> props;
  EXPECT_EQ(ReadRecordProps(h, {}, props), kNoOid);
  EXPECT_EQ(WriteRecordProps(h, kNoOid, std::vector{I4(kNumber, 1)}), kNoOid);
  EXPECT_FALSE(DeleteDatabase(db));
  ObjectInfo info;
  EXPECT_FALSE(OidGetInfo(created_[0], &info));
}

TEST_F(ObjectStoreTest, TransactionRollsBackWhenNotCommitted) {
  Oid db = MakeNames(u"Txn", {u"a"});
  {
    StoreTransaction txn;
    ASSERT_TRUE(txn.ok());
    // Declared after the transaction, so it is destroyed first: the handle is closed by the time
    // the rollback runs at the end of the block.
    DbHandle h = OpenDatabase(&db, {}, 0, 0);
    ASSERT_NE(WriteRecordProps(h, kNoOid, std::vector{I4(kNumber, 1)}), kNoOid);
    ASSERT_NE(CreateDatabase(u"Inside", 0, {}), kNoOid);
  }
  ObjectInfo info;
  ASSERT_TRUE(OidGetInfo(db, &info));
  EXPECT_EQ(info.database.numRecords, 1u);
  Oid inside = kNoOid;
  EXPECT_FALSE(OpenDatabase(&inside, u"Inside", 0, 0));
  {
    StoreTransaction txn;
    DbHandle h = OpenDatabase(&db, {}, 0, 0);
    ASSERT_NE(WriteRecordProps(h, kNoOid, std::vector{I4(kNumber, 1)}), kNoOid);
    ASSERT_TRUE(txn.Commit());
  }
  // One record from before, none from the block rolled back, one from the block committed: 2.
  ASSERT_TRUE(OidGetInfo(db, &info));
  EXPECT_EQ(info.database.numRecords, 2u);
}

// Runs `child` in a forked process and returns its exit status.
template <class F>
int InChild(F child) {
  pid_t pid = fork();
  if (pid == 0) {
    // The child must not reuse the parent's SQLite connections.
    qv::testing::TempDevice::ReleaseConnections();
    // _exit ends the child without running destructors or exit handlers, so it does not clean up
    // the parent's device or report tests a second time. An EXPECT in the child would be lost for
    // the same reason; what it finds has to travel back as the exit status.
    _exit(child());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // 99 marks a child that did not exit normally, for instance one killed by a signal; children
  // here return 0 to 2.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST_F(ObjectStoreTest, SecondProcessSeesCommittedWrites) {
  Oid db = MakeNames(u"Shared", {u"a", u"b"});
  DbHandle h = OpenDatabase(&db, {}, 0, CEDB_AUTOINCREMENT);
  EXPECT_EQ(NumberAt(h), 0);
  // A child process deletes the next record and appends one.
  const Oid second = created_[1];
  // Statuses 1 and 2 tell a failed delete from a failed write. Capturing by reference works
  // because the child has its own copy of the parent's memory, and for the same reason nothing it
  // assigns comes back.
  ASSERT_EQ(InChild([&] {
              Oid id = db;
              DbHandle c = OpenDatabase(&id, {}, 0, 0);
              if (!c || !DeleteRecord(c, second)) return 1;
              return WriteRecordProps(c, kNoOid, std::vector{I4(kNumber, 42)}) == kNoOid ? 2 : 0;
            }),
            0);
  // The handle had read ahead past the deleted record; it must not return it.
  EXPECT_EQ(NumberAt(h), 42);
  EXPECT_EQ(NumberAt(h), -1);
  ASSERT_NE(SeekDatabase(h, SeekType::Beginning, 0), kNoOid);
  EXPECT_EQ(NumberAt(h), 0);
  ObjectInfo info;
  ASSERT_TRUE(OidGetInfo(db, &info));
  EXPECT_EQ(info.database.numRecords, 2u);
  // And the parent's writes reach a child.
  DbHandle w = OpenDatabase(&db, {}, 0, 0);
  Oid added = WriteRecordProps(w, kNoOid, std::vector{I4(kNumber, 43)});
  EXPECT_EQ(InChild([&] {
              Oid id = db;
              DbHandle c = OpenDatabase(&id, {}, 0, 0);
              return SeekDatabase(c, SeekType::Ceoid, added) == added ? 0 : 1;
            }),
            0);
}

TEST_F(ObjectStoreTest, LongStreamsSeeEveryChangeMadeWhileTheyRead) {
  // Long enough for reads ahead on another thread. A change committed while a run
  // waits there must keep it from being used. The run read ahead is due when the reader
  // has used up the current one, whose size is a power of two counted from the last
  // change; so a change is made after 64, 128, ... 4096 more reads, just ahead of the
  // reader. Another connection's change, and the reader's own writes inside a
  // transaction (which no other connection sees), must be seen too.
  constexpr int kCount = 12000;
  Oid db = CreateDatabase(u"Long", 0, {});
  ASSERT_NE(db, kNoOid);
  std::vector<Oid> ids;
  {
    // Outside a transaction every write is a commit of its own; grouping the 12000 writes makes
    // them one.
    StoreTransaction txn;
    DbHandle w = OpenDatabase(&db, {}, 0, 0);
    for (int i = 0; i < kCount; ++i)
      ids.push_back(WriteRecordProps(w, kNoOid, std::vector{I4(kNumber, i)}));
    ASSERT_TRUE(txn.Commit());
  }
  std::vector<int> expected(kCount);
  for (int i = 0; i < kCount; ++i)
    expected[static_cast<std::size_t>(i)] = i;
  std::vector<int> seen;
  DbHandle reader = OpenDatabase(&db, {}, 0, CEDB_AUTOINCREMENT);
  DbHandle writer = OpenDatabase(&db, {}, 0, 0);
  // Appends what the reader returns to `seen` and stops early at the end or on a failed read, so
  // asking for more than is left is allowed.
  const auto read = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const int number = NumberAt(reader);
      if (number < 0) return;
      seen.push_back(number);
    }
  };
  // Rewrites a record and notes the new number in `expected` at the same index. Indexes in `ids`
  // and `expected` must therefore match until the deleted entry is taken out at the end. A failed
  // assertion leaves just this lambda, before `expected` is touched.
  const auto change = [&](std::size_t target, int number) {
    ASSERT_EQ(WriteRecordProps(writer, ids[target], std::vector{I4(kNumber, number)}), ids[target]);
    expected[target] = number;
  };

  read(1);
  change(5, 1'000'005);
  for (std::size_t gap = 64; gap <= 4096; gap *= 2) {
    read(gap);
    // Four records ahead of the reader. After the first round 1 + 64 = 65 records are read, so
    // record 69 changes; after the last round 8129 are read and record 8133 changes. A stale run
    // would return the old number there.
    const std::size_t target = seen.size() + 4;
    change(target, 1'000'000 + static_cast<int>(target));
  }
  ASSERT_TRUE(DeleteRecord(writer, ids[kCount - 50]));
  // Another connection's commit, from a thread of its own (a fork could copy a lock
  // that the thread reading ahead holds inside SQLite at that moment).
  bool written = false;
  std::thread([&] {
    Oid id = db;
    DbHandle c = OpenDatabase(&id, {}, 0, 0);
    written = WriteRecordProps(c, ids[kCount - 100], std::vector{I4(kNumber, 7'000'000)}) ==
              ids[kCount - 100];
    // The thread has its own connection to the store, which is let go here before the thread ends.
    // The join then makes sure the commit is done, and `written` is set, before the reader goes
    // on.
    sql::ReleaseThreadConnections();
  }).join();
  ASSERT_TRUE(written);
  expected[kCount - 100] = 7'000'000;
  read(1000);
  {
    StoreTransaction txn;
    // By now 9129 records are read, so record 9729 changes to 3009729. The transaction is not
    // committed, so the rest of the stream has to be read inside this block; after it the old
    // number would be back.
    const std::size_t target = seen.size() + 600;
    change(target, 3'000'000 + static_cast<int>(target));
    read(kCount);
  }
  // Index 11950, the record deleted above. It is taken out last because removing it earlier would
  // shift the indexes behind it.
  expected.erase(expected.end() - 50);
  EXPECT_EQ(seen, expected);
}

TEST_F(ObjectStoreTest, DamagedOrMissingStoreFailsCleanly) {
  MakeNames(u"Names", {u"a"});
  // Connections are let go before the file is overwritten, so the next call opens the damaged file
  // instead of going on with pages already in memory.
  qv::testing::TempDevice::ReleaseConnections();
  {
    std::ofstream out(device().StoreFile(), std::ios::binary | std::ios::trunc);
    out << std::string(8192, 'Z');
  }
  Oid db = kNoOid;
  EXPECT_FALSE(OpenDatabase(&db, u"Names", 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_BADDB) << LastErrorText();
  EXPECT_EQ(CreateDatabase(u"New", 0, {}), kNoOid);
  // An empty list alone would also fit a store without databases; the last error tells the two
  // apart.
  EXPECT_TRUE(ListDatabases().empty());
  qv::testing::TempDevice::ReleaseConnections();
  std::filesystem::remove(device().StoreFile());
  EXPECT_FALSE(OpenDatabase(&db, u"Names", 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(device().StoreFile())) << "a missing store is not made anew";
}

TEST_F(ObjectStoreTest, KeptRecordsNeverDifferFromTheStore) {
  Oid db = MakeNames(u"Names", {u"a", u"b", u"c"});
  DbHandle h = OpenDatabase(&db, {}, 0, CEDB_AUTOINCREMENT);
  EXPECT_FALSE(RetainLastRead(h)) << "nothing read yet";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(NumberAt(h), i);
    // The handle has already moved on to the next record, so what is kept is the record last
    // returned, not the one the handle stands on.
    EXPECT_TRUE(RetainLastRead(h));
  }
  // Answered from memory: the same record, and the handle moves on after it.
  EXPECT_EQ(SeekDatabase(h, SeekType::Ceoid, created_[1]), created_[1]);
  EXPECT_EQ(NumberAt(h), 1);
  EXPECT_EQ(NumberAt(h), 2);

  // Another process rewrites b and deletes a; the kept copies must not be returned.
  const Oid first = created_[0];
  const Oid second = created_[1];
  ASSERT_EQ(InChild([&] {
              Oid id = db;
              DbHandle c = OpenDatabase(&id, {}, 0, 0);
              if (WriteRecordProps(c, second, std::vector{I4(kNumber, 11)}) != second) return 1;
              return DeleteRecord(c, first) ? 0 : 2;
            }),
            0);
  EXPECT_EQ(SeekDatabase(h, SeekType::Ceoid, second), second);
  EXPECT_EQ(NumberAt(h), 11);
  // The failed seek leaves the handle past the end, hence the seek to the beginning next, which
  // also shows that the deleted record is not found by position either.
  EXPECT_EQ(SeekDatabase(h, SeekType::Ceoid, first), kNoOid);
  EXPECT_EQ(SeekDatabase(h, SeekType::Beginning, 0), second) << "the first record is gone";

  // A write of this process counts as well.
  EXPECT_EQ(NumberAt(h), 11);
  ASSERT_TRUE(RetainLastRead(h));
  DbHandle w = OpenDatabase(&db, {}, 0, 0);
  ASSERT_EQ(WriteRecordProps(w, second, std::vector{I4(kNumber, 12)}), second);
  EXPECT_EQ(SeekDatabase(h, SeekType::Ceoid, second), second);
  EXPECT_EQ(NumberAt(h), 12);
}

TEST_F(ObjectStoreTest, StreamingReadsLargeRecordsWholeAndInOrder) {
  // A record of 9 MB fits nowhere in one fetch's read-ahead room (8 MB) and is read on
  // its own; then fetches of 1, 2, 4 and 8 records of 1 MB follow, and the last of
  // those fills the room, so it ends early and the next fetch must start at the record
  // that did not fit. Each record's bytes tell its number.
  const std::vector<std::size_t> sizes = [] {
    std::vector<std::size_t> v(20, std::size_t{1} << 20);
    v.insert(v.begin(), std::size_t{9} << 20);
    return v;
  }();
  Oid db = CreateDatabase(u"Large", 0, {});
  ASSERT_NE(db, kNoOid);
  Oid oid = db;
  DbHandle w = OpenDatabase(&oid, {}, 0, 0);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Numbers run from 0 to 20 and fit in a byte, so filling a record with its own number makes
    // bytes from a neighbour visible. The count further down checks the whole length, not just the
    // first byte.
    std::vector<std::uint8_t> bytes(sizes[i], static_cast<std::uint8_t>(i));
    ASSERT_NE(WriteRecordProps(w, kNoOid,
                               std::vector{I4(kNumber, static_cast<std::int32_t>(i)),
                                           MakeProp(kBytes, std::move(bytes))}),
              kNoOid)
        << LastErrorText();
  }
  DbHandle h = OpenDatabase(&oid, {}, 0, CEDB_AUTOINCREMENT);
  std::vector<PropVal> props;
  const PropId want[] = {kNumber, kBytes};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_NE(ReadRecordProps(h, want, props), kNoOid) << "record " << i;
    ASSERT_EQ(std::get<std::int32_t>(props[0].val), static_cast<std::int32_t>(i));
    const auto* blob = std::get_if<std::vector<std::uint8_t>>(&props[1].val);
    ASSERT_NE(blob, nullptr);
    ASSERT_EQ(blob->size(), sizes[i]) << "record " << i;
    EXPECT_EQ(std::count(blob->begin(), blob->end(), static_cast<std::uint8_t>(i)),
              static_cast<std::ptrdiff_t>(sizes[i]))
        << "record " << i;
  }
  EXPECT_EQ(ReadRecordProps(h, want, props), kNoOid);
  // Tells a stream that ended properly from one cut short by a damaged record, which would give
  // ERROR_BADDB.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
}

TEST_F(ObjectStoreTest, DamagedRecordFailsToDecodeButCanBeSkipped) {
  Oid db = MakeNames(u"Names", {u"a", u"b", u"c"});
  // Cut the middle record's list short, in the middle of its string.
  ASSERT_TRUE(
      device().ExecOnStoreFile("UPDATE records SET props=substr(props, 1, length(props)-1) "
                               "WHERE oid=" +
                               std::to_string(ToUint(created_[1]))))
      << device().error();
  DbHandle h = OpenDatabase(&db, {}, 0, CEDB_AUTOINCREMENT);
  std::vector<PropVal> props;
  EXPECT_EQ(NumberAt(h), 0);
  // The failed read still moves the handle on, so the next read gives record 2.
  EXPECT_EQ(ReadRecordProps(h, {}, props), kNoOid);
  EXPECT_EQ(GetLastError(), ERROR_BADDB);
  EXPECT_EQ(NumberAt(h), 2) << "a scan is not stuck on a damaged record";

  // Read in place, the damaged list reaches the caller, whose reader reports it.
  StoredRecord record;
  // The damage is in the property list, not in the identifier, so the seek succeeds and
  // ReadStoredRecord hands the bytes over undecoded.
  ASSERT_EQ(SeekDatabase(h, SeekType::Ceoid, created_[1]), created_[1]);
  EXPECT_EQ(ReadStoredRecord(h, &record), created_[1]);
  StoredPropReader reader(record.props);
  StoredProp prop;
  // Next() returns false at a proper end and at a malformed entry alike; bad() says which. The
  // walk has to finish before the next read on the handle, because the bytes are valid only until
  // then.
  while (reader.Next(&prop)) {
  }
  EXPECT_TRUE(reader.bad());
  ASSERT_EQ(ReadStoredRecord(h, &record), created_[2]);
  reader = StoredPropReader(record.props);
  int count = 0;
  while (reader.Next(&prop))
    ++count;
  EXPECT_FALSE(reader.bad());
  EXPECT_EQ(count, 2);
}

// Everything a store holds, as text without identifiers (they are never reused, so two
// runs of the same steps differ in them), to compare the store across failed writes.
std::string Snapshot() {
  std::string out;
  for (Oid db : ListDatabases()) {
    ObjectInfo info;
    if (!OidGetInfo(db, &info)) return "info failed";
    // Copies 16-bit units into chars, which is lossless for the plain ASCII names used here.
    out += std::string(info.database.name.begin(), info.database.name.end()) + " " +
           std::to_string(info.database.numRecords) + ":";
    Oid id = db;
    // 0 stands for creation order; the database's own sort orders follow. Reading the records once
    // per order shows a sort order that no longer agrees with the records, which a single listing
    // would miss.
    std::vector<PropId> orders{0};
    for (const auto& sort : info.database.sortOrders)
      orders.push_back(sort.propid);
    for (PropId order : orders) {
      DbHandle h = OpenDatabase(&id, {}, order, CEDB_AUTOINCREMENT);
      std::vector<PropVal> props;
      while (ReadRecordProps(h, {}, props) != kNoOid) {
        out += " [";
        for (const auto& p : props) {
          out += std::to_string(p.propid) + "=";
          // Text and I4 values are spelled out, the types the fault test writes. A property of
          // another type would show its identifier alone, and a change in its value would go
          // unnoticed.
          if (auto* s = p.AsString()) out += std::string(s->begin(), s->end());
          if (auto* i = std::get_if<std::int32_t>(&p.val)) out += std::to_string(*i);
          out += ";";
        }
        out += "]";
      }
      out += " |";
    }
    out += "\n";
  }
  return out;
}

class ObjectStoreFaultTest : public ObjectStoreTest {
 protected:
  void SetUp() override {
    // Installed before the base set-up, because a SQLite VFS takes effect for connections opened
    // once it is in place.
    ASSERT_TRUE(qv::testing::FaultVfs::Install());
    ObjectStoreTest::SetUp();
  }
};

TEST_F(ObjectStoreFaultTest, FailedWritesLeaveTheStoreAsItWas) {
  Oid db = kNoOid;
  Oid target = kNoOid;
  // Brings the store back to the same three records. Identifiers are new each time, so `db` and
  // `target` are assigned again, and created_ is emptied so that index 1 is the record "a" of this
  // round. The cases capture these variables by reference and so follow along.
  auto prepare = [&] {
    for (Oid old : ListDatabases())
      DeleteDatabase(old);
    created_.clear();
    db = MakeNames(u"Faults", {u"b", u"a", u"c"}, {{kName, 0}, {kNumber, CEDB_SORT_DESCENDING}});
    target = created_[1];
  };
  struct Case {
    const char* what;
    std::function<bool()> op;
  };
  // The cases open their handles inside the operation, since the database is a new one after each
  // prepare(). The rewrite turns "a" into "zz", which takes the record from first to last in name
  // order, so its place in that order has to change together with its properties.
  const Case cases[] = {
      {"new record",
       [&] {
         DbHandle h = OpenDatabase(&db, {}, kName, 0);
         return WriteRecordProps(h, kNoOid, std::vector{Str(kName, u"aa"), I4(kNumber, 9)}) !=
                kNoOid;
       }},
      {"rewrite that moves the record",
       [&] {
         DbHandle h = OpenDatabase(&db, {}, kName, 0);
         return WriteRecordProps(h, target, std::vector{Str(kName, u"zz")}) != kNoOid;
       }},
      {"delete record",
       [&] {
         DbHandle h = OpenDatabase(&db, {}, 0, 0);
         return DeleteRecord(h, target);
       }},
      {"create database", [&] { return CreateDatabase(u"Fresh", 1, {}) != kNoOid; }},
      {"delete database", [&] { return DeleteDatabase(db); }},
  };
  for (const auto& c : cases) {
    prepare();
    const std::string before = Snapshot();
    ASSERT_TRUE(c.op()) << c.what << ": " << LastErrorText();
    const std::string expected = Snapshot();
    // A run without faults gives the result to compare with. It has to differ from the state
    // before, otherwise "unchanged" and "done" could not be told apart below.
    ASSERT_NE(expected, before) << c.what;
    std::string start;
    int faulted = qv::testing::ForEachWriteFault(
        [&] {
          prepare();
          start = Snapshot();
        },
        [&] { return c.op(); },
        [&](bool ok, int n, bool /*injected*/) {
          // The outcome must match the report: the full result after success, the starting state
          // after failure. A half-done write, or a failure reported for a change that did land,
          // gives a text equal to neither or to the wrong one.
          EXPECT_EQ(Snapshot(), ok ? expected : start)
              << c.what << ": fault at write " << n << (ok ? " (reported success)" : "");
        });
    // Guards against a test that passes without testing: with no write fault met, the comparison
    // above would have proved nothing about failures.
    EXPECT_GT(faulted, 0) << c.what << ": never reached the disk";
  }
}

}  // namespace
}  // namespace qv::platform
