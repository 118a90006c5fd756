// Occurrences of a recurrence rule: the first one, how many fall in a range, the n-th.
// Dates only: the time of day of every argument is ignored and results are at 00:00.
//
// Threading: every call may be made from any thread.
#pragma once

#include "common/datetime/calendar.h"
#include "common/datetime/minute_time.h"

namespace qv::datetime {

// Rule types.
inline constexpr int kRecursDaily = 0;
inline constexpr int kRecursWeekly = 1;
inline constexpr int kRecursMonthly = 2;   // on a day of the month
inline constexpr int kRecursMonthNth = 3;  // on the n-th of a day class of the month
inline constexpr int kRecursYearly = 5;    // on a day of the month, yearly
inline constexpr int kRecursYearNth = 6;   // on the n-th of a day class, yearly

struct RecurrenceRule {
  int type = kRecursDaily;
  // Days, weeks, months, or years (for the yearly types) between periods; below 1
  // counts as 1, above 1,000,000 as 1,000,000.
  int interval = 1;
  DayMask dayMask = 0;  // weekly, month-nth and year-nth
  int dayOfMonth = 1;   // monthly and yearly: 1 to 31, a day past the month's end is its last
  int instance = 1;     // month-nth and year-nth: 1 to 4, 5 for the last
  int monthOfYear = 1;  // year-nth
  SystemTime startDate;
};

// The first occurrence on or after the rule's start date; today for no rule. A weekly
// rule without weekdays, and a type not listed above, give the start date.
SystemTime FirstOccurrence(const RecurrenceRule* rule);

// How many occurrences fall from `from` (taken as the first occurrence) to `to`,
// both included. Dates after 9999-12-31 are past the end of the suite's calendar.
int CountOccurrences(const RecurrenceRule& rule, const SystemTime& from, const SystemTime& to);

// The n-th occurrence, `start` being the first (n below 1 counts as 1); the start for no
// rule, and the last occurrence there is when the rule has fewer than n.
SystemTime NthOccurrence(const RecurrenceRule* rule, const SystemTime& start, int n);

}  // namespace qv::datetime
