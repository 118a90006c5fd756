/*
 * Checks the hits built from matched records. A test writes records into a test database, has the
 * matcher recheck one for a search text, and passes the resulting MatchResult with the same open
 * database to a hit builder, whose title, texts, kind and date it then compares. The fixture fixes
 * the device's zone and clock, because the expected local dates and times depend on both. The
 * derived fixtures add recurring appointments with exceptions, recorded either in the device's own
 * zone or in another one. Zone records are read from the device, so they have to be built while
 * the clock still stands at a date the zone can be read for.
 */
#include "find/matching/hits.h"

#include <gtest/gtest.h>

#include "common/datetime/datetime_test_util.h"
#include "common/datetime/minute_time.h"
#include "common/pim/pim_schema.h"
#include "common/platform/clock.h"
#include "common/platform/resources.h"
#include "common/platform/time.h"
#include "find/matching/test_records.h"
#include "testing/recurrence_builder.h"
#include "testing/zone_record_builder.h"

namespace qv::find {
namespace {

using namespace qv::platform;

using datetime::test::FileTimeOf;
using datetime::test::VariantOf;

// The result carries no zone: the caller decides whether the fields mean UTC, as in a timed
// appointment's start, or a plain local date, as in an all-day one.
SystemTime At(int year, int month, int day, int hour = 0, int minute = 0) {
  return datetime::test::Date(year, month, day, hour, minute);
}
FileTime Stored(const SystemTime& st) {
  return FileTimeOf(st);
}
double Variant(const SystemTime& st) {
  return VariantOf(st);
}

// Hits in a zone west of UTC, with the default date and time pictures.
class HitsTest : public RecordTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test compares local times in
  // whatever zone the machine happens to have.
  void SetUp() override {
    RecordTest::SetUp();
    ASSERT_TRUE(zone_.ok());
  }

  // The context index is 1, not 0, so notes are searched only when searchType asks for them. A
  // record that doesn't match is reported as a failure, but the test goes on with the result as
  // the matcher left it.
  MatchResult Matched(DbHandle& db, Oid oid, std::u16string_view typed, int searchType = 1) {
    WorkerContext ctx = Context(1, searchType, kCaseInsensitive);
    MatchResult result;
    EXPECT_TRUE(RecheckRecord(ctx, db, db.database(), oid, Search(ctx, typed), &result));
    return result;
  }

  // Goes through Matched, so the text has to match the record even in tests that expect no hit; an
  // empty list then comes from the builder and not from the matcher. The builder gets the text as
  // well as the match, and of a series' exceptions it returns those that hold the text.
  std::vector<FindHit> Hits(DbHandle& db, Oid oid, std::u16string_view typed) {
    WorkerContext ctx = Context(1, kSearchTextCategories, kCaseInsensitive);
    return AppointmentHits(ctx, Search(ctx, typed), db, db.database(), Matched(db, oid, typed));
  }

