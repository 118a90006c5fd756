/*
 * Exercises the access layer against databases that the PimTest fixture creates through the object
 * store's own calls. Tests write records with Add, run an operation, and check the outcome with
 * Read or Exists, which look at the store independently of the code under test. Derived fixtures
 * add what one operation needs: building and counting categories, recording message boxes, or
 * fixing the device's time zone. The bitmap, database-name and prefix tests need no store and use
 * no fixture. Many cases sit in tables whose loops add the failing row to the message.
 */
#include "common/pim/pim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/pim/category_bitmap.h"
#include "common/platform/errors.h"
#include "common/platform/message_box.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "common/platform/time.h"
#include "testing/temp_device.h"

namespace qv::pim {
namespace {

using namespace qv::platform;

// This and the four helpers after it fix the C++ type of a value. It has to agree with the type
// code in the low 16 bits of the property identifier, such as 0x001F for text or 0x0002 for a
// 16-bit integer.
PropVal Str(PropId id, std::u16string text) {
  return MakeProp(id, std::move(text));
}
// The parameter turns a literal into a 16-bit value. Passed on directly, a plain 1 would be an
// int, which I2Value in the code under test treats as absent.
PropVal I2(PropId id, std::int16_t value) {
  return MakeProp(id, value);
}
PropVal I4(PropId id, std::int32_t value) {
  return MakeProp(id, value);
}
PropVal Bytes(PropId id, Blob bytes) {
  return MakeProp(id, std::move(bytes));
}
PropVal Time(PropId id, FileTime time) {
  return MakeProp(id, time);
}

// Minutes and smaller parts keep SystemTime's defaults. The check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value; the same holds for Make and
// Add.
FileTime At(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour) {
  SystemTime st;
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  FileTime ft;
  EXPECT_TRUE(SystemTimeToFileTime(st, &ft));
  return ft;
}

// A device with the organizer's databases (empty), the suite's alarm-note database and
// the links database, as the organizer and the suite make them.
class PimTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    contacts_ = Make(kContactsDbName, {{kPropContactDisplayName, 0}});
    appointments_ = Make(kAppointmentsDbName, {{kPropApptStart, 0}});
    // DeleteFlaggedTasks opens this database sorted on kPropTaskFlag, which works only for an
    // order the database was created with.
    tasks_ = Make(kTasksDbName, {{kPropTaskFlag, 0}, {kPropSubject, 0}});
    categories_ = Make(kCategoriesDbName, {{kPropCategoryName, 0}});
    alarmNotes_ = CreateDatabase(kAlarmNotesDbName, kAlarmNotesDbType, kAlarmNotesSortOrders);
    ASSERT_NE(alarmNotes_, kNoOid) << LastErrorText();
    links_ = Make(u"QuorvaneLinks", {});
  }

  Oid Make(std::u16string_view name, std::vector<SortOrderSpec> sorts) {
    const Oid db = CreateDatabase(name, 0, sorts);
    EXPECT_NE(db, kNoOid) << LastErrorText();
    return db;
  }

  // With an empty name the store opens the database that `db` identifies, and kNoOid as the record
  // makes the write create a new one. Read opens its database the same way.
  Oid Add(Oid db, std::vector<PropVal> props) {
    DbHandle handle = OpenDatabase(&db, {}, 0, 0);
    EXPECT_TRUE(handle) << LastErrorText();
    const Oid record = WriteRecordProps(handle, kNoOid, props);
    EXPECT_NE(record, kNoOid) << LastErrorText();
    return record;
  }

  // One property of a record as stored now (not found: CEDB_PROPNOTFOUND set).
  PropVal Read(Oid db, Oid record, PropId prop) {
    DbHandle handle = OpenDatabase(&db, {}, 0, 0);
    std::vector<PropVal> props;
    const PropId want[] = {prop};
    // Both calls return the record's identifier on success, so comparing with `record` also
    // catches landing on a different record.
    if (SeekDatabase(handle, SeekType::Ceoid, record) != record ||
        ReadRecordProps(handle, want, props) != record) {
      ADD_FAILURE() << "record " << ToUint(record) << " cannot be read";
      // The not-found value lets the test run on to its own checks; the failure is already
      // recorded.
      return PropVal{prop, CEDB_PROPNOTFOUND, {}};
    }
    return props[0];
  }

  bool Exists(Oid record) {
    // The type check matters because a database has an identifier too, and would otherwise count
    // as an existing record.
    ObjectInfo info;
    return OidGetInfo(record, &info) && info.type == ObjType::Record;
  }

  // The databases' identifiers, kNoOid until SetUp has created them. Tests use them both to add
  // records and as expected values.
  Oid contacts_ = kNoOid;
  Oid appointments_ = kNoOid;
  Oid tasks_ = kNoOid;
  Oid categories_ = kNoOid;
  Oid alarmNotes_ = kNoOid;
  Oid links_ = kNoOid;
};

