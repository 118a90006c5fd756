// Calendar time, file time and OLE automation dates, and the device's time zone.
//
// Rules kept on purpose (tests pin each one):
//  1. FileTime counts 100-ns units since 1601-01-01 00:00. FileTimeToSystemTime fills
//     wDayOfWeek and fails for a value past the end of year 30827; SystemTimeToFileTime
//     checks every field (years 1601 to 30827) and ignores wDayOfWeek.
//  2. Variant dates count days since 1899-12-30. Before that day the integer part is
//     negative while the fraction still counts forward within the day: -1.25 is
//     1899-12-29 06:00. Milliseconds are ignored on the way in and rounded to the second
//     on the way out. Years 100 to 9999.
//  3. The device's zone is the host's (TZ honoured) until SetDeviceTimeZone picks
//     another. GetTimeZoneInformation reports the rules in force at the device clock's
//     current time in the day-in-month form (docs/time.md says how other rule shapes
//     are mapped).
//  4. FileTimeToLocalFileTime and LocalFileTimeToFileTime use the zone's offset at the
//     converted moment, not the offset in force now. A local time in the hour skipped
//     when daylight time begins is read as standard time; a local time in the hour
//     repeated when it ends is read as daylight time (the first of the two).
//  5. On failure an out-parameter is left as it was, and the last error is
//     ERROR_INVALID_PARAMETER.
//
// Threading: every call may be made from any thread. SetDeviceTimeZone is meant for
// start-up and for tests; calls already running finish with the zone they started with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// 64-bit time in 100-ns units since 1601-01-01.
struct FileTime {
  std::uint64_t value = 0;
  constexpr bool operator==(const FileTime&) const = default;
};

inline constexpr std::uint64_t kFileTimePerMillisecond = 10'000;
inline constexpr std::uint64_t kFileTimePerSecond = 10'000'000;
inline constexpr std::uint64_t kFileTimePerMinute = 600'000'000;
inline constexpr std::uint64_t kFileTimePerDay = 864'000'000'000;

// Calendar time: month 1-12, day of week 0 (Sunday) to 6, day 1-31.
struct SystemTime {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
  constexpr bool operator==(const SystemTime&) const = default;
};

bool FileTimeToSystemTime(FileTime fileTime, SystemTime* systemTime);
bool SystemTimeToFileTime(const SystemTime& systemTime, FileTime* fileTime);

// OLE automation dates (rule 2).
bool SystemTimeToVariantTime(const SystemTime& systemTime, double* variantTime);
bool VariantTimeToSystemTime(double variantTime, SystemTime* systemTime);

// The device's time zone. Biases in minutes: local = UTC - Bias, and also
// - DaylightBias while daylight time is in force (- StandardBias otherwise).
// StandardDate and DaylightDate in day-in-month form: wYear 0, wMonth, wDayOfWeek,
// wDay the instance (1-4, 5 for the last), wHour:wMinute the local wall time, before the
// change, at which it happens. Both months are 0 when the zone has no daylight time.
struct TimeZoneInformation {
  std::int32_t Bias = 0;
  std::u16string StandardName;
  SystemTime StandardDate;
  std::int32_t StandardBias = 0;
  std::u16string DaylightName;
  SystemTime DaylightDate;
  std::int32_t DaylightBias = 0;
};

inline constexpr std::uint32_t TIME_ZONE_ID_UNKNOWN = 0;  // the zone has no daylight time
inline constexpr std::uint32_t TIME_ZONE_ID_STANDARD = 1;
inline constexpr std::uint32_t TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr std::uint32_t TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// Fills `info` with the rules in force at the device clock's current time and tells
// which time is in force then; TIME_ZONE_ID_INVALID (info untouched) when the zone
// cannot be read.
std::uint32_t GetTimeZoneInformation(TimeZoneInformation* info);

// Rule 4.
bool FileTimeToLocalFileTime(FileTime utc, FileTime* local);
bool LocalFileTimeToFileTime(FileTime local, FileTime* utc);

// The zone's identifier, e.g. "Europe/Berlin" ("Etc/Unknown" when the host's zone is
// not known).
std::u16string DeviceTimeZoneId();
// Makes the named zone the device's zone for this process (and for the C library's
// local time, so that both agree). False, changing nothing, for an unknown name.
bool SetDeviceTimeZone(std::u16string_view zoneId);

// Pins the device's zone while it lives (for tests) and puts back the zone it found.
// ok() is false when the name is unknown; the zone is then unchanged.
class ScopedDeviceTimeZone {
 public:
  explicit ScopedDeviceTimeZone(std::u16string_view zoneId)
      : previous_(DeviceTimeZoneId()), ok_(SetDeviceTimeZone(zoneId)) {}
  ScopedDeviceTimeZone(const ScopedDeviceTimeZone&) = delete;
  ScopedDeviceTimeZone& operator=(const ScopedDeviceTimeZone&) = delete;
  ~ScopedDeviceTimeZone() { SetDeviceTimeZone(previous_); }
  bool ok() const { return ok_; }

 private:
  std::u16string previous_;
  bool ok_;
};

}  // namespace qv::platform