  // The device's own zone as an appointment records it.
  std::vector<std::uint8_t> ZoneRecord() {
    TimeZoneInformation info;
    // The call depends on the overridden zone and clock alike, and it fails when the clock is
    // moved beyond the dates the zone can be read for. Records have to be built before a test does
    // that.
    EXPECT_NE(GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
    return qv::testing::BuildStoredZoneRecord(qv::testing::StoredZoneOf(info));
  }

  // Both overrides are members, so they are in force before SetUp runs and stay so until the test
  // object is destroyed.
  ScopedDeviceTimeZone zone_{u"America/New_York"};
  // The zone's rules are those in force on the device's today: 2004's, when daylight
  // time began on the first Sunday of April.
  ScopedClockOverride clock_{FileTimeOf(At(2004, 3, 10, 12))};
};

// The search text is found in the company name, while the title comes from the display name and
// the right column from the telephone number: a hit doesn't have to show the text that matched.
TEST_F(HitsTest, ContactHitCarriesTheNoDateValue) {
  DbHandle contacts = MakeDatabase(pim::kContactsDbName);
  const Oid smith = Add(contacts, {Str(pim::kPropContactDisplayName, u"Smith, John"),
                                   Str(pim::kPropCompanyName, u"Acme"),
                                   Str(pim::kPropBusinessTelephone, u"+1 555 0100")});
  // Its company name matches as well, so the missing hit below is due to the absent display name
  // alone.
  const Oid nameless = Add(contacts, {Str(pim::kPropCompanyName, u"Acme"),
                                      Str(pim::kPropBusinessTelephone, u"+1 555 0101")});
  WorkerContext ctx = Context(2, kSearchTextCategories, kCaseInsensitive);
  const std::u16string label = SuiteString(kLabelContact);
  ASSERT_EQ(label, u"Contact");
  auto hit = ContactOrTaskHit(ctx, kHitContact, label, contacts, contacts.database(),
                              Matched(contacts, smith, u"acme"));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->oid, smith);
  EXPECT_EQ(hit->kind, kHitContact);
  EXPECT_EQ(hit->title, u"Smith, John");
  EXPECT_EQ(hit->left, u"Contact");
  EXPECT_EQ(hit->right, u"+1 555 0100");
  // Counted in days from 30 December 1899, as variant dates are, this is 1 January 4501, the date
  // the undated task in the next test stores.
  EXPECT_EQ(hit->date, 949998.0);
  EXPECT_FALSE(ContactOrTaskHit(ctx, kHitContact, label, contacts, contacts.database(),
                                Matched(contacts, nameless, u"acme")))
      << "a contact without a display name gives no hit";
}

// The stored date is midnight on 15 March. Taken as UTC and converted to New York it would become
// 7 PM on 14 March, so seeing the 15th in both the text and the date shows that no conversion took
// place.
TEST_F(HitsTest, TaskHitTakesItsDatesWithoutZoneConversion) {
  DbHandle tasks = MakeDatabase(pim::kTasksDbName);
  const Oid dated = Add(tasks, {Str(pim::kPropSubject, u"A1: Call Acme"),
                                MakeProp(pim::kPropTaskHitDate, Stored(At(2004, 3, 15))),
                                MakeProp(pim::kPropTaskShownDate, Stored(At(2004, 3, 15)))});
  const Oid undated = Add(tasks, {Str(pim::kPropSubject, u"Buy cards"),
                                  MakeProp(pim::kPropTaskHitDate, Stored(At(4501, 1, 1))),
                                  MakeProp(pim::kPropTaskShownDate, Stored(At(4501, 1, 1)))});
  WorkerContext ctx = Context(3, kSearchTextCategories, kCaseInsensitive);
  auto hit = ContactOrTaskHit(ctx, kHitTask, u"Task", tasks, tasks.database(),
                              Matched(tasks, dated, u"acme"));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->title, u"A1: Call Acme");
  EXPECT_EQ(hit->date, Variant(At(2004, 3, 15)));
  EXPECT_EQ(hit->right, u"3/15/2004");
  auto later = ContactOrTaskHit(ctx, kHitTask, u"Task", tasks, tasks.database(),
                                Matched(tasks, undated, u"cards"));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->right, u"") << "a date in 4501 is no date";
  EXPECT_EQ(later->date, kNoDateVariant);
}

TEST_F(HitsTest, AlarmNoteHitShowsItsLocalAlarmTime) {
  DbHandle notes = MakeAlarmNotes();
  const Oid numbered =
      Add(notes, {MakeProp(pim::kPropAlarmNoteNumber, std::int32_t{7}),
                  MakeProp(pim::kPropAlarmNoteTime, Stored(At(2004, 3, 14, 14, 30))),
                  MakeProp(pim::kPropAlarmNoteData, Blob{1})});
  const Oid unnumbered =
      Add(notes, {MakeProp(pim::kPropAlarmNoteTime, Stored(At(2004, 3, 14, 14, 30)))});
  WorkerContext ctx = Context(0, kSearchTextCategories, kCaseInsensitive);
  // The match is filled in by hand because only the builder is tested here: it finds the record by
  // its identifier, and the one-byte note data need not hold any text to search.
  MatchResult match;
  match.oid = numbered;
  auto hit = AlarmNoteHit(ctx, u"Alarm Note", notes, notes.database(), match);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->kind, kHitAlarmNote);
  // The hit refers to the note by its number, which is why the note without one gives no hit
  // below.
  EXPECT_EQ(hit->ref, 7u);
  // 14 March is the second Sunday of the month. The daylight rules in force since 2007 would
  // already apply at this moment and give 10:30, so this line also depends on the clock standing
  // in 2004.
  EXPECT_EQ(hit->title, u"3/14/2004  9:30 AM");  // 14:30 UTC is 09:30 in New York
  // The alarm time appears in the title only; the date field stays zero, unlike the no-date value
  // of a contact.
  EXPECT_EQ(hit->date, 0.0);
  match.oid = unnumbered;
  EXPECT_FALSE(AlarmNoteHit(ctx, u"Alarm Note", notes, notes.database(), match));
}

