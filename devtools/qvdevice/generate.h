// Synthetic organizer data for demos, tests and benchmarks: contacts, appointments
// (timed, all-day and recurring with exceptions), tasks and alarm notes, with the
// categories they are filed under and those categories' usage counts.
//
// Rules kept on purpose (tests pin each one):
//  1. The same options on a device in the same time zone write the same records. Each
//     kind of item draws from its own random stream, so the contacts of a seed do not
//     change when more tasks are asked for.
//  2. The usage counts of the categories database grow by exactly the number of
//     generated items of each type that carry each category (saturated at 32767, the
//     largest count the 16-bit property holds). Categories are found by name; a missing
//     one is added with the lowest free identifier.
//  3. Timed starts and alarm times are local wall times stored in UTC; all-day starts and
//     task dates are the local date at 00:00, stored unconverted.
//  4. Everything is written in one store transaction: all of it lands, or nothing.
//
// Threading: runs on the calling thread and uses the store through it.
#pragma once

#include <cstdint>
#include <string>

#include "common/platform/time.h"

namespace qv::devtools {

// The highest item count of one kind that generate accepts.
inline constexpr std::uint64_t kMaxGeneratedItems = 10'000'000;

struct GenerateOptions {
  std::uint64_t contacts = 0;
  std::uint64_t appointments = 0;
  std::uint64_t tasks = 0;
  std::uint64_t alarmNotes = 0;
  std::uint64_t seed = 1;
  // The local date that the generated dates spread around (the time of day is not read).
  platform::SystemTime around{2004, 3, 1, 15, 0, 0, 0, 0};
};

struct GenerateSummary {
  std::uint64_t contacts = 0;
  std::uint64_t appointments = 0;
  std::uint64_t recurring = 0;
  std::uint64_t allDay = 0;
  std::uint64_t tasks = 0;
  std::uint64_t alarmNotes = 0;
};

// Creates the organizer's databases and the alarm-note database where missing (with
// the sort orders the suite opens them with) and appends the items. False, with `error`
// set and nothing written, when the store fails or the alarm-note numbers would pass
// 65535.
bool GenerateData(const GenerateOptions& options, GenerateSummary* summary, std::string* error);

}  // namespace qv::devtools