TEST(PimDatabaseNameTest, NamesTheThreeItemDatabasesOnly) {
  EXPECT_EQ(PimDatabaseName(ItemType::Appointment), u"Appointments Database");
  EXPECT_EQ(PimDatabaseName(ItemType::Contact), u"Contacts Database");
  EXPECT_EQ(PimDatabaseName(ItemType::Task), u"Tasks Database");
  // 0 and 4 lie just outside the valid types 1 to 3; -1 and the largest 32-bit value stand for
  // stray numbers far from them.
  for (int type : {0, 4, -1, 0x7FFFFFFF}) {
    EXPECT_TRUE(PimDatabaseName(ItemType{type}).empty()) << type;
  }
}

TEST_F(PimTest, ClassifyItemNamesTheDatabaseOfARecord) {
  const Oid contact = Add(contacts_, {Str(kPropContactDisplayName, u"Ann")});
  const Oid appointment = Add(appointments_, {Str(kPropSubject, u"Dentist")});
  const Oid task = Add(tasks_, {Str(kPropSubject, u"Call")});
  const Oid note = Add(alarmNotes_, {I4(kPropAlarmNoteNumber, 1)});
  const Oid link = Add(links_, {I4(0x00010003, 1)});
  // The categories database belongs to the organizer as well, but it is not an item database, so
  // its records classify as None.
  const Oid category = Add(categories_, {Str(kPropCategoryName, u"Work")});
  const Oid gone = Add(tasks_, {Str(kPropSubject, u"Gone")});
  {
    // The block closes the handle before the lookups. The deleted task gives an identifier that
    // was valid once and now names nothing.
    DbHandle handle = OpenDatabase(&tasks_, {}, 0, 0);
    ASSERT_TRUE(DeleteRecord(handle, gone));
  }

  const struct {
    Oid oid;
    ItemType expected;
  } cases[] = {
      {contact, ItemType::Contact}, {appointment, ItemType::Appointment},
      {task, ItemType::Task},       {note, ItemType::None},
      {link, ItemType::None},       {category, ItemType::None},
      {tasks_, ItemType::None},  // a database, not a record
      {gone, ItemType::None},       {kNoOid, ItemType::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyItem(c.oid), c.expected) << "oid " << ToUint(c.oid);
  }
}

TEST_F(PimTest, OpenItemDatabaseStandsOnTheFirstRecordInSortOrder) {
  // The task created first has the higher flag, so creation order (done, open) and flag order
  // (open, done) differ and a wrong sort shows.
  const Oid done = Add(tasks_, {Str(kPropSubject, u"done"), I2(kPropTaskFlag, 1)});
  const Oid open = Add(tasks_, {Str(kPropSubject, u"open"), I2(kPropTaskFlag, 0)});
  const PropId want[] = {kPropSubject};
  std::vector<PropVal> props;

  Oid db = kNoOid;
  DbHandle sorted = OpenItemDatabase(ItemType::Task, kPropTaskFlag, true, &db);
  ASSERT_TRUE(sorted) << LastErrorText();
  EXPECT_EQ(db, tasks_);
  EXPECT_EQ(ReadRecordProps(sorted, want, props), open);
  EXPECT_EQ(ReadRecordProps(sorted, want, props), done);  // auto-advance

  // Sort property 0 and no auto-advance: the same record comes back twice, and it is the first one
  // created.
  DbHandle still = OpenItemDatabase(ItemType::Task, 0, false);
  ASSERT_TRUE(still);
  EXPECT_EQ(ReadRecordProps(still, want, props), done);  // creation order
  EXPECT_EQ(ReadRecordProps(still, want, props), done);  // no auto-advance
}