TEST_F(HitsTest, TimedAndAllDayAppointmentsShowTheirLocalDates) {
  DbHandle appointments = MakeDatabase(pim::kAppointmentsDbName);
  const Oid timed =
      Add(appointments, {Str(pim::kPropSubject, u"Dentist"),
                         MakeProp(pim::kPropApptStart, Stored(At(2004, 3, 14, 14, 0))),
                         MakeProp(pim::kPropApptAllDay, std::int32_t{0})});
  // An all-day start is the local date itself; west of UTC it must not move a day back.
  const Oid allDay = Add(appointments, {Str(pim::kPropSubject, u"Anna's birthday"),
                                        MakeProp(pim::kPropApptStart, Stored(At(2004, 4, 2))),
                                        MakeProp(pim::kPropApptAllDay, std::int32_t{1})});
  auto hits = Hits(appointments, timed, u"dentist");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].kind, kHitAppointment);
  EXPECT_EQ(hits[0].title, u"Dentist");
  EXPECT_EQ(hits[0].left, u"Appointment");
  EXPECT_EQ(hits[0].right, u"3/14/2004  9:00 AM");
  // Nine o'clock is the fraction 0.375 of the day. The comparison allows the few last-place
  // roundings that a conversion through another time format can bring.
  EXPECT_DOUBLE_EQ(hits[0].date, Variant(At(2004, 3, 14, 9, 0)));
  hits = Hits(appointments, allDay, u"birthday");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].kind, kHitAllDayAppointment);
  EXPECT_EQ(hits[0].left, u"All Day Event");
  EXPECT_EQ(hits[0].right, u"4/2/2004");
  EXPECT_DOUBLE_EQ(hits[0].date, Variant(At(2004, 4, 2)));
}

