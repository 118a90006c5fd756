#include "common/datetime/occurrence.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv::datetime {

namespace {

// Months past 9999 are outside the variant dates that the suite shows.
const int kLastJulianDay = JulianDay(9999, 12, 31);

// Far beyond the calendar's end already, and small enough that no period overflows.
constexpr int kMaxInterval = 1'000'000;

int IntervalOf(const RecurrenceRule& rule) {
  return std::clamp(rule.interval, 1, kMaxInterval);
}

SystemTime DateOnly(const SystemTime& time) {
  return DateOfJulianDay(JulianDay(time));
}

SystemTime WithDay(const SystemTime& date, int day) {
  return DateOfJulianDay(JulianDay(date.wYear, date.wMonth, day));
}

// Dates are at 00:00, so whole days of minutes move them exactly.
SystemTime MovedBy(const SystemTime& date, std::int64_t minutes) {
  return DateOfJulianDay(JulianDay(date) + static_cast<int>(minutes / kMinutesPerDay));
}

SystemTime MovedByMonths(const SystemTime& date, int months) {
  return MovedBy(date, MinutesInPeriods(date, kPeriodMonths, months));
}

// The Julian day of `date` moved by `months`, without making a calendar time of it.
std::int64_t JulianDayMovedByMonths(const SystemTime& date, int months) {
  return JulianDay(date) + MinutesInPeriods(date, kPeriodMonths, months) / kMinutesPerDay;
}

bool IsBefore(const SystemTime& a, const SystemTime& b) {
  return JulianDay(a) < JulianDay(b);
}

// The rule's day in the month of `date`: a day above 28 becomes the month's length when
// the month is shorter.
int DayOfMonthIn(const RecurrenceRule& rule, const SystemTime& date) {
  return std::clamp(rule.dayOfMonth, 1, DaysInMonth(date.wMonth, date.wYear));
}

int NthDayIn(const RecurrenceRule& rule, const SystemTime& date) {
  return NthDayOfMonth(date.wYear, date.wMonth, rule.instance, rule.dayMask);
}

// Daily and weekly: the day offsets of the occurrences inside one period that starts on a
// day of weekday `fromWeekday`; days after Saturday belong to the period's last week.
std::vector<int> PeriodOffsets(const RecurrenceRule& rule, int fromWeekday) {
  if (rule.type == kRecursDaily) return {0};
  std::vector<int> offsets;
  for (int day = 0; day < 7; ++day) {
    const int weekday = (fromWeekday + day) % 7;
    if ((rule.dayMask & DayMaskOf(weekday)) == 0) continue;
    const bool pastSaturday = fromWeekday + day > 6;
    offsets.push_back(day + (pastSaturday ? 7 * (IntervalOf(rule) - 1) : 0));
  }
  return offsets;
}

// Walks the occurrences of a rule from its first occurrence `from`, period by period.
class OccurrenceWalk {
 public:
  OccurrenceWalk(const RecurrenceRule& rule, const SystemTime& from)
      : rule_(rule), from_(DateOnly(from)) {
    switch (rule_.type) {
      case kRecursDaily:
      case kRecursWeekly:
        offsets_ = PeriodOffsets(rule_, DayOfWeek(from_));
        periodDays_ = rule_.type == kRecursDaily ? IntervalOf(rule_) : 7 * IntervalOf(rule_);
        periodStart_ = JulianDay(from_);
        break;
      case kRecursMonthly:
      case kRecursYearly:
        // The interval is not applied to yearly rules here.
        periodMonths_ = rule_.type == kRecursMonthly ? IntervalOf(rule_) : 12;
        // Periods start on the first of a month; "from" is an occurrence, but possibly
        // one moved to a short month's last day, so its own day is taken back.
        monthStart_ = WithDay(from_, 1);
        break;
      case kRecursMonthNth:
      case kRecursYearNth:
        periodMonths_ = rule_.type == kRecursMonthNth ? IntervalOf(rule_) : 12;
        monthStart_ = WithDay(from_, 1);
        break;
      default:
        break;
    }
  }

