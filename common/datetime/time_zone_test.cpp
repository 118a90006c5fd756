/*
 * Checks the conversion from UTC to the device's local time and the offset between an
 * appointment's zone and the device's, mainly in the minutes around the transitions. Each test
 * pins the device's zone before it initialises a zone object, because that object copies the
 * platform's rules once and does not look again. The case tables then run through a single object,
 * so its cached transition moments are reused within a year and recomputed when a case moves to
 * another one.
 */
#include "common/datetime/time_zone.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/datetime/datetime_test_util.h"
#include "common/platform/clock.h"
#include "testing/zone_record_builder.h"

namespace qv::datetime {
namespace {

using qv::testing::BuildStoredZoneRecord;
using qv::testing::StoredZone;
using test::FileTimeOf;
using test::Date;

// Pins the device's zone, and the clock, so that the zone's current rules are the ones
// of mid-2024.
class PinnedZone {
 public:
  // Both overrides are members, so they last as long as this object. It has to exist before
  // InitDeviceZone or InitZoneOffset is called.
  explicit PinnedZone(std::u16string_view zoneId)
      : zone_(zoneId), clock_(FileTimeOf(Date(2024, 6, 1, 12, 0))) {}
  bool ok() const { return zone_.ok(); }

 private:
  platform::ScopedDeviceTimeZone zone_;
  platform::ScopedClockOverride clock_;
};

struct LocalCase {
  const char* name;
  SystemTime utc;
  SystemTime local;
};

// The zone is not const because a conversion updates its cached year. A failed ASSERT_TRUE leaves
// only this helper, and the calling test goes on with its later checks.
void ExpectLocalTimes(DeviceZone& zone, const std::vector<LocalCase>& cases) {
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.name);
    SystemTime local;
    ASSERT_TRUE(
        platform::VariantTimeToSystemTime(UtcToLocalVariant(zone, FileTimeOf(c.utc)), &local));
    // The expected dates carry 0 here, so the day of week is taken out of the comparison of the
    // whole structures.
    local.wDayOfWeek = 0;
    EXPECT_EQ(local, c.local);
  }
}

// Daylight time is in force from the daylight date (a standard wall time) to the
// standard date (a daylight wall time), each turned into UTC with the bias that holds
// before it: the limits are the civil changes.
TEST(UtcToLocalVariantTest, NorthernZoneAroundBothTransitions) {
  PinnedZone pinned(u"Europe/Berlin");
  ASSERT_TRUE(pinned.ok());
  DeviceZone zone;
  ASSERT_TRUE(InitDeviceZone(zone));
  EXPECT_TRUE(zone.hasDaylight);
  // Berlin's bias and daylight bias are both -60. The start, 2:00 standard time, becomes 2:00 - 60
  // minutes = 1:00 UTC; the end, 3:00 daylight time, becomes 3:00 - 120 minutes = 1:00 UTC. The
  // new year case still uses the rules of 2024, the year of the UTC time, and the 2031 case forces
  // the moments to be recomputed.
  ExpectLocalTimes(zone,
                   {
                       {"winter", Date(2024, 1, 15, 12, 0), Date(2024, 1, 15, 13, 0)},
                       {"before the start", Date(2024, 3, 31, 0, 59), Date(2024, 3, 31, 1, 59)},
                       {"at the start", Date(2024, 3, 31, 1, 0), Date(2024, 3, 31, 3, 0)},
                       {"summer", Date(2024, 7, 1, 12, 0), Date(2024, 7, 1, 14, 0)},
                       {"before the end", Date(2024, 10, 27, 0, 59), Date(2024, 10, 27, 2, 59)},
                       {"at the end", Date(2024, 10, 27, 1, 0), Date(2024, 10, 27, 2, 0)},
                       {"new year", Date(2024, 12, 31, 23, 30), Date(2025, 1, 1, 0, 30)},
                       {"another year", Date(2031, 3, 30, 1, 0), Date(2031, 3, 30, 3, 0)},
                   });
  EXPECT_FALSE(zone.southern);
}