// The texts are chosen so that a search picks its source: "planning" is in the series' subject and
// in the moved exception's, "harbour" only in the relocated exception's location, and "room 4"
// only in the series' location.
class RecurringHitsTest : public HitsTest {
 protected:
  // A weekly meeting with one moved exception that has its own subject, and one whose
  // location changed.
  Oid AddMeeting(DbHandle& db, std::optional<std::u16string> subject,
                 std::vector<std::uint8_t> zone) {
    // The occurrence of Monday 22 March at 10:00 now takes place on Tuesday the 23rd at 15:00. The
    // original start names the occurrence being replaced; the start and end are the new ones, in
    // wall time of the zone recorded with the series.
    qv::testing::RecurrenceExceptionSpec moved;
    moved.start = datetime::SystemTimeToMinutes(At(2004, 3, 23, 15, 0));
    moved.end = moved.start + 60;
    moved.originalStart = datetime::SystemTimeToMinutes(At(2004, 3, 22, 10, 0));
    moved.subject = u"Planning moved";
    // It stays at its original time and has no subject of its own, so a hit on it has to take the
    // title from the series. The all-day field is set although the times span one hour, which lets
    // a test see that the field and not the times decides the kind.
    qv::testing::RecurrenceExceptionSpec relocated;
    relocated.start = datetime::SystemTimeToMinutes(At(2004, 3, 29, 10, 0));
    relocated.end = relocated.start + 60;
    relocated.originalStart = relocated.start;
    relocated.location = u"Harbour room";
    relocated.allDay = 1;
    // Times are minutes of the day: 600 is 10:00 and 660 is 11:00, in the series' zone.
    auto pattern = qv::testing::RecurrenceBuilder(1)
                       .PatternFields(1, 0x02)
                       .Modified(moved.originalStart)
                       .Modified(relocated.originalStart)
                       .Deleted(moved.originalStart)
                       .PatternRange(datetime::SystemTimeToMinutes(At(2004, 3, 15)),
                                     datetime::SystemTimeToMinutes(At(2004, 6, 28)))
                       .Times(600, 660)
                       .Exception(moved)
                       .Exception(relocated)
                       .Build();
    std::vector<PropVal> props;
    // Without a value the property is left out altogether, rather than stored as an empty string.
    if (subject) props.push_back(Str(pim::kPropSubject, *subject));
    props.push_back(Str(pim::kPropApptLocation, u"Room 4"));
    // Unlike the minutes in the pattern, this start is UTC: 15:00 is 10:00 in New York, the same
    // moment as minute 600 of the pattern.
    props.push_back(MakeProp(pim::kPropApptStart, Stored(At(2004, 3, 15, 15, 0))));
    props.push_back(MakeProp(pim::kPropApptAllDay, std::int32_t{0}));
    props.push_back(MakeProp(pim::kPropApptRecurrence, Blob(pattern.begin(), pattern.end())));
    // The matcher looks into the recurrence pattern only when this value is not zero; without it
    // no exception could match.
    props.push_back(MakeProp(pim::kPropApptIsRecurring, std::int16_t{1}));
    props.push_back(MakeProp(pim::kPropApptTimeZone, Blob(zone.begin(), zone.end())));
    return Add(db, props);
  }
};

TEST_F(RecurringHitsTest, SubjectAndExceptionMatchGiveTwoHits) {
  DbHandle appointments = MakeDatabase(pim::kAppointmentsDbName);
  const Oid meeting = AddMeeting(appointments, u"Planning", ZoneRecord());
  // The subject match sets the first flag, and the exception test then adds its own instead of
  // replacing it. Each flag accounts for one of the two hits, the series' first.
  EXPECT_EQ(Matched(appointments, meeting, u"planning").where, MATCH_TEXT | MATCH_EXCEPTION);
  auto hits = Hits(appointments, meeting, u"planning");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].title, u"Planning");
  EXPECT_EQ(hits[0].right, u"3/15/2004  10:00 AM");
  EXPECT_EQ(hits[1].title, u"Planning moved") << "the exception's own subject matched";
  EXPECT_EQ(hits[1].kind, kHitAppointment);
  // The exception's start is wall time in the recorded zone, here the device's own, so 15:00 stays
  // 3 PM. Treated as UTC, like the series' start, it would show as 10 AM.
  EXPECT_EQ(hits[1].right, u"3/23/2004  3:00 PM");
  EXPECT_DOUBLE_EQ(hits[1].date, Variant(At(2004, 3, 23, 15, 0)));
}

TEST_F(RecurringHitsTest, ExceptionMatchedByLocationShowsTheAppointmentSubject) {
  DbHandle appointments = MakeDatabase(pim::kAppointmentsDbName);
  const Oid meeting = AddMeeting(appointments, u"Planning", ZoneRecord());
  // No property of the series itself holds the text, so the text flag is absent and the series
  // gives no hit of its own beside the exception's.
  EXPECT_EQ(Matched(appointments, meeting, u"harbour").where, MATCH_EXCEPTION);
  auto hits = Hits(appointments, meeting, u"harbour");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, u"Planning");
  EXPECT_EQ(hits[0].kind, kHitAllDayAppointment);
  EXPECT_EQ(hits[0].left, u"All Day Event");
  EXPECT_EQ(hits[0].right, u"3/29/2004");
}