TEST_F(PimTest, OpenItemDatabaseRefusesOtherTypesWithoutTouchingTheStore) {
  for (int type : {0, 4, -1}) {
    // An empty database name would make the store open the database *oid names.
    Oid oid = tasks_;
    // Passing tasks_ in shows both effects at once: the handle must stay invalid and the
    // identifier must keep its value.
    DbHandle handle = OpenItemDatabase(ItemType{type}, 0, true, &oid);
    EXPECT_FALSE(handle) << type;
    EXPECT_EQ(oid, tasks_) << type;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // A database that is missing fails the same way, and leaves *oid alone.
  ASSERT_TRUE(DeleteDatabase(appointments_));
  // Here the type is valid and has a name, so the failure comes from the store and not from the
  // type check.
  Oid oid = tasks_;
  EXPECT_FALSE(OpenItemDatabase(ItemType::Appointment, 0, true, &oid));
  EXPECT_EQ(oid, tasks_);
}

TEST_F(PimTest, NotesRoundTripOnEveryItemDatabase) {
  const Blob ink = {0x01, 0x00, 0xFF, 0x7E};
  for (Oid db : {contacts_, appointments_, tasks_}) {
    // The subject is there to be kept: writing the notes must add one property and leave the
    // record's others alone.
    const Oid record = Add(db, {Str(kPropSubject, u"x")});
    EXPECT_FALSE(ReadItemNotes(record).has_value());  // no notes yet
    ASSERT_TRUE(WriteItemNotes(record, ink)) << LastErrorText();
    EXPECT_EQ(ReadItemNotes(record), ink);
    // AsString returns a pointer, so [0] yields the whole string, not its first character.
    EXPECT_EQ(Read(db, record, kPropSubject).AsString()[0], u"x");  // kept
  }
}

TEST_F(PimTest, NotesReadAsNothingWhenEmptyOrOutsideTheItemDatabases) {
  // The property is present but holds 0 bytes, which must look the same to the caller as no notes
  // at all.
  const Oid empty = Add(tasks_, {Bytes(kPropNotes, {})});
  EXPECT_FALSE(ReadItemNotes(empty).has_value());

  // The alarm-note database has a blob with the notes' number as well; it is not an item.
  const Oid note = Add(alarmNotes_, {I4(kPropAlarmNoteNumber, 1), Bytes(kPropNotes, {1, 2})});
  EXPECT_FALSE(ReadItemNotes(note).has_value());
  // Writing classifies the record too, so the refusal comes before the alarm-note database is
  // opened; the next check finds the old bytes.
  EXPECT_FALSE(WriteItemNotes(note, Blob{3}));
  EXPECT_EQ(*Read(alarmNotes_, note, kPropNotes).AsBlob(), (Blob{1, 2}));

  // An identifier that no record here has fails at the first lookup of ClassifyItem.
  EXPECT_FALSE(ReadItemNotes(Oid{999999}).has_value());
  EXPECT_FALSE(WriteItemNotes(Oid{999999}, Blob{3}));
}

TEST_F(PimTest, CategoriesAreReadFromTheDatabaseOfTheGivenType) {
  // 0x06 has bits 1 and 2 set, that is, categories 1 and 2.
  const Oid contact = Add(contacts_, {Bytes(kPropCategories, {0x06})});
  EXPECT_EQ(ReadItemCategories(contact, ItemType::Contact), Blob{0x06});
  // The record is not in the tasks database, whatever it holds.
  EXPECT_FALSE(ReadItemCategories(contact, ItemType::Task).has_value());
  // The refused write must leave the contact as it was, which the last read of this group
  // confirms.
  EXPECT_FALSE(WriteItemCategories(contact, ItemType::Task, Blob{0x01}));
  EXPECT_FALSE(ReadItemCategories(contact, ItemType{4}).has_value());
  EXPECT_EQ(ReadItemCategories(contact, ItemType::Contact), Blob{0x06});

  // Bit 7 of byte 1 is category 15. The new blob replaces the old one as a whole; nothing of 0x06
  // remains.
  ASSERT_TRUE(WriteItemCategories(contact, ItemType::Contact, Blob{0x00, 0x80}));
  EXPECT_EQ(ReadItemCategories(contact, ItemType::Contact), (Blob{0x00, 0x80}));
  // Storing 0 bytes is accepted as a write, yet reads back as nothing.
  ASSERT_TRUE(WriteItemCategories(contact, ItemType::Contact, Blob{}));
  EXPECT_FALSE(ReadItemCategories(contact, ItemType::Contact).has_value());
}

TEST_F(PimTest, ReadCategoryIdAcceptsIdentifiersUpTo1023) {
  const struct {
    std::vector<PropVal> props;
    bool ok;
    std::int32_t id;
  } cases[] = {
      {{I2(kPropCategoryId, 0)}, true, 0},
      {{I2(kPropCategoryId, 1023)}, true, 1023},
      {{I2(kPropCategoryId, 1024)}, false, 0},
      {{I2(kPropCategoryId, 32767)}, false, 0},
      {{I2(kPropCategoryId, -3)}, true, -3},  // only the upper bound is checked
      {{Str(kPropCategoryName, u"no id")}, false, 0},
  };
  for (const auto& c : cases) {
    const Oid record = Add(categories_, c.props);
    // Starting from 77 shows that the identifier is written on failure too, as 0.
    std::int32_t id = 77;
    EXPECT_EQ(ReadCategoryId(record, &id), c.ok) << ToUint(record);
    EXPECT_EQ(id, c.id);
  }
  // A record of another database is no category.
  const Oid contact = Add(contacts_, {I2(kPropCategoryId, 5)});
  std::int32_t id = 77;
  EXPECT_FALSE(ReadCategoryId(contact, &id));
  EXPECT_EQ(id, 0);
}

TEST(CategoryBitmapTest, BitNIsBitNMod8OfByteNDiv8) {
  std::vector<std::uint8_t> bitmap;
  // 9 div 8 is byte 1 and 9 mod 8 is bit 1, hence 0x02; the empty vector grows by a clear byte 0
  // in front of it.
  ASSERT_TRUE(AddCategory(bitmap, 9));
  EXPECT_EQ(bitmap, (std::vector<std::uint8_t>{0x00, 0x02}));
  ASSERT_TRUE(AddCategory(bitmap, 0));
  // 1023 is bit 7 of byte 127, so the bitmap reaches its full 128 bytes and ends in 0x80.
  ASSERT_TRUE(AddCategory(bitmap, 1023));
  EXPECT_EQ(bitmap.size(), kCategoryBitmapBytes);
  EXPECT_EQ(bitmap[0], 0x01);
  EXPECT_EQ(bitmap[127], 0x80);
  // Refused identifiers must not grow the vector either: 1024 would need a 129th byte.
  EXPECT_FALSE(AddCategory(bitmap, 1024));
  EXPECT_FALSE(AddCategory(bitmap, -1));
  EXPECT_EQ(bitmap.size(), kCategoryBitmapBytes);

  const std::uint8_t shortMap[] = {0xFF};
  EXPECT_TRUE(CategoryBitSet(shortMap, 7));
  EXPECT_FALSE(CategoryBitSet(shortMap, 8));  // beyond the stored bytes: clear
  EXPECT_FALSE(CategoryBitSet(shortMap, -1));
  // With 130 bytes, byte 128 exists, so 1024 can be refused only by the range check and not by the
  // length check.
  std::uint8_t full[130];
  std::fill(std::begin(full), std::end(full), 0xFF);
  EXPECT_FALSE(CategoryBitSet(full, 1024));  // no such category, whatever the bytes
  EXPECT_FALSE(SetCategoryBit(full, 1024, false));
  EXPECT_TRUE(SetCategoryBit(full, 1023, false));
  // 0xFF without bit 7 is 0x7F: clearing one category leaves its seven neighbours set.
  EXPECT_EQ(full[127], 0x7F);
  std::uint8_t one[1] = {0};
  // Unlike AddCategory, SetCategoryBit works on a span and cannot grow it, so bit 8 of a one-byte
  // map is refused.
  EXPECT_FALSE(SetCategoryBit(one, 8, true));
  EXPECT_EQ(one[0], 0);
}

// Builds categories with chosen counts, runs AdjustCategoryCounts on a fresh handle, and reads a
// single count back from the store.
class AdjustCountsTest : public PimTest {
 protected:
  // A category with identifier `id` (-1: none) and the three counts (-1: absent).
  Oid AddCategory(std::int32_t id, std::int16_t contacts, std::int16_t appointments,
                  std::int16_t tasks) {
    std::vector<PropVal> props{Str(kPropCategoryName, u"c" + ToUtf16(std::to_string(id)))};
    // -1 leaves the property out, so this helper makes absent values but never a stored -1.
    if (id != -1) props.push_back(I2(kPropCategoryId, static_cast<std::int16_t>(id)));
    if (contacts != -1) props.push_back(I2(kPropCategoryContactCount, contacts));
    if (appointments != -1) props.push_back(I2(kPropCategoryAppointmentCount, appointments));
    if (tasks != -1) props.push_back(I2(kPropCategoryTaskCount, tasks));
    return Add(categories_, props);
  }

  bool Adjust(std::int32_t delta, ItemType type, std::span<const std::uint8_t> bitmap) {
    Oid db = kNoOid;
    // Opened unsorted and without auto-advance, as the walk moves the handle itself. The
    // identifier received in `db` gives it the record count.
    DbHandle handle = OpenDatabase(&db, kCategoriesDbName, 0, 0);
    EXPECT_TRUE(handle);
    return AdjustCategoryCounts(handle, db, delta, type, bitmap);
  }

  // A count as stored now; -1 when absent.
  std::int32_t Count(Oid category, PropId prop) {
    const PropVal value = Read(categories_, category, prop);
    // std::get throws if the count is not a 16-bit value, so this also checks the stored type.
    return value.found() ? std::get<std::int16_t>(value.val) : -1;
  }
};

TEST_F(AdjustCountsTest, AddsTheDeltaToTheCountOfTheItemType) {
  const Oid a = AddCategory(1, 10, 20, 30);
  const Oid b = AddCategory(2, 10, 20, 30);
  const Oid clear = AddCategory(3, 10, 20, 30);  // its bit is clear
  const std::uint8_t bitmap[] = {0x06};          // categories 1 and 2

  // Three calls with different deltas go to three different counts. The results 30 + 1, 20 + 2 and
  // 10 - 3 would not come out if a call wrote to another type's count.
  ASSERT_TRUE(Adjust(+1, ItemType::Task, bitmap));
  ASSERT_TRUE(Adjust(+2, ItemType::Appointment, bitmap));
  ASSERT_TRUE(Adjust(-3, ItemType::Contact, bitmap));
  for (Oid c : {a, b}) {  // every record of the walk was visited
    EXPECT_EQ(Count(c, kPropCategoryTaskCount), 31);
    EXPECT_EQ(Count(c, kPropCategoryAppointmentCount), 22);
    EXPECT_EQ(Count(c, kPropCategoryContactCount), 7);
  }
  // Category 3 is visited like the others, but bit 3 of 0x06 is clear, so its counts stay as
  // created.
  EXPECT_EQ(Count(clear, kPropCategoryTaskCount), 30);
  EXPECT_EQ(Count(clear, kPropCategoryAppointmentCount), 20);
  EXPECT_EQ(Count(clear, kPropCategoryContactCount), 10);
}

TEST_F(AdjustCountsTest, ClampsBySignOfTheDelta) {
  const struct {
    std::int16_t stored;  // -1: absent
    std::int32_t delta;
    std::int32_t expected;
  } cases[] = {
      {-5, +1, 1},  // a positive delta leaves at least 1
      {-1, +1, 1},  // an absent count counts as -1
      {0, -1, 0},   // a negative delta leaves at least 0
      {1, -3, 0},  {5, -1, 4},
      {5, +1, 6},  {-1, 0, -1},  // a zero delta is not clamped: the absent count is written as -1
      {-5, 0, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stored << " " << c.delta);
    // Only the task count is given. The other two are absent, and the bitmap 0x10 has just bit 4
    // set, for category 4.
    const Oid category = AddCategory(4, -1, -1, c.stored);
    const std::uint8_t bitmap[] = {0x10};
    ASSERT_TRUE(Adjust(c.delta, ItemType::Task, bitmap));
    EXPECT_EQ(Count(category, kPropCategoryTaskCount), c.expected);
    // The category is removed before the next row, so each row walks a database that holds its own
    // record alone.
    DbHandle handle = OpenDatabase(&categories_, {}, 0, 0);
    ASSERT_TRUE(DeleteRecord(handle, category));
  }
}

TEST_F(AdjustCountsTest, SkipsWhatItCannotCount) {
  const Oid noId = AddCategory(-1, 5, 5, 5);
  const Oid beyond = AddCategory(9, 5, 5, 5);  // bit 9 lies beyond a 1-byte bitmap
  // The category to be counted is created last, so the walk has to get past both skipped ones to
  // reach it.
  const Oid counted = AddCategory(0, 5, 5, 5);
  // 0xFF covers categories 0 to 7; category 9 would need a second byte.
  const std::uint8_t bitmap[] = {0xFF};

  ASSERT_TRUE(Adjust(+1, ItemType::Task, bitmap));
  EXPECT_EQ(Count(noId, kPropCategoryTaskCount), 5);
  EXPECT_EQ(Count(beyond, kPropCategoryTaskCount), 5);
  EXPECT_EQ(Count(counted, kPropCategoryTaskCount), 6);

  // No item type of the three: the walk completes and writes nothing.
  EXPECT_TRUE(Adjust(+1, ItemType{4}, bitmap));
  EXPECT_TRUE(Adjust(+1, ItemType::None, bitmap));
  // The task count is 6 from the earlier call; the two calls without an item type must not have
  // moved any of the three.
  for (PropId prop :
       {kPropCategoryContactCount, kPropCategoryAppointmentCount, kPropCategoryTaskCount}) {
    EXPECT_EQ(Count(counted, prop), prop == kPropCategoryTaskCount ? 6 : 5);
  }
}

TEST_F(AdjustCountsTest, FailsWhenRecordsCannotBeRead) {
  AddCategory(0, 5, 5, 5);
  const std::uint8_t bitmap[] = {0x01};
  // The database's info is valid and reports one record, so the failure comes from the first read
  // through the closed handle.
  DbHandle closed;
  EXPECT_FALSE(AdjustCategoryCounts(closed, categories_, +1, ItemType::Task, bitmap));
  Oid db = kNoOid;
  DbHandle handle = OpenDatabase(&db, kCategoriesDbName, 0, 0);
  // Here the handle is good, but without a database identifier there is no record count, and the
  // call fails before it reads.
  EXPECT_FALSE(AdjustCategoryCounts(handle, kNoOid, +1, ItemType::Task, bitmap));
  // An empty database is walked at once.
  Oid other = CreateDatabase(u"Empty", 0, {});
  DbHandle empty = OpenDatabase(&other, {}, 0, 0);
  // With 0 records the loop never runs, and nothing read counts as everything read.
  EXPECT_TRUE(AdjustCategoryCounts(empty, other, +1, ItemType::Task, bitmap));
}

// Replaces the message box with a handler that records each request and returns `answer_`, so a
// test can play the user and see what was asked.
class DeleteFlaggedTasksTest : public PimTest {
 protected:
  void SetUp() override {
    PimTest::SetUp();
    saved_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      asked_.push_back(request);
      return answer_;
    });
  }
  void TearDown() override {
    // The handler refers to this fixture, so it must be gone before the fixture is destroyed. A
    // test that installs another one is covered too, since the handler saved in SetUp is put back.
    SetMessageBoxHandler(std::move(saved_));
    PimTest::TearDown();
  }

  // The notice that there is nothing to delete.
  void ExpectNothingToDelete() {
    // An ASSERT because asked_[0] below needs an element; it also catches a second box, such as a
    // question after the notice.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].owner, HWnd{7});
    EXPECT_EQ(asked_[0].text, SuiteString(kStrNoTasksToDelete));
    EXPECT_EQ(asked_[0].caption, SuiteString(kStrSuiteCaption));
    EXPECT_EQ(asked_[0].type, MB_OK | MB_ICONINFORMATION);
  }

  // The default is no, so a test has to choose deletion explicitly.
  int answer_ = IDNO;
  std::vector<MessageBoxRequest> asked_;

 private:
  MessageBoxHandler saved_;
};

