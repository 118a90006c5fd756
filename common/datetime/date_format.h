// Dates and times as the user's locale writes them (the device's short date and time
// forms), for the journal and the result lists.
//
// Threading: every call may be made from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "common/datetime/minute_time.h"

namespace qv::datetime {

// The date / time in the user default locale with GetDateFormatW / GetTimeFormatW flags
// (platform/locale.h); FormatTime always leaves out the seconds. An empty text when the
// calendar time is not valid. platform::FormatTime is also found for a SystemTime
// argument: call this one as datetime::FormatTime.
std::u16string FormatDate(const SystemTime& date, std::uint32_t flags);
std::u16string FormatTime(const SystemTime& time, std::uint32_t flags);

// The same for a file time (taken as it is, no zone conversion), written with its
// terminator into `buffer` of `length` characters. The characters written including the
// terminator, or 0 when the time is not valid or the buffer too small (nothing is
// written past `length`); a length of 0 asks for the characters needed.
int FormatFileDate(FileTime fileTime, std::uint32_t flags, char16_t* buffer, int length);
int FormatFileTime(FileTime fileTime, std::uint32_t flags, char16_t* buffer, int length);

// The user locale's LOCALE_ITIME value: 1 for the 24-hour clock, else 0.
int Uses24HourClock();

}  // namespace qv::datetime