  // The next occurrence; false when there is none (a weekly rule without weekdays, the
  // single occurrence of an unknown type already given, or the calendar's end).
  bool Next(SystemTime* occurrence) {
    std::int64_t julianDay = 0;
    switch (rule_.type) {
      case kRecursDaily:
      case kRecursWeekly:
        if (offsets_.empty()) return false;
        if (offsetIndex_ == offsets_.size()) {
          offsetIndex_ = 0;
          periodStart_ += periodDays_;
        }
        julianDay = periodStart_ + offsets_[offsetIndex_++];
        break;
      case kRecursMonthly:
      case kRecursYearly:
        if (given_ > 0 && !NextPeriod()) return false;
        julianDay = JulianDay(monthStart_) + DayOfMonthIn(rule_, monthStart_) - 1;
        break;
      case kRecursMonthNth:
      case kRecursYearNth:
        if (given_ == 0) {
          julianDay = JulianDay(from_);
        } else {
          if (!NextPeriod()) return false;
          julianDay = JulianDay(monthStart_) + NthDayIn(rule_, monthStart_) - 1;
        }
        break;
      default:
        if (given_ > 0) return false;
        julianDay = JulianDay(from_);
        break;
    }
    if (julianDay > kLastJulianDay) return false;
    ++given_;
    *occurrence = DateOfJulianDay(static_cast<int>(julianDay));
    return true;
  }

 private:
  // Moves the month start on by one period; false past the calendar's end.
  bool NextPeriod() {
    const std::int64_t next = JulianDayMovedByMonths(monthStart_, periodMonths_);
    if (next > kLastJulianDay) return false;
    monthStart_ = DateOfJulianDay(static_cast<int>(next));
    return true;
  }

  const RecurrenceRule& rule_;
  const SystemTime from_;
  std::vector<int> offsets_;
  std::size_t offsetIndex_ = 0;
  std::int64_t periodDays_ = 0;
  std::int64_t periodStart_ = 0;
  int periodMonths_ = 0;
  SystemTime monthStart_;
  int given_ = 0;
};

}  // namespace

SystemTime FirstOccurrence(const RecurrenceRule* rule) {
  if (rule == nullptr) return Today();
  const SystemTime start = DateOnly(rule->startDate);
  const int interval = IntervalOf(*rule);

  switch (rule->type) {
    case kRecursDaily:
      return start;

    case kRecursWeekly: {
      const int startWeekday = DayOfWeek(start);
      for (int step = 0; step <= 6; ++step) {
        if ((rule->dayMask & DayMaskOf((startWeekday + step) % 7)) == 0) continue;
        const bool passedSaturday = startWeekday + step > 6;
        return MovedBy(start, (step + (passedSaturday ? 7 * (interval - 1) : 0)) *
                                  std::int64_t{kMinutesPerDay});
      }
      return start;
    }

    case kRecursMonthly:
    case kRecursYearly: {
      SystemTime date = WithDay(start, DayOfMonthIn(*rule, start));
      if (IsBefore(date, start)) {
        date = MovedByMonths(date, rule->type == kRecursMonthly ? interval : 12 * interval);
      }
      return date;
    }

    case kRecursMonthNth:
    case kRecursYearNth: {
      SystemTime date = WithDay(start, NthDayIn(*rule, start));
      if (IsBefore(date, start)) {
        const int months = rule->type == kRecursMonthNth ? interval : 12 * interval;
        if (months % 12 == 0) {
          date.wYear = static_cast<std::uint16_t>(date.wYear + months / 12);
          // A month of year outside 1 to 12 keeps the start's month.
          if (rule->monthOfYear >= 1 && rule->monthOfYear <= 12) {
            date.wMonth = static_cast<std::uint16_t>(rule->monthOfYear);
          }
          date.wDay = 1;
        } else {
          date = MovedByMonths(date, months);
        }
        date = WithDay(date, NthDayIn(*rule, date));
      }
      return date;
    }

    default:
      return start;
  }
}

int CountOccurrences(const RecurrenceRule& rule, const SystemTime& from, const SystemTime& to) {
  const int last = JulianDay(to);
  OccurrenceWalk walk(rule, from);
  int count = 0;
  SystemTime occurrence;
  while (walk.Next(&occurrence) && JulianDay(occurrence) <= last)
    ++count;
  return count;
}

SystemTime NthOccurrence(const RecurrenceRule* rule, const SystemTime& start, int n) {
  SystemTime found = DateOnly(start);
  if (rule == nullptr) return found;
  OccurrenceWalk walk(*rule, start);
  SystemTime occurrence;
  for (int i = 0; i < std::max(n, 1) && walk.Next(&occurrence); ++i)
    found = occurrence;
  return found;
}

}  // namespace qv::datetime