// New York's changes are not on the last Sundays of March and October.
TEST(UtcToLocalVariantTest, NorthernZoneWithOtherChangeDays) {
  PinnedZone pinned(u"America/New_York");
  ASSERT_TRUE(pinned.ok());
  DeviceZone zone;
  ASSERT_TRUE(InitDeviceZone(zone));
  // With bias 300 and daylight bias -60, the start at 2:00 standard time is 7:00 UTC and the end
  // at 2:00 daylight time is 6:00 UTC. Local time jumps from 1:59 to 3:00 in March and falls back
  // from 1:59 to 1:00 in November.
  ExpectLocalTimes(zone,
                   {
                       {"before the start", Date(2024, 3, 10, 6, 59), Date(2024, 3, 10, 1, 59)},
                       {"at the start", Date(2024, 3, 10, 7, 0), Date(2024, 3, 10, 3, 0)},
                       {"before the end", Date(2024, 11, 3, 5, 59), Date(2024, 11, 3, 1, 59)},
                       {"at the end", Date(2024, 11, 3, 6, 0), Date(2024, 11, 3, 1, 0)},
                   });
  EXPECT_FALSE(zone.southern);
}

// Daylight time spans the year's end: it ends at 16:00 UTC before the first Sunday of
// April and begins at 16:00 UTC before the first Sunday of October.
TEST(UtcToLocalVariantTest, SouthernZoneAroundBothTransitions) {
  PinnedZone pinned(u"Australia/Sydney");
  ASSERT_TRUE(pinned.ok());
  DeviceZone zone;
  ASSERT_TRUE(InitDeviceZone(zone));
  // With bias -600 and daylight bias -60, the end at 3:00 daylight time on 7 April lies 660
  // minutes earlier in UTC, and the start at 2:00 standard time on 6 October lies 600 minutes
  // earlier. Both land at 16:00 on the day before.
  ExpectLocalTimes(
      zone, {
                {"January", Date(2024, 1, 15, 0, 0), Date(2024, 1, 15, 11, 0)},
                {"before the end", Date(2024, 4, 6, 15, 59), Date(2024, 4, 7, 2, 59)},
                {"at the end", Date(2024, 4, 6, 16, 0), Date(2024, 4, 7, 2, 0)},
                {"July", Date(2024, 7, 1, 0, 0), Date(2024, 7, 1, 10, 0)},
                {"before the start", Date(2024, 10, 5, 15, 59), Date(2024, 10, 6, 1, 59)},
                {"at the start", Date(2024, 10, 5, 16, 0), Date(2024, 10, 6, 3, 0)},
                {"new year (UTC year's rules)", Date(2024, 12, 31, 13, 0), Date(2025, 1, 1, 0, 0)},
            });
  // InitDeviceZone leaves this false; the first conversion sets it, as the April standard moment
  // comes before the October daylight moment.
  EXPECT_TRUE(zone.southern);
}

TEST(UtcToLocalVariantTest, ZoneWithoutDaylightTimeUsesItsBiasAllYear) {
  PinnedZone pinned(u"Africa/Lagos");
  ASSERT_TRUE(pinned.ok());
  DeviceZone zone;
  ASSERT_TRUE(InitDeviceZone(zone));
  EXPECT_FALSE(zone.hasDaylight);
  EXPECT_EQ(zone.bias, -60);
  // Without daylight time no transition moments are computed, and each month gives 12:00 + 60
  // minutes = 13:00. March and October are included because a daylight rule applied by mistake
  // would show around them.
  for (const int month : {1, 3, 4, 7, 10, 12}) {
    SCOPED_TRACE(month);
    ExpectLocalTimes(zone, {{"noon", Date(2024, month, 28, 12, 0), Date(2024, month, 28, 13, 0)}});
  }
}

