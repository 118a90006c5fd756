// Small helpers of the date and time tests: calendar times in one line, printed
// readably by gtest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>

#include "common/platform/time.h"
#include "testing/calendar_values.h"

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

using qv::testing::Date;
using qv::testing::FileTimeOf;
using qv::testing::VariantOf;

}  // namespace qv::datetime::test
