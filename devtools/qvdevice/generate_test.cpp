/*
 * Drives the generate command through RunQvdevice and checks what it leaves in the store, reading
 * databases back as records or as JSON dumps. The fixture adds further devices and runs commands
 * on a chosen one; reading records takes no device name and depends on a command having run first,
 * since it looks at the device that command used. Some tests compare whole dumps between devices,
 * others check items against the category records or decode the recurrence, ink and time values.
 * Tests that depend on local time set the zone, and one of them also the clock, before they
 * generate.
 */
#include "devtools/qvdevice/generate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "common/datetime/minute_time.h"
#include "common/datetime/recurrence.h"
#include "common/datetime/time_zone.h"
#include "common/pim/category_bitmap.h"
#include "common/pim/pim.h"
#include "common/pim/pim_schema.h"
#include "common/platform/clock.h"
#include "common/platform/ink/ink.h"
#include "common/platform/text.h"
#include "common/platform/time.h"
#include "devtools/qvdevice/command_test_fixture.h"
#include "devtools/qvdevice/db_json.h"

namespace qv::devtools {
namespace {

using namespace qv::platform;

// The same-seed test goes through these one by one. The categories are among them, though they are
// not required to differ between seeds.
const char16_t* const kGeneratedDatabases[] = {pim::kCategoriesDbName, pim::kContactsDbName,
                                               pim::kAppointmentsDbName, pim::kTasksDbName,
                                               pim::kAlarmNotesDbName};

// The pointer leads into `record` and dies with it. In the loops below the range-for keeps the
// document returned by Read alive, so the pointer holds for one pass of the body. A missing
// property gives null, so callers check for it wherever an item may lack the property.
const PropVal* Find(const DatabaseDoc::Record& record, PropId id) {
  for (const PropVal& prop : record.props) {
    if (prop.propid == id) return &prop;
  }
  return nullptr;
}

// Lets one test hold several devices side by side, so that two runs of generate can be compared
// without the second adding to the items of the first.
class GenerateTest : public CommandTest {
 protected:
  // A new device beside the fixture's; commands name it with --device.
  std::string NewDevice(const std::string& name) {
    const std::string path = (root() / name).string();
    std::ostringstream out;
    std::ostringstream err;
    // ASSERT_ macros return without a value, so a helper that returns something has to use
    // EXPECT_.
    EXPECT_EQ(RunQvdevice({"init", "--device", path}, out, err), 0) << err.str();
    return path;
  }

