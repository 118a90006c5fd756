// Calendar times, file times and variant dates written in one line, for tests.
#pragma once

#include <cstdint>

#include "common/platform/time.h"

namespace qv::testing {

// A calendar time from its fields; the day of week is left 0 (the calls under test
// compute or ignore it).
inline platform::SystemTime Date(int year, int month, int day, int hour = 0, int minute = 0,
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

}  // namespace qv::testing