TEST_F(DeleteFlaggedTasksTest, DeletesTheFlaggedTasksOnYes) {
  // If the text could not be loaded, the expected and the shown question might both be empty and
  // match without proving anything.
  ASSERT_FALSE(SuiteString(kStrConfirmDeleteTasks).empty()) << "the resource library is missing";
  const Oid done = Add(tasks_, {Str(kPropSubject, u"done"), I2(kPropTaskFlag, 1)});
  // A flag of -2 counts as set, since the test is for non-zero and not for 1.
  const Oid odd = Add(tasks_, {Str(kPropSubject, u"odd"), I2(kPropTaskFlag, -2)});
  const Oid open = Add(tasks_, {Str(kPropSubject, u"open"), I2(kPropTaskFlag, 0)});
  const Oid bare = Add(tasks_, {Str(kPropSubject, u"no flag")});

  // No comes first, on the same records: the Yes pass can find its two tasks only if the No pass
  // deleted nothing.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    asked_.clear();
    answer_ = answer;
    DeleteFlaggedTasks(HWnd{7});
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].owner, HWnd{7});
    // The number in the question is 2, for `done` and `odd`; the task with flag 0 and the one
    // without a flag are not counted.
    EXPECT_EQ(asked_[0].text, FormatMessageText(SuiteString(kStrConfirmDeleteTasks), 2));
    EXPECT_EQ(asked_[0].caption, SuiteString(kStrSuiteCaption));
    EXPECT_EQ(asked_[0].type, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(Exists(done), answer == IDNO);
    EXPECT_EQ(Exists(odd), answer == IDNO);
    EXPECT_TRUE(Exists(open));
    EXPECT_TRUE(Exists(bare));
  }
}