  CommandResult RunOn(const std::string& device, std::vector<std::string> args) {
    // Puts the option in front: {"db", "dump"} becomes {"--device", device, "db", "dump"}. `args`
    // is a copy, so a command list that a test reuses stays as it was.
    args.insert(args.begin(), {"--device", device});
    std::ostringstream out;
    std::ostringstream err;
    CommandResult result;
    result.status = RunQvdevice(std::move(args), out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  std::string Dump(const std::string& device, const char16_t* name) {
    auto result = RunOn(device, {"db", "dump", ToUtf8(name), "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }

  // Reads a database of the device last used.
  static DatabaseDoc Read(const char16_t* name) {
    DatabaseDoc doc;
    std::string error;
    EXPECT_TRUE(ReadDatabase(name, &doc, &error)) << error;
    return doc;
  }

  // Every category bitmap of the items is whole 4-byte words naming stored categories,
  // and each category's three counts equal the items filed under it.
  static void ExpectCategoryCountsMatchTheItems(
      const std::map<std::int16_t, std::array<int, 3>>& countsBefore = {}) {
    // What one category record claims: its name and its counts in the order contacts,
    // appointments, tasks. The index t below follows that same order in countIds, items and
    // counted.
    struct Stored {
      std::u16string name;
      std::array<int, 3> counts{};
    };
    std::map<std::int16_t, Stored> stored;
    std::set<std::u16string> names;
    for (const auto& record : Read(pim::kCategoriesDbName).records) {
      const auto id = std::get<std::int16_t>(Find(record, pim::kPropCategoryId)->val);
      Stored category{*Find(record, pim::kPropCategoryName)->AsString(), {}};
      const PropId countIds[] = {pim::kPropCategoryContactCount, pim::kPropCategoryAppointmentCount,
                                 pim::kPropCategoryTaskCount};
      for (std::size_t t = 0; t < 3; ++t) {
        const PropVal* count = Find(record, countIds[t]);
        // A failed ASSERT_ leaves only this helper; the calling test goes on.
        ASSERT_NE(count, nullptr) << ToUtf8(category.name);
        category.counts[t] = std::get<std::int16_t>(count->val);
      }
      // Names are folded first, so "Business" beside "BUSINESS" counts as a duplicate.
      EXPECT_TRUE(names.insert(FoldCase(category.name)).second) << "one record per name";
      EXPECT_TRUE(stored.emplace(id, category).second) << "one record per identifier";
    }
    // Starts from counts that were stored before generate ran and have no items behind them. With
    // {9, {4, 0, 2}} and three contacts filed under 9, the record has to say 7 contacts.
    std::map<std::int16_t, std::array<int, 3>> counted = countsBefore;
    const char16_t* const items[] = {pim::kContactsDbName, pim::kAppointmentsDbName,
                                     pim::kTasksDbName};
    for (std::size_t t = 0; t < 3; ++t) {
      int filed = 0;
      for (const auto& record : Read(items[t]).records) {
        const PropVal* bitmap = Find(record, pim::kPropCategories);
        // An item without categories has no bitmap at all; one that is present must hold at least
        // one word.
        if (bitmap == nullptr) continue;
        const Blob& bits = *bitmap->AsBlob();
        ASSERT_FALSE(bits.empty());
        ASSERT_EQ(bits.size() % 4, 0u);
        ++filed;
        // Tries every bit the bitmap has room for: 4 bytes cover identifiers 0 to 31, 8 bytes 0 to
        // 63. A bit set for a category that is not stored is therefore caught as well.
        for (std::int32_t id = 0; id < static_cast<std::int32_t>(bits.size() * 8); ++id) {
          if (!pim::CategoryBitSet(bits, id)) continue;
          ASSERT_TRUE(stored.count(static_cast<std::int16_t>(id))) << "bit " << id;
          ++counted[static_cast<std::int16_t>(id)][t];
        }
      }
      // With no filed items of a kind, the comparison below would pass on zeros and prove nothing.
      EXPECT_GT(filed, 0) << ToUtf8(items[t]);
    }
    for (const auto& [id, category] : stored) {
      // For a category that no item names, counted[id] creates {0, 0, 0}, so its stored counts
      // must be zero, too.
      EXPECT_EQ(category.counts, counted[id]) << ToUtf8(category.name);
    }
  }
};

TEST_F(GenerateTest, SameSeedWritesTheSameDatabasesAndAnotherSeedOthers) {
  const std::vector<std::string> command = {
      "generate", "--contacts", "120", "--appointments", "120", "--tasks", "80", "--notes", "30"};
  // Works on a copy of the command, so each call carries exactly one --seed.
  auto withSeed = [&](const char* seed) {
    auto args = command;
    args.insert(args.end(), {"--seed", seed});
    return args;
  };
  const std::string first = NewDevice("first");
  const std::string again = NewDevice("again");
  const std::string other = NewDevice("other");
  ASSERT_EQ(RunOn(first, withSeed("7")).status, 0);
  ASSERT_EQ(RunOn(again, withSeed("7")).status, 0);
  ASSERT_EQ(RunOn(other, withSeed("8")).status, 0);
  for (const char16_t* name : kGeneratedDatabases) {
    SCOPED_TRACE(ToUtf8(name));
    const std::string dump = Dump(first, name);
    // Keeps two nearly empty dumps from passing as equal.
    EXPECT_GT(dump.size(), 1000u);
    EXPECT_EQ(Dump(again, name), dump);
    if (name != pim::kCategoriesDbName) {
      EXPECT_NE(Dump(other, name), dump);
    }
  }

  // Each kind has its own random stream: fewer tasks and no appointments leave the
  // contacts of the seed as they were.
  const std::string fewer = NewDevice("fewer");
  ASSERT_EQ(RunOn(fewer, {"generate", "--contacts", "120", "--tasks", "3", "--seed", "7"}).status,
            0);
  EXPECT_EQ(Dump(fewer, pim::kContactsDbName), Dump(first, pim::kContactsDbName));
}

TEST_F(GenerateTest, DatesSpreadAroundTheChosenDay) {
  ScopedDeviceTimeZone zone(u"Europe/Berlin");
  ASSERT_TRUE(zone.ok());
  FileTime noon;
  // 11:00 UTC on Tuesday 16 March 2004 is 12:00 in Berlin, which is one hour ahead until summer
  // time starts. At noon the local and the UTC date are the same.
  ASSERT_TRUE(SystemTimeToFileTime(SystemTime{2004, 3, 2, 16, 11, 0, 0, 0}, &noon));
  // Has to be in force before the run with "today", which takes its date from this clock.
  ScopedClockOverride clock(noon);
  const std::vector<std::string> command = {"generate", "--appointments", "40", "--tasks",
                                            "40",       "--notes",        "10"};
  auto around = [&](const std::string& device, const char* date) {
    auto args = command;
    // A null date leaves --around out, which gives the command's own default day.
    if (date != nullptr) args.insert(args.end(), {"--around", date});
    EXPECT_EQ(RunOn(device, args).status, 0);
  };
  const std::string standard = NewDevice("standard");
  const std::string today = NewDevice("today");
  const std::string named = NewDevice("named");
  around(standard, nullptr);
  around(today, "today");
  around(named, "2004-03-16");
  for (const char16_t* name :
       {pim::kAppointmentsDbName, pim::kTasksDbName, pim::kAlarmNotesDbName}) {
    SCOPED_TRACE(ToUtf8(name));
    // The device's local date is 2004-03-16; without --around the dates spread around
    // 2004-03-15.
    EXPECT_EQ(Dump(today, name), Dump(named, name));
    // The two centres are just one day apart, and that must show in each of the three databases.
    EXPECT_NE(Dump(today, name), Dump(standard, name));
  }
}

TEST_F(GenerateTest, CountsAndCategoryUsageAgreeWithTheItems) {
  auto result = Run({"generate", "--contacts", "150", "--appointments", "100", "--tasks", "100",
                     "--notes", "20", "--seed", "3"});
  ASSERT_EQ(result.status, 0) << result.err;
  // rfind with position 0 can match only at the start, so this is a prefix test. The number of
  // recurring appointments that follows is left open, as it depends on the seed.
  EXPECT_EQ(result.out.rfind("generated 150 contacts, 100 appointments (", 0), 0u) << result.out;
  EXPECT_NE(result.out.find(" recurring), 100 tasks, 20 alarm notes (seed 3) in "),
            std::string::npos)
      << result.out;
  // One newline in all: the summary is a single line.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
  EXPECT_EQ(Read(pim::kContactsDbName).records.size(), 150u);
  EXPECT_EQ(Read(pim::kAppointmentsDbName).records.size(), 100u);
  EXPECT_EQ(Read(pim::kTasksDbName).records.size(), 100u);
  ExpectCategoryCountsMatchTheItems();
  const std::size_t categories = Read(pim::kCategoriesDbName).records.size();

  // A second run adds to the same categories and numbers its notes after the first's.
  ASSERT_EQ(
      Run({"generate", "--contacts", "40", "--tasks", "60", "--notes", "5", "--seed", "4"}).status,
      0);
  // No starting counts are passed here: all the items of both runs are in the store, so the counts
  // must equal what is filed now, 190 contacts included.
  ExpectCategoryCountsMatchTheItems();
  // The second run may raise counts but must not add records for categories that exist.
  EXPECT_EQ(Read(pim::kCategoriesDbName).records.size(), categories);
  std::vector<std::int32_t> numbers;
  for (const auto& record : Read(pim::kAlarmNotesDbName).records) {
    numbers.push_back(std::get<std::int32_t>(Find(record, pim::kPropAlarmNoteNumber)->val));
    // The notification property stays 0: generate puts no handle into it.
    EXPECT_EQ(std::get<std::uint32_t>(Find(record, pim::kPropAlarmNoteNotification)->val), 0u);
  }
  // 20 notes of the first run and 5 of the second give 1 to 25. The vectors are compared in order,
  // so a gap, a repeated number or a different read order fails.
  std::vector<std::int32_t> expected(25);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(numbers, expected);

  // Tasks: completed and open ones, and priority prefixes the suite reads.
  int done = 0;
  int prefixed = 0;
  for (const auto& record : Read(pim::kTasksDbName).records) {
    // The comparison yields 0 or 1, so this adds one for each completed task.
    done += std::get<std::int16_t>(Find(record, pim::kPropTaskFlag)->val) != 0;
    pim::PriorityPrefix prefix;
    prefixed += pim::ParsePriorityPrefix(*Find(record, pim::kPropSubject)->AsString(), &prefix);
  }
  EXPECT_GT(done, 0);
  // The two runs made 100 and 60 tasks, 160 in all. Strict bounds on both sides demand a mixture,
  // not all of one sort.
  EXPECT_LT(done, 160);
  EXPECT_GT(prefixed, 0);
  EXPECT_LT(prefixed, 160);
}

TEST_F(GenerateTest, StoredCategoriesKeepTheirIdentifiersAndCounts) {
  // Each record gives a name, an identifier and the contact, appointment and task counts: Zeta is
  // 0 with 5, 6, 7 and BUSINESS is 9 with 4, 0, 2. No items are imported, so these counts have
  // nothing behind them. The string is raw, so its double backslash is JSON's escape for a single
  // one.
  const auto file = WriteFile("categories.json", R"({"databases": [
    {"name": "\\Categories Database", "sortOrders": [{"prop": "0x4001001F"}], "records": [
      {"props": [["0x4001001F", "Zeta"], ["0x40020002", 0], ["0x40040002", 5],
                 ["0x40050002", 6], ["0x40060002", 7]]},
      {"props": [["0x4001001F", "BUSINESS"], ["0x40020002", 9], ["0x40040002", 4],
                 ["0x40050002", 0], ["0x40060002", 2]]}]}]})");
  ASSERT_EQ(Run({"db", "import", file.string()}).status, 0);
  ASSERT_EQ(Run({"generate", "--contacts", "80", "--appointments", "40", "--tasks", "40"}).status,
            0);
  // Zeta is on no generated item; Business kept its own identifier and counts.
  ExpectCategoryCountsMatchTheItems({{0, {5, 6, 7}}, {9, {4, 0, 2}}});
  const auto categories = Read(pim::kCategoriesDbName).records;
  // The name is still in capitals, so the items were filed under the imported record and it was
  // not rewritten. Its contact count started at 4 and must have grown.
  EXPECT_EQ(*Find(categories[1], pim::kPropCategoryName)->AsString(), u"BUSINESS");
  EXPECT_GT(std::get<std::int16_t>(Find(categories[1], pim::kPropCategoryContactCount)->val), 4);
}

TEST_F(GenerateTest, TooManyAlarmNotesChangeNothing) {
  // One note that already holds number 65530 leaves 65531 to 65535 free, which is five numbers.
  const auto file = WriteFile("notes.json", R"({"databases": [
    {"name": "QuorvaneAlarmNotes", "type": 805437441, "sortOrders": [{"prop": "0x00000003"},
     {"prop": "0x00010013"}, {"prop": "0x00020040"}],
     "records": [{"props": [["0x00000003", 65530], ["0x00010013", 0]]}]}]})");
  ASSERT_EQ(Run({"db", "import", file.string()}).status, 0);
  // The listing serves as a snapshot of the store, compared again after the refused run.
  const std::string before = Run({"db", "list"}).out;

  // Contacts are asked for as well, to show that the excess notes stop the whole command and not
  // just their own part.
  auto full = Run({"generate", "--contacts", "10", "--notes", "6"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err,
            "qvdevice: generate: alarm notes are numbered 1 to 65535 and 65530 is taken: at most "
            "5 more fit\n");
  EXPECT_EQ(Run({"db", "list"}).out, before);

  // Exactly as many as fit: the sixth record then carries the last number, 65535.
  ASSERT_EQ(Run({"generate", "--notes", "5"}).status, 0);
  const auto notes = Read(pim::kAlarmNotesDbName).records;
  ASSERT_EQ(notes.size(), 6u);
  EXPECT_EQ(std::get<std::int32_t>(Find(notes[5], pim::kPropAlarmNoteNumber)->val), 65535);
}

// What the reader reports of one recurrence blob.
struct PatternSeen : datetime::RecurrenceVisitor {
  // One changed occurrence: its times and the raw bytes of each overridden field, paired with the
  // flag that says which field it is.
  struct Exception {
    datetime::MinuteTime start = 0;
    datetime::MinuteTime end = 0;
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> fields;
  };
  datetime::MinuteTime startDate = 0;
  std::uint32_t startOffset = 0;
  datetime::MinuteTime endDate = 0;
  std::vector<Exception> exceptions;

  int OnPattern(datetime::MinuteTime start, std::uint32_t startTimeOffset, datetime::MinuteTime end,
                std::uint32_t) override {
    startDate = start;
    startOffset = startTimeOffset;
    endDate = end;
    return 0;
  }
  // Opens a new entry, to which the field calls that follow are added.
  int OnExceptionTimes(datetime::MinuteTime start, datetime::MinuteTime end) override {
    exceptions.push_back({start, end, {}});
    return datetime::kVisitGoOn;
  }
  // Relies on OnExceptionTimes having come first: back() on an empty vector is undefined. The
  // bytes are copied because a span only points at memory it does not own.
  int OnExceptionField(std::span<const std::uint8_t> bytes, std::uint16_t flag) override {
    exceptions.back().fields.emplace_back(flag,
                                          std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return datetime::kVisitGoOn;
  }
};

// Converts with the time zone in force at the call, so a caller must still hold the zone its data
// was generated in.
datetime::MinuteTime LocalMinutes(FileTime utc) {
  FileTime local;
  EXPECT_TRUE(FileTimeToLocalFileTime(utc, &local));
  return datetime::FileTimeToMinutes(local);
}

TEST_F(GenerateTest, RecurrenceBlobsReadBackAndAgreeWithTheirAppointment) {
  ScopedDeviceTimeZone zone(u"Europe/Berlin");
  ASSERT_TRUE(zone.ok());
  // Many appointments, so that the random choices bring up patterns with and without exceptions
  // and each kind of field checked at the end.
  ASSERT_EQ(Run({"generate", "--appointments", "300", "--seed", "5"}).status, 0);
  int withExceptions = 0;
  int withoutExceptions = 0;
  std::map<std::uint16_t, int> fieldsSeen;
  for (const auto& record : Read(pim::kAppointmentsDbName).records) {
    const PropVal* zoneRecord = Find(record, pim::kPropApptTimeZone);
    ASSERT_NE(zoneRecord, nullptr);
    EXPECT_EQ(zoneRecord->AsBlob()->size(), datetime::kStoredZoneRecordSize);
    const PropVal* blob = Find(record, pim::kPropApptRecurrence);
    const auto recurring = std::get<std::int16_t>(Find(record, pim::kPropApptIsRecurring)->val);
    // The flag and the blob go together: a recurring appointment without a pattern fails, and so
    // does a pattern on a single one.
    EXPECT_EQ(recurring != 0, blob != nullptr);
    if (blob == nullptr) continue;

    PatternSeen seen;
    const Blob& bytes = *blob->AsBlob();
    ASSERT_EQ(datetime::ReadRecurrence(bytes.data(), bytes.size(), seen),
              datetime::RecurrenceRead::kWalked);
    // The pattern starts where the appointment does, in the device's wall time.
    const auto start = std::get<FileTime>(Find(record, pim::kPropApptStart)->val);
    // The blob splits the start into midnight and minutes after it. An appointment at 09:30 local
    // time has a startOffset of 570.
    EXPECT_EQ(seen.startDate + seen.startOffset, LocalMinutes(start));
    EXPECT_EQ(seen.startDate % datetime::kMinutesPerDay, 0u);
    EXPECT_GT(seen.endDate, seen.startDate);
    (seen.exceptions.empty() ? withoutExceptions : withExceptions)++;
    for (const auto& exception : seen.exceptions) {
      EXPECT_GT(exception.end, exception.start);
      EXPECT_FALSE(exception.fields.empty());
      for (const auto& [flag, field] : exception.fields) {
        ++fieldsSeen[flag];
        switch (flag) {
          case datetime::kOverrideSubject:
          case datetime::kOverrideLocation:
            EXPECT_FALSE(field.empty());
            // The text is UTF-16, two bytes a unit, so an odd length would mean a cut character.
            EXPECT_EQ(field.size() % 2, 0u);
            break;
          case datetime::kOverrideNotes:
            // An exception's notes are an ink note like those of the items, not plain text.
            EXPECT_TRUE(InkToString(field).has_value());
            break;
          case datetime::kOverrideAllDay:
            // The value 1 as a 32-bit little-endian number.
            EXPECT_EQ(field, (std::vector<std::uint8_t>{1, 0, 0, 0}));
            EXPECT_EQ(exception.start % datetime::kMinutesPerDay, 0u);
            break;
          default:
            // A new kind of field fails here until it gets a check of its own.
            ADD_FAILURE() << "unexpected field " << flag;
        }
      }
    }
  }
  EXPECT_GT(withExceptions, 0);
  EXPECT_GT(withoutExceptions, 0);
  for (std::uint16_t flag : {datetime::kOverrideSubject, datetime::kOverrideLocation,
                             datetime::kOverrideNotes, datetime::kOverrideAllDay}) {
    // Each case of the switch must have run at least once; otherwise its checks would pass unused.
    EXPECT_GT(fieldsSeen[flag], 0) << "flag " << flag;
  }
}

TEST_F(GenerateTest, EveryNoteIsAnInkNoteWithText) {
  ASSERT_EQ(Run({"generate", "--contacts", "100", "--appointments", "100", "--tasks", "100",
                 "--notes", "30"})
                .status,
            0);
  // The items share one property for their notes, while alarm notes keep theirs in another.
  const std::pair<const char16_t*, PropId> notes[] = {
      {pim::kContactsDbName, pim::kPropNotes},
      {pim::kAppointmentsDbName, pim::kPropNotes},
      {pim::kTasksDbName, pim::kPropNotes},
      {pim::kAlarmNotesDbName, pim::kPropAlarmNoteData},
  };
  int strokes = 0;
  for (const auto& [database, id] : notes) {
    SCOPED_TRACE(ToUtf8(database));
    int found = 0;
    for (const auto& record : Read(database).records) {
      const PropVal* note = Find(record, id);
      // Notes are optional on an item; the check after the loop only demands that each database
      // has some.
      if (note == nullptr) continue;
      ++found;
      const auto text = InkToString(*note->AsBlob());
      ASSERT_TRUE(text.has_value());
      EXPECT_FALSE(text->empty());
      EXPECT_EQ(text->find(u'{'), std::u16string::npos) << ToUtf8(*text);
      InkNote ink;
      ASSERT_TRUE(ParseInkNote(*note->AsBlob(), &ink));
      // Adds one per note that has a drawing, whatever its number of strokes. The total runs over
      // all four databases, so not every one of them needs a drawing.
      strokes += !ink.strokes.empty();
    }
    EXPECT_GT(found, 0);
  }
  EXPECT_GT(strokes, 0);
}

// Local wall times of a generated data set, read in the zone it was made in.
struct WallTimes {
  // The first three vectors run in step: entry i of each belongs to the same appointment, in read
  // order. That lets two data sets be compared by index.
  std::vector<FileTime> stored;
  std::vector<bool> allDay;
  std::vector<datetime::MinuteTime> local;
  std::vector<FileTime> taskDates;
  std::vector<FileTime> alarmsStored;
  std::vector<datetime::MinuteTime> alarmsLocal;
};

TEST_F(GenerateTest, TimedStartsAreStoredInUtcAndDatesAsLocalDates) {
  const std::vector<std::string> command = {"generate", "--appointments", "150", "--tasks",
                                            "60",       "--notes",        "30"};
  auto generateIn = [&](const char16_t* zoneId, const std::string& device) {
    // Must last through the loops below, not just the command, because LocalMinutes converts with
    // the zone in force.
    ScopedDeviceTimeZone zone(zoneId);
    EXPECT_TRUE(zone.ok());
    EXPECT_EQ(RunOn(device, command).status, 0);
    WallTimes times;
    for (const auto& record : Read(pim::kAppointmentsDbName).records) {
      const auto start = std::get<FileTime>(Find(record, pim::kPropApptStart)->val);
      times.stored.push_back(start);
      times.allDay.push_back(std::get<std::int32_t>(Find(record, pim::kPropApptAllDay)->val) ==
                             pim::kAllDayValue);
      times.local.push_back(LocalMinutes(start));
    }
    for (const auto& record : Read(pim::kTasksDbName).records) {
      const auto date = std::get<FileTime>(Find(record, pim::kPropTaskHitDate)->val);
      // Both date properties of a task carry the same value, also when it has no date.
      EXPECT_EQ(std::get<FileTime>(Find(record, pim::kPropTaskShownDate)->val), date);
      times.taskDates.push_back(date);
    }
    for (const auto& record : Read(pim::kAlarmNotesDbName).records) {
      const auto alarm = std::get<FileTime>(Find(record, pim::kPropAlarmNoteTime)->val);
      times.alarmsStored.push_back(alarm);
      times.alarmsLocal.push_back(LocalMinutes(alarm));
      // A note's stamp lies before the time it rings.
      EXPECT_LT(std::get<FileTime>(Find(record, pim::kPropAlarmNoteStamp)->val).value, alarm.value);
    }
    return times;
  };
  // The zones lie on either side of UTC, so a date wrongly converted would move. Midnight of 15
  // January is 05:00 UTC that day in New York, but 11:00 UTC on the 14th in Auckland.
  const WallTimes west = generateIn(u"America/New_York", NewDevice("west"));
  const WallTimes east = generateIn(u"Pacific/Auckland", NewDevice("east"));

  ASSERT_EQ(west.stored.size(), 150u);
  // Equal vectors also have equal lengths, so the indexes into `east` below stay in range.
  ASSERT_EQ(east.allDay, west.allDay);
  int allDay = 0;
  for (std::size_t i = 0; i < west.stored.size(); ++i) {
    SCOPED_TRACE(i);
    if (west.allDay[i]) {
      // The local date itself, whatever the zone.
      ++allDay;
      EXPECT_EQ(east.stored[i], west.stored[i]);
      EXPECT_EQ(west.stored[i].value % kFileTimePerDay, 0u);
    } else {
      // The same wall time, so a different moment.
      EXPECT_EQ(east.local[i], west.local[i]);
      EXPECT_NE(east.stored[i], west.stored[i]);
      // Timed appointments start on a quarter of an hour, as seen on the local clock.
      EXPECT_EQ(west.local[i] % 15, 0u);
    }
  }
  EXPECT_GT(allDay, 0);
  EXPECT_LT(allDay, 150);

  EXPECT_EQ(east.taskDates, west.taskDates);
  FileTime noDate;
  // A task without a date holds a fixed date in its place, converted here to the form the records
  // use.
  ASSERT_TRUE(SystemTimeToFileTime(datetime::NoDate(), &noDate));
  const auto undated = std::count(west.taskDates.begin(), west.taskDates.end(), noDate);
  EXPECT_GT(undated, 0);
  // Of the 60 tasks some must be undated and some dated.
  EXPECT_LT(undated, 60);
  for (const FileTime date : west.taskDates)
    EXPECT_EQ(date.value % kFileTimePerDay, 0u);

  EXPECT_EQ(east.alarmsLocal, west.alarmsLocal);
  // The same local alarm times in two zones are different moments, so the stored values cannot all
  // agree.
  EXPECT_NE(east.alarmsStored, west.alarmsStored);
}

}  // namespace
}  // namespace qv::devtools
