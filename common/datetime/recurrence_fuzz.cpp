// Fuzz target for ReadRecurrence: any bytes are walked without reading outside them, and
// a walk that skips exceptions or their fields finds the same exceptions and the same
// result as a walk that reports everything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/datetime/recurrence.h"

namespace {

using qv::datetime::MinuteTime;
using qv::datetime::RecurrenceRead;
using qv::datetime::RecurrenceVisitor;

class CheckingVisitor : public RecurrenceVisitor {
 public:
  CheckingVisitor(const std::uint8_t* blob, std::size_t length, int beginAnswer, int timesAnswer)
      : blob_(blob), length_(length), beginAnswer_(beginAnswer), timesAnswer_(timesAnswer) {}

  int OnPattern(MinuteTime, std::uint32_t, MinuteTime, std::uint32_t) override {
    ++patterns;
    return 0;
  }
  int OnExceptionBegin() override {
    ++begins;
    return beginAnswer_;
  }
  int OnExceptionTimes(MinuteTime, MinuteTime) override {
    if (beginAnswer_ == qv::datetime::kVisitSkip) std::abort();  // silent exceptions have no times
    return timesAnswer_;
  }
  int OnExceptionField(std::span<const std::uint8_t> bytes, std::uint16_t flag) override {
    if (beginAnswer_ != 0 || timesAnswer_ != 0) std::abort();  // fields were not asked for
    if (flag == qv::datetime::kOverride0002) std::abort();
    if (!bytes.empty() && (bytes.data() < blob_ || bytes.data() + bytes.size() > blob_ + length_)) {
      std::abort();
    }
    return 0;
  }
  int OnExceptionEnd() override {
    ++ends;
    return 0;
  }

  int patterns = 0;
  int begins = 0;
  int ends = 0;

 private:
  const std::uint8_t* blob_;
  std::size_t length_;
  int beginAnswer_;
  int timesAnswer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckingVisitor everything(data, size, 0, 0);
  const RecurrenceRead result = qv::datetime::ReadRecurrence(data, size, everything);
  if (everything.patterns > 1 || everything.ends > everything.begins ||
      everything.begins - everything.ends > 1) {
    std::abort();
  }

  CheckingVisitor silent(data, size, qv::datetime::kVisitSkip, 0);
  CheckingVisitor noFields(data, size, 0, qv::datetime::kVisitSkip);
  for (CheckingVisitor* other : {&silent, &noFields}) {
    if (qv::datetime::ReadRecurrence(data, size, *other) != result ||
        other->begins != everything.begins || other->ends != everything.ends) {
      std::abort();
    }
  }
  return 0;
}