TEST_F(DeleteFlaggedTasksTest, SaysSoWhenThereIsNothingToDelete) {
  // Answering yes means that a question asked by mistake would lead on to the deletion step and
  // not stop at the answer.
  answer_ = IDYES;
  DeleteFlaggedTasks(HWnd{7});  // an empty database
  ExpectNothingToDelete();

  // The helper expects exactly one box, so the first notice has to be dropped before the second
  // call.
  asked_.clear();
  const Oid open = Add(tasks_, {I2(kPropTaskFlag, 0)});
  const Oid bare = Add(tasks_, {Str(kPropSubject, u"no flag")});
  DeleteFlaggedTasks(HWnd{7});
  ExpectNothingToDelete();
  EXPECT_TRUE(Exists(open));
  EXPECT_TRUE(Exists(bare));
}

TEST_F(DeleteFlaggedTasksTest, DoesNothingWithoutASortableTasksDatabase) {
  answer_ = IDYES;
  ASSERT_TRUE(DeleteDatabase(tasks_));
  // The open fails before any text is loaded or box shown, so not even the notice that there is
  // nothing to delete appears.
  DeleteFlaggedTasks(HWnd{7});
  EXPECT_TRUE(asked_.empty());

  // Made without the flag's sort order, the database cannot be opened sorted on it.
  const Oid plain = Make(kTasksDbName, {});
  // The task is flagged and would be offered for deletion if the database had the sort order; no
  // box and a surviving record show an early return.
  const Oid done = Add(plain, {I2(kPropTaskFlag, 1)});
  DeleteFlaggedTasks(HWnd{7});
  EXPECT_TRUE(asked_.empty());
  EXPECT_TRUE(Exists(done));
}

