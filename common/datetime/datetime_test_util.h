// Small helpers of the date and time tests: calendar times in one line, printed
// readably by gtest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "common/platform/time.h"

namespace qv::platform {

// Lets gtest show "2004-02-29 13:05:09.000 (0)" instead of raw bytes.
inline void PrintTo(const SystemTime& time, std::ostream* out) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u (%u)", time.wYear,
                time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds,
                time.wDayOfWeek);
  *out << text;
}

}  // namespace qv::platform

namespace qv::datetime::test {

// A calendar time; the day of week is left 0 (the calls under test compute or ignore it).
inline platform::SystemTime Time(int year, int month, int day, int hour = 0, int minute = 0,
                                 int second = 0, int milliseconds = 0) {
  platform::SystemTime time;
  time.wYear = static_cast<std::uint16_t>(year);
  time.wMonth = static_cast<std::uint16_t>(month);
  time.wDay = static_cast<std::uint16_t>(day);
  time.wHour = static_cast<std::uint16_t>(hour);
  time.wMinute = static_cast<std::uint16_t>(minute);
  time.wSecond = static_cast<std::uint16_t>(second);
  time.wMilliseconds = static_cast<std::uint16_t>(milliseconds);
  return time;
}

inline platform::FileTime FileTimeOf(const platform::SystemTime& time) {
  platform::FileTime fileTime;
  platform::SystemTimeToFileTime(time, &fileTime);
  return fileTime;
}

// The variant date of a calendar time (0 when it has none).
inline double VariantOf(const platform::SystemTime& time) {
  double variant = 0;
  platform::SystemTimeToVariantTime(time, &variant);
  return variant;
}

}  // namespace qv::datetime::test