// Daylight time runs from the second Sunday of March to the first Sunday of November. The standard
// bias is not set, since InitZoneOffset does not read it.
StoredZone NewYorkRecord() {
  StoredZone zone;
  zone.bias = 300;
  zone.daylightBias = -60;
  zone.standardDate = {.month = 11, .dayOfWeek = 0, .instance = 1, .hour = 2};
  zone.daylightDate = {.month = 3, .dayOfWeek = 0, .instance = 2, .hour = 2};
  return zone;
}

// The standard date comes earlier in the year than the daylight date, which makes this side of a
// ZoneOffset southern.
StoredZone SydneyRecord() {
  StoredZone zone;
  zone.bias = -600;
  zone.daylightBias = -60;
  zone.standardDate = {.month = 4, .dayOfWeek = 0, .instance = 1, .hour = 3};
  zone.daylightDate = {.month = 10, .dayOfWeek = 0, .instance = 1, .hour = 2};
  return zone;
}

// `itemTime` is wall time in the appointment's zone, and `minutes` is what must be added to it to
// get the device's time.
struct OffsetCase {
  SystemTime itemTime;
  std::int32_t minutes;
};

// The record is taken by value because InitZoneOffset needs writable bytes and may change them.
void ExpectOffsets(std::vector<std::uint8_t> record, const std::vector<OffsetCase>& cases) {
  ZoneOffset offset;
  ASSERT_TRUE(InitZoneOffset(offset, record.data(), record.size()));
  for (const OffsetCase& c : cases) {
    EXPECT_EQ(ZoneOffsetAt(offset, SystemTimeToMinutes(c.itemTime)), c.minutes)
        << ::testing::PrintToString(c.itemTime);
  }
}

// Minutes from the item zone's time to Berlin's: each side switches at its own rules.
TEST(ZoneOffsetTest, BetweenTwoZones) {
  PinnedZone pinned(u"Europe/Berlin");
  ASSERT_TRUE(pinned.ok());
  {
    SCOPED_TRACE("New York");
    // The bias difference is 300 - (-60) = 360. New York's daylight time adds -60 and Berlin's
    // takes away -60, so the offset is 300 while only New York has it and 360 when both or neither
    // do. The same wall time is tested against both zones' rules, which is why Berlin's change
    // shows at 2:00 on 31 March of the item's time.
    ExpectOffsets(BuildStoredZoneRecord(NewYorkRecord()),
                  {
                      {Date(2024, 1, 15, 12, 0), 360},
                      {Date(2024, 3, 10, 1, 59), 360},
                      {Date(2024, 3, 10, 2, 0), 300},  // New York's daylight time
                      {Date(2024, 3, 31, 1, 59), 300},
                      {Date(2024, 3, 31, 2, 0), 360},  // and Berlin's
                      {Date(2024, 7, 1, 12, 0), 360},
                      {Date(2024, 10, 27, 2, 59), 360},
                      {Date(2024, 10, 27, 3, 0), 300},
                      {Date(2024, 11, 3, 1, 59), 300},
                      {Date(2024, 11, 3, 2, 0), 360},
                      {Date(2031, 3, 20, 12, 0), 300},  // a later year
                  });
  }
  {
    SCOPED_TRACE("Sydney");
    // The bias difference is -600 - (-60) = -540. Sydney's daylight time alone gives -600,
    // Berlin's alone -480, and both together cancel out to -540.
    ExpectOffsets(BuildStoredZoneRecord(SydneyRecord()),
                  {
                      {Date(2024, 1, 15, 12, 0), -600},
                      {Date(2024, 4, 7, 2, 59), -540},  // both in daylight time
                      {Date(2024, 4, 7, 3, 0), -480},
                      {Date(2024, 7, 1, 12, 0), -480},
                      {Date(2024, 10, 6, 1, 59), -480},
                      {Date(2024, 10, 6, 2, 0), -540},
                      {Date(2024, 11, 15, 12, 0), -600},
                  });
  }
  {
    SCOPED_TRACE("no daylight time");
    // The item's side stays at its bias, equal to Berlin's, so the July offset of 60 comes from
    // Berlin's daylight time alone.
    StoredZone lagos;
    lagos.bias = -60;
    lagos.daylightBias = -60;  // not used without transition dates
    ExpectOffsets(BuildStoredZoneRecord(lagos),
                  {{Date(2024, 1, 15, 12, 0), 0}, {Date(2024, 7, 1, 12, 0), 60}});
  }
}

