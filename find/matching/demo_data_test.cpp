// The demo data set searched as Find searches it: every kind of hit, with the title,
// texts and local date a user expects, in a zone west of UTC.
#include <gtest/gtest.h>

#include "common/datetime/datetime_test_util.h"
#include "common/pim/pim_schema.h"
#include "common/platform/clock.h"
#include "common/platform/resources.h"
#include "common/platform/time.h"
#include "find/matching/hits.h"
#include "find/matching/match.h"
#include "testing/demo_data.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using namespace qv::platform;

// One database as Search handles it. The index goes into the worker's context and picks the hit
// builder: 0 is alarm notes, 1 appointments, and the remaining two share a builder, with 2 for
// contacts and 3 for tasks.
struct Kind {
  int index;
  const char16_t* database;
  // When true, Search opens the category database and loads its table before it matches the first
  // record.
  bool categories;
};
constexpr Kind kAlarmNotes{0, pim::kAlarmNotesDbName, false};
constexpr Kind kAppointments{1, pim::kAppointmentsDbName, true};
constexpr Kind kContacts{2, pim::kContactsDbName, true};
constexpr Kind kTasks{3, pim::kTasksDbName, true};

// A local calendar moment as a variant date: whole days, plus the time as a fraction of a day, so
// 9:00 adds 0.375. Without hour and minute it is midnight, the form that all-day and dated task
// rows carry.
double Variant(int year, int month, int day, int hour = 0, int minute = 0) {
  return datetime::test::VariantOf(datetime::test::Date(year, month, day, hour, minute));
}

// Each test gets its own imported demo data. The zone and clock members are built before SetUp
// runs, so the import works under them as well as the search.
class DemoDataTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // A failed assertion here ends SetUp and keeps the test body from running, so no local time is
    // compared in the wrong zone.
    ASSERT_TRUE(zone_.ok());
    std::string error;
    ASSERT_TRUE(qv::testing::ImportDemoData(&error)) << error;
  }

  // Scans one database for the text and builds the hits of every match, as a search
  // worker does.
  std::vector<FindHit> Search(const Kind& kind, std::u16string_view typed,
                              int searchType = kSearchTextCategories) {
    WorkerContext ctx;
    ctx.index = kind.index;
    ctx.options.searchType = searchType;
    Oid db = kNoOid;
    DbHandle handle = OpenDatabase(&db, kind.database, 0, CEDB_AUTOINCREMENT);
    EXPECT_TRUE(handle);
    DbHandle categories;
    if (kind.categories) {
      Oid id = kNoOid;
      categories =
          OpenDatabase(&id, pim::kCategoriesDbName, pim::kPropCategoryName, CEDB_AUTOINCREMENT);
      // The context holds only a pointer, so the handle is declared outside this block to stay
      // open through matching and hit building.
      ctx.categoriesDb = &categories;
      EXPECT_TRUE(LoadCategoryTable(ctx));
    }
    // Folded once and used twice: for matching records, and again by AppointmentHits, which has to
    // find the matching exceptions anew.
    const std::u16string search = FoldSearchText(typed);
    ObjectInfo info;
    EXPECT_TRUE(OidGetInfo(db, &info));
    std::vector<MatchResult> matches;
    // The loop has no seek of its own: with CEDB_AUTOINCREMENT, reading a record moves the handle
    // on to the next one.
    SeekDatabase(handle, SeekType::Beginning, 0);
    for (std::uint32_t i = 0; i < info.database.numRecords; ++i) {
      MatchResult match;
      if (MatchCurrentRecord(ctx, handle, search, &match)) matches.push_back(match);
    }
    // Hits are built only after the scan has ended, because the builders seek on the same handle
    // and would move the scan's position.
    std::vector<FindHit> hits;
    for (const auto& match : matches) {
      switch (kind.index) {
        case 0:
          if (auto hit = AlarmNoteHit(ctx, SuiteString(kLabelAlarmNote), handle, db, match)) {
            hits.push_back(*hit);
          }
          break;
        case 1:
          for (auto& hit : AppointmentHits(ctx, search, handle, db, match))
            hits.push_back(hit);
          break;
        default: {
          const bool contact = kind.index == 2;
          auto hit = ContactOrTaskHit(ctx, contact ? kHitContact : kHitTask,
                                      SuiteString(contact ? kLabelContact : kLabelTask), handle, db,
                                      match);
          if (hit) hits.push_back(*hit);
        }
      }
    }
    return hits;
  }

  ScopedDeviceTimeZone zone_{u"America/New_York"};
  // The zone's rules are those in force on the device's today: 2004's, when daylight
  // time began on the first Sunday of April.
  ScopedClockOverride clock_{datetime::test::FileTimeOf(datetime::test::Date(2004, 3, 10, 12))};
};

// The checked fields of a FindHit. Here kind is a hit kind such as kHitContact, not the Kind
// above.
struct Expected {
  std::int32_t kind;
  std::u16string title;
  std::u16string left;
  std::u16string right;
  double date;
};