TEST_F(RecurringHitsTest, NoSubjectOrNoZoneGivesNoHit) {
  DbHandle appointments = MakeDatabase(pim::kAppointmentsDbName);
  const Oid untitled = AddMeeting(appointments, std::nullopt, ZoneRecord());
  // Makes sure that the record does match, through its location, so that the empty list below is
  // the builder's decision.
  EXPECT_NE(Matched(appointments, untitled, u"room 4").where, 0u);
  EXPECT_TRUE(Hits(appointments, untitled, u"room 4").empty()) << "no subject, no hit";
  auto shortZone = ZoneRecord();
  // One byte short of the 44 that a zone record needs.
  shortZone.resize(43);
  const Oid zoneless = AddMeeting(appointments, u"Planning", shortZone);
  // The series' own subject matches here too, yet the list is empty: the unusable zone record
  // drops that hit along with the exception's.
  EXPECT_TRUE(Hits(appointments, zoneless, u"planning").empty())
      << "an exception match with a zone record under 44 bytes gives nothing";
}

// Exceptions of a series recorded in Berlin, shown on a device in New York.
class ExceptionHitsTest : public HitsTest {
 protected:
  // The device is in Berlin only while the record is read. The override ends with the function, so
  // the hits are shown in New York again.
  std::vector<std::uint8_t> BerlinZoneRecord() {
    ScopedDeviceTimeZone berlin{u"Europe/Berlin"};
    EXPECT_TRUE(berlin.ok());
    return ZoneRecord();
  }

  static datetime::MinuteTime Minutes(const SystemTime& st) {
    return datetime::SystemTimeToMinutes(st);
  }

  // A weekly series with the given exceptions; its own subject and location match none
  // of the tests' texts.
  Oid AddSeries(DbHandle& db, bool seriesAllDay,
                const std::vector<qv::testing::RecurrenceExceptionSpec>& exceptions) {
    qv::testing::RecurrenceBuilder builder(1);
    // An all-day series spans the whole day, minutes 0 to 1440; a timed one runs from 10:00 to
    // 11:00.
    builder.PatternFields(1, 0x02)
        .PatternRange(Minutes(At(2004, 3, 15)), Minutes(At(2004, 12, 27)))
        .Times(seriesAllDay ? 0 : 600, seriesAllDay ? 1440 : 660);
    // An exception counts only with its occurrence among the deleted ones.
    for (const auto& exception : exceptions) {
      builder.Deleted(exception.originalStart);
      builder.Modified(exception.originalStart);
      builder.Exception(exception);
    }
    const auto pattern = builder.Build();
    const auto zone = BerlinZoneRecord();
    // The subject also serves as the title expected for an exception that has none of its own.
    return Add(db, {Str(pim::kPropSubject, u"Retreat"), Str(pim::kPropApptLocation, u"Lodge"),
                    MakeProp(pim::kPropApptStart, Stored(At(2004, 3, 15, seriesAllDay ? 0 : 10))),
                    MakeProp(pim::kPropApptAllDay, std::int32_t{seriesAllDay ? 1 : 0}),
                    MakeProp(pim::kPropApptRecurrence, Blob(pattern.begin(), pattern.end())),
                    MakeProp(pim::kPropApptIsRecurring, std::int16_t{1}),
                    MakeProp(pim::kPropApptTimeZone, Blob(zone.begin(), zone.end()))});
  }

  // The exception lasts an hour and keeps its original start. Subject, location and all-day field
  // are left for the test to set, since an absent field makes the exception follow its series.
  static qv::testing::RecurrenceExceptionSpec ExceptionAt(const SystemTime& start) {
    qv::testing::RecurrenceExceptionSpec exception;
    exception.start = Minutes(start);
    exception.end = exception.start + 60;
    exception.originalStart = exception.start;
    return exception;
  }
};