TEST(ZoneOffsetTest, TheDevicesOwnZoneIsNoOffset) {
  PinnedZone pinned(u"Australia/Sydney");
  ASSERT_TRUE(pinned.ok());
  platform::TimeZoneInformation info;
  ASSERT_NE(platform::GetTimeZoneInformation(&info), platform::TIME_ZONE_ID_INVALID);
  // The record is made from the same platform information that InitZoneOffset reads for the
  // device, so both sides hold the same rules and must switch at the same minute.
  std::vector<std::uint8_t> record = BuildStoredZoneRecord(qv::testing::StoredZoneOf(info));
  ZoneOffset offset;
  ASSERT_TRUE(InitZoneOffset(offset, record.data(), record.size()));
  const MinuteTime start = SystemTimeToMinutes(Date(2023, 12, 25));
  // 400 days from 25 December 2023 cross two year ends and both changes of 2024. The assertion
  // stops at the first mismatch instead of reporting up to 6400 of them.
  for (MinuteTime m = start; m < start + 400 * kMinutesPerDay; m += 90) {
    ASSERT_EQ(ZoneOffsetAt(offset, m), 0) << ::testing::PrintToString(MinutesToSystemTime(m));
  }
}

TEST(ZoneOffsetTest, RecordMustHold44Bytes) {
  PinnedZone pinned(u"Europe/Berlin");
  ASSERT_TRUE(pinned.ok());
  std::vector<std::uint8_t> record = BuildStoredZoneRecord(NewYorkRecord());
  ZoneOffset offset;
  EXPECT_FALSE(InitZoneOffset(offset, record.data(), 43));
  EXPECT_FALSE(InitZoneOffset(offset, nullptr, 48));
  // The last field read is the minute of the daylight date, at bytes 42 and 43, so 44 bytes are
  // just enough.
  record.resize(kStoredZoneRecordReadSize);
  ASSERT_TRUE(InitZoneOffset(offset, record.data(), record.size()));
  // On 20 March only New York has daylight time. The result 300 instead of 360 shows that the
  // daylight date at the end of the cut record was read.
  EXPECT_EQ(ZoneOffsetAt(offset, SystemTimeToMinutes(Date(2024, 3, 20))), 300);
}

// A day of week above 6 is Sunday, and the record is mended.
TEST(ZoneOffsetTest, DayOfWeekAbove6IsSunday) {
  PinnedZone pinned(u"Europe/Berlin");
  ASSERT_TRUE(pinned.ok());
  StoredZone newYork = NewYorkRecord();
  newYork.daylightDate.dayOfWeek = 9;
  std::vector<std::uint8_t> record = BuildStoredZoneRecord(newYork);
  ZoneOffset offset;
  ASSERT_TRUE(InitZoneOffset(offset, record.data(), record.size()));
  // InitZoneOffset writes the 0 into the caller's bytes, so the record now equals one built with
  // Sunday from the start.
  EXPECT_EQ(record, BuildStoredZoneRecord(NewYorkRecord()));
  EXPECT_EQ(ZoneOffsetAt(offset, SystemTimeToMinutes(Date(2024, 3, 10, 1, 59))), 360);
  EXPECT_EQ(ZoneOffsetAt(offset, SystemTimeToMinutes(Date(2024, 3, 10, 2, 0))), 300);
}

}  // namespace
}  // namespace qv::datetime