TEST_F(DeleteFlaggedTasksTest, WithoutAnAnswerNothingIsDeleted) {
  // With no handler, the box's text goes to standard error, which is captured around the call.
  SetMessageBoxHandler(nullptr);  // unattended: the default answer is no
  const Oid done = Add(tasks_, {I2(kPropTaskFlag, 1)});
  ::testing::internal::CaptureStderr();
  DeleteFlaggedTasks(kNoWindow);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Exists(done));
  // Finding the question with the count 1 shows that the task was found and asked about, so it
  // survived by the answer and not because the walk missed it.
  EXPECT_NE(written.find(ToUtf8(FormatMessageText(SuiteString(kStrConfirmDeleteTasks), 1))),
            std::string::npos);
}

TEST(ParsePriorityPrefixTest, ReadsLetterDigitAndLength) {
  const struct {
    // The two rows with a NUL give their length explicitly, because a view made from the plain
    // literal would end at that NUL. The expected prefix lists letter, digit and length, the blank
    // included.
    std::u16string_view subject;
    bool ok;
    PriorityPrefix prefix;
  } cases[] = {
      {u"A1: Call", true, {u'A', u'1', 4}},
      {u"1A:x", true, {u'A', u'1', 3}},
      {u"B:", true, {u'B', 0, 2}},
      {u"B: x", true, {u'B', 0, 3}},
      {u"3:x", true, {0, u'3', 2}},
      {u"?: x", true, {0, 0, 3}},      // accepted, though it names no priority
      {u"A0: x", true, {u'A', 0, 4}},  // '0' is no priority digit
      {u"0A:", true, {0, 0, 3}},
      {u"AB:", true, {u'A', 0, 3}},
      {u"12: x", true, {0, u'1', 4}},
      {u"a1: x", true, {0, 0, 4}},         // letters are capitals only
      {u"A1:  x", true, {u'A', u'1', 4}},  // one blank only
      {u"AB", false, {}},
      {u"A", false, {}},
      {u"", false, {}},
      {u"A1 : x", false, {}},
      {u"Call A:", false, {}},
      {std::u16string_view(u"A\0:x", 4), false, {}},  // the subject ends at its NUL
      {std::u16string_view(u"A:\0 x", 5), true, {u'A', 0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.subject));
    // Values that no row expects, so a field left over from before the call shows up, in the
    // failing rows as well.
    PriorityPrefix prefix{u'Z', u'9', 99};  // reset by every call
    EXPECT_EQ(ParsePriorityPrefix(c.subject, &prefix), c.ok);
    EXPECT_EQ(prefix.letter, c.prefix.letter);
    EXPECT_EQ(prefix.digit, c.prefix.digit);
    EXPECT_EQ(prefix.length, c.prefix.length);
  }
}