// Compares rows by position, so order counts. A wrong number of rows ends only this helper, before
// it can index past the end; the calling test goes on with its next search.
void ExpectHits(const std::vector<FindHit>& hits, const std::vector<Expected>& expected,
                const char* what) {
  ASSERT_EQ(hits.size(), expected.size()) << what;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].kind, expected[i].kind) << what << " #" << i;
    EXPECT_EQ(hits[i].title, expected[i].title) << what << " #" << i;
    EXPECT_EQ(hits[i].left, expected[i].left) << what << " #" << i;
    EXPECT_EQ(hits[i].right, expected[i].right) << what << " #" << i;
    EXPECT_DOUBLE_EQ(hits[i].date, expected[i].date) << what << " #" << i;
    EXPECT_NE(hits[i].oid, kNoOid) << what << " #" << i;
  }
}

TEST_F(DemoDataTest, ContactsByNameCategoryAndNotes) {
  ExpectHits(Search(kContacts, u"SMITH"),
             {{kHitContact, u"Smith, John", u"Contact", u"+1 (555) 010-0100", kNoDateVariant}},
             "name");
  // The typed word stands in none of the three titles: these contacts are found by category.
  auto business = Search(kContacts, u"business");
  ASSERT_EQ(business.size(), 3u);
  EXPECT_EQ(business[0].title, u"Smith, John");
  EXPECT_EQ(business[1].title, u"M\u00FCller, S\u00F8ren");
  EXPECT_EQ(business[2].title, u"Nakamura, Kenji");
  EXPECT_TRUE(Search(kContacts, u"hamburg").empty()) << "notes are not searched by default";
  ExpectHits(Search(kContacts, u"hamburg", kSearchNotesOnly),
             {{kHitContact, u"Smith, John", u"Contact", u"+1 (555) 010-0100", kNoDateVariant}},
             "notes");
}

TEST_F(DemoDataTest, AppointmentsTimedAllDayAndRecurring) {
  ExpectHits(Search(kAppointments, u"dentist"),
             {{kHitAppointment, u"Dentist", u"Appointment", u"3/14/2004  9:00 AM",
               Variant(2004, 3, 14, 9, 0)}},
             "timed");
  // Midnight of April 2 must stay as stored: moved by New York's five hours, it would show as 7 PM
  // on April 1.
  ExpectHits(Search(kAppointments, u"birthday"),
             {{kHitAllDayAppointment, u"Anna's birthday", u"All Day Event", u"4/2/2004",
               Variant(2004, 4, 2)}},
             "all-day");
  // The exception of 3/22, found by the two searches below, gives no row here: an exception is
  // matched on the texts it carries itself, not on the subject it takes from its series.
  ExpectHits(Search(kAppointments, u"planning"),
             {{kHitAppointment, u"Weekly planning", u"Appointment", u"3/1/2004  10:00 AM",
               Variant(2004, 3, 1, 10, 0)},
              {kHitAppointment, u"Weekly planning (moved)", u"Appointment", u"3/16/2004  3:00 PM",
               Variant(2004, 3, 16, 15, 0)},
              {kHitAllDayAppointment, u"Planning offsite", u"All Day Event", u"3/29/2004",
               Variant(2004, 3, 29)}},
             "recurring");
  // The second row bears the series' subject, since it was the exception's location that matched.
  // The series has no row at 3/1, as its own texts do not match.
  ExpectHits(Search(kAppointments, u"harbour"),
             {{kHitAppointment, u"Dentist", u"Appointment", u"3/14/2004  9:00 AM",
               Variant(2004, 3, 14, 9, 0)},
              {kHitAppointment, u"Weekly planning", u"Appointment", u"3/22/2004  10:00 AM",
               Variant(2004, 3, 22, 10, 0)}},
             "location, also of an exception");
  ExpectHits(Search(kAppointments, u"budget", kSearchNotesOnly),
             {{kHitAppointment, u"Weekly planning", u"Appointment", u"3/22/2004  10:00 AM",
               Variant(2004, 3, 22, 10, 0)}},
             "notes of an exception");
}

TEST_F(DemoDataTest, TasksAndAlarmNotes) {
  // The "A1: " is part of the stored subject; the hit builder copies the text and adds nothing.
  ExpectHits(Search(kTasks, u"acme"),
             {{kHitTask, u"A1: Call Acme about the contract", u"Task", u"3/15/2004",
               Variant(2004, 3, 15)}},
             "dated task");
  // The date comes from the record's own stored hit date: the builder sets kNoDateVariant by
  // itself only for contacts.
  ExpectHits(Search(kTasks, u"cards"),
             {{kHitTask, u"B: Buy holiday cards", u"Task", u"", kNoDateVariant}}, "undated task");
  // An alarm note's time is its title, and its date stays 0.0 because the builder sets none.
  ExpectHits(Search(kAlarmNotes, u"bank"),
             {{kHitAlarmNote, u"3/14/2004  8:30 AM", u"Alarm Note", u"", 0.0}}, "alarm note");
  // ExpectHits leaves ref out, so the note numbers are checked here.
  auto notes = Search(kAlarmNotes, u"the");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].ref, 1u);
  EXPECT_EQ(notes[1].ref, 2u);
}

}  // namespace
}  // namespace qv::find