TEST_F(ExceptionHitsTest, AllDayAndStartFollowTheExceptionOrItsSeries) {
  struct Case {
    const char* what;
    bool seriesAllDay;
    // No value leaves the field out of the exception, so the series decides; 0 and 1 override the
    // series either way.
    std::optional<std::uint32_t> exceptionAllDay;
    SystemTime start;  // the exception's stored start, Berlin wall time
    std::int32_t kind;
    std::u16string right;
    SystemTime shown;
  };
  // In March Berlin is one hour ahead of UTC and New York five behind, so 15:00 becomes 14:00 UTC
  // and then 9:00 AM. All-day starts are not converted: midnight on 28 June in Berlin is 6 PM on
  // the 27th in New York, and the hit would land on the wrong day.
  const Case cases[] = {
      {"subject only, all-day series", true, std::nullopt, At(2004, 6, 28), kHitAllDayAppointment,
       u"6/28/2004", At(2004, 6, 28)},
      {"subject only, timed series", false, std::nullopt, At(2004, 3, 23, 15), kHitAppointment,
       u"3/23/2004  9:00 AM", At(2004, 3, 23, 9)},
      {"own all-day field in a timed series", false, 1u, At(2004, 3, 29), kHitAllDayAppointment,
       u"3/29/2004", At(2004, 3, 29)},
      {"own timed field in an all-day series", true, 0u, At(2004, 3, 23, 15), kHitAppointment,
       u"3/23/2004  9:00 AM", At(2004, 3, 23, 9)},
  };
  DbHandle appointments = MakeDatabase(pim::kAppointmentsDbName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto exception = ExceptionAt(c.start);
    exception.subject = u"Offsite";
    exception.allDay = c.exceptionAllDay;
    // The cases share one database, but each adds its own series and is looked up by identifier,
    // so earlier ones don't disturb it.
    const Oid series = AddSeries(appointments, c.seriesAllDay, {exception});
    const auto hits = Hits(appointments, series, u"offsite");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].title, u"Offsite");
    EXPECT_EQ(hits[0].kind, c.kind);
    EXPECT_EQ(hits[0].right, c.right);
    EXPECT_DOUBLE_EQ(hits[0].date, Variant(c.shown));
  }
}

TEST_F(ExceptionHitsTest, WithoutAUsableZoneTheStoredStartIsShown) {
  DbHandle appointments = MakeDatabase(pim::kAppointmentsDbName);
  auto exception = ExceptionAt(At(2004, 3, 23, 15));
  exception.location = u"Harbour";
  // Added while the clock still stands in 2004, because building the series reads Berlin's zone
  // from the device, which fails once the clock is moved.
  const Oid series = AddSeries(appointments, false, {exception});
  ASSERT_EQ(Matched(appointments, series, u"harbour").where, MATCH_EXCEPTION);
  // The device's zone cannot be read at a now beyond every date.
  clock_.Set(FileTime{~0ull});
  TimeZoneInformation info;
  // Confirms the condition the test rests on; if the zone could still be read, the start would be
  // converted to 9 AM.
  ASSERT_EQ(GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
  const auto hits = Hits(appointments, series, u"harbour");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, u"Retreat");
  EXPECT_EQ(hits[0].right, u"3/23/2004  3:00 PM");
  EXPECT_DOUBLE_EQ(hits[0].date, Variant(At(2004, 3, 23, 15)));
}

TEST_F(ExceptionHitsTest, ExceptionTextsEndAtTheirFirstNul) {
  DbHandle appointments = MakeDatabase(pim::kAppointmentsDbName);
  auto exception = ExceptionAt(At(2004, 3, 23, 15));
  // The explicit length, 4 + 1 + 6 = 11 units, keeps the NUL and the text behind it; built from
  // the literal alone, the string would end at "Trip".
  exception.subject = std::u16string(u"Trip\0secret", 11);
  exception.location = std::u16string(u"Dock\0hidden", 11);
  const Oid series = AddSeries(appointments, false, {exception});
  WorkerContext ctx = Context(1, kSearchTextCategories, kCaseInsensitive);
  // The matcher is called directly because Matched reports a miss as a failure. The tails are
  // already lower case, as a case-insensitive search text has to be.
  for (const char16_t* tail : {u"secret", u"hidden"}) {
    MatchResult result;
    EXPECT_FALSE(RecheckRecord(ctx, appointments, appointments.database(), series,
                               std::u16string(tail), &result))
        << "a text after the NUL matched";
  }
  const auto hits = Hits(appointments, series, u"trip");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, u"Trip");
}

}  // namespace
}  // namespace qv::find