TEST_F(PimTest, TaskLabelIsTheSubjectCutToTheBuffer) {
  const Oid call = Add(tasks_, {Str(kPropSubject, u"Call Bob")});
  const Oid bare = Add(tasks_, {I2(kPropTaskFlag, 0)});
  const struct {
    Oid record;
    // The length includes a terminator: "Call Bob" has 8 characters and needs 9, while 8 leaves
    // "Call Bo". The fallback "<?>" is cut by the same rule, so 3 leaves "<?".
    std::size_t maxLength;
    std::u16string_view expected;
  } cases[] = {
      {call, 100, u"Call Bob"}, {call, 9, u"Call Bob"}, {call, 8, u"Call Bo"},
      {call, 1, u""},           {bare, 100, u"<?>"},    {bare, 3, u"<?"},
  };
  for (const auto& c : cases) {
    // A successful call replaces old text, even when the result is empty, as with length 1.
    std::u16string label = u"junk";
    EXPECT_TRUE(TaskLabel(c.record, &label, c.maxLength));
    EXPECT_EQ(label, c.expected) << c.maxLength;
  }
  std::u16string label = u"kept";
  // One label goes through all three refusals, and the final check shows that none of them wrote
  // to it.
  EXPECT_FALSE(TaskLabel(call, &label, 0));
  EXPECT_FALSE(TaskLabel(Oid{999999}, &label, 100));
  // This record does have a subject, so the failure comes from its being in another database.
  const Oid contact = Add(contacts_, {Str(kPropSubject, u"not a task")});
  EXPECT_FALSE(TaskLabel(contact, &label, 100));
  EXPECT_EQ(label, u"kept");
}

TEST_F(PimTest, ContactLabelIsTheDisplayNameUpTo255Characters) {
  // 300 characters exceed the 255 that fit a buffer of kContactLabelLength with its terminator.
  const std::u16string longName(300, u'n');
  const Oid ann = Add(contacts_, {Str(kPropContactDisplayName, u"Ann Lee")});
  const Oid big = Add(contacts_, {Str(kPropContactDisplayName, longName)});
  // The record exists but has only a company name, which must not stand in for the display name.
  const Oid nameless = Add(contacts_, {Str(kPropCompanyName, u"Acme")});

  std::u16string label = u"junk";
  EXPECT_TRUE(ContactLabel(ann, &label));
  EXPECT_EQ(label, u"Ann Lee");
  EXPECT_TRUE(ContactLabel(big, &label));
  EXPECT_EQ(label, longName.substr(0, 255));
  EXPECT_TRUE(ContactLabel(nameless, &label));
  EXPECT_EQ(label, u"");
  // Unlike the other two label functions, this one clears the label before it opens the database,
  // so old text is lost even on failure.
  label = u"junk";
  EXPECT_FALSE(ContactLabel(Oid{999999}, &label));
  EXPECT_EQ(label, u"");  // emptied first, whatever happens
}

class AppointmentLabelTest : public PimTest {
 protected:
  // 2004-03-15 02:00 UTC is the evening of 3/14/2004 in New York (EST, before the change
  // to daylight time on April 4).
  const FileTime kUtcStart = At(2004, 3, 15, 2);
  // Midnight shows a wrong conversion: taken as UTC and moved five hours back to New York time, it
  // would become 3/13/2004.
  const FileTime kLocalMidnight = At(2004, 3, 14, 0);
  // Sets the zone for the life of each test, so the expected dates do not depend on the machine
  // running them. The first test asserts that it took effect.
  ScopedDeviceTimeZone zone_{u"America/New_York"};
};

TEST_F(AppointmentLabelTest, AddsTheStartsShortDateWhenItFits) {
  ASSERT_TRUE(zone_.ok());
  const Oid timed =
      Add(appointments_, {Str(kPropSubject, u"Dentist"), Time(kPropApptStart, kUtcStart)});
  // All-day starts are stored as local time and shown without conversion.
  const Oid allDay =
      Add(appointments_, {Str(kPropSubject, u"Dentist"), Time(kPropApptStart, kLocalMidnight),
                          I4(kPropApptAllDay, 1)});
  // Any all-day value but 1 is a timed appointment.
  const Oid notAllDay =
      Add(appointments_,
          {Str(kPropSubject, u"Dentist"), Time(kPropApptStart, kUtcStart), I4(kPropApptAllDay, 2)});
  const Oid noStart = Add(appointments_, {Str(kPropSubject, u"Dentist")});
  // Without a subject the label is just the date part, including the blank before its bracket.
  const Oid noSubject = Add(appointments_, {Time(kPropApptStart, kUtcStart)});
  // The subject is 12 characters long, so a buffer of 12 already cuts it to 11; the other one,
  // with 9 characters, just fits a buffer of 10.
  const Oid twelve =
      Add(appointments_, {Str(kPropSubject, u"Twelve chars"), Time(kPropApptStart, kUtcStart)});
  const Oid nine =
      Add(appointments_, {Str(kPropSubject, u"Nine char"), Time(kPropApptStart, kUtcStart)});

  // For "Dentist" the sum is 10 + 7 + 3 = 20, so a buffer of 21 takes the date and one of 20 does
  // not, although the full label has only 19 characters.
  const struct {
    Oid record;
    std::size_t bufferLength;
    std::u16string_view expected;
  } cases[] = {
      {timed, 64, u"Dentist (3/14/2004)"},
      {allDay, 64, u"Dentist (3/14/2004)"},
      {notAllDay, 64, u"Dentist (3/14/2004)"},
      // "3/14/2004)" + "Dentist" + 3 must stay below the buffer length.
      {timed, 21, u"Dentist (3/14/2004)"},
      {timed, 20, u"Dentist"},
      {noStart, 64, u"Dentist"},
      {noSubject, 64, u" (3/14/2004)"},
      {twelve, 10, u"Twelve ch"},  // too long: cut to the buffer, no date
      {twelve, 12, u"Twelve char"},
      {nine, 10, u"Nine char"},  // fits, without room for the date
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "record " << ToUint(c.record) << " buffer " << c.bufferLength);
    std::u16string label = u"junk";
    EXPECT_TRUE(AppointmentLabel(c.record, &label, c.bufferLength));
    EXPECT_EQ(label, c.expected);
    // Strictly less, because the buffer length leaves room for a terminator in every row.
    EXPECT_LT(label.size(), c.bufferLength);
  }
}

TEST_F(AppointmentLabelTest, FailsWithoutTouchingTheLabel) {
  const Oid timed =
      Add(appointments_, {Str(kPropSubject, u"Dentist"), Time(kPropApptStart, kUtcStart)});
  // The same subject in the tasks database: the record is readable there, but AppointmentLabel
  // looks only among the appointments.
  const Oid task = Add(tasks_, {Str(kPropSubject, u"Dentist")});
  std::u16string label = u"kept";
  // The record is valid, so the refusal is due to the length 0 alone; without that check,
  // bufferLength - 1 would wrap around to a huge value.
  EXPECT_FALSE(AppointmentLabel(timed, &label, 0));
  EXPECT_FALSE(AppointmentLabel(task, &label, 64));
  EXPECT_FALSE(AppointmentLabel(Oid{999999}, &label, 64));
  EXPECT_EQ(label, u"kept");
}

}  // namespace
}  // namespace qv::pim
