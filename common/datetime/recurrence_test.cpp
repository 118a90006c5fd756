/*
 * Tests ReadRecurrence by building blobs, walking them with a visitor that records its callbacks
 * as text lines, and comparing the lines with an expected list. FullBlob and kFullWalk belong
 * together: one is the blob with three exceptions, the other the complete list of events it must
 * produce. The skip, stop and truncation tests take slices of kFullWalk by index, so a change to
 * either one shifts the numbers used there. Other tests build small blobs for a single rule, such
 * as the missing exceptions of a blob without deletions. ReadPrefix cuts blobs short to check the
 * bounds.
 */
#include "common/datetime/recurrence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/text.h"
#include "testing/recurrence_builder.h"

namespace qv::datetime {
namespace {

using qv::testing::RecurrenceBuilder;
using qv::testing::RecurrenceExceptionSpec;
using Blob = std::vector<std::uint8_t>;

// Writes down every callback as one line and answers as told.
class RecordingVisitor : public RecurrenceVisitor {
 public:
  std::vector<std::string> events;
  // Returned unchanged from OnPattern, where any non-zero value ends the walk.
  int patternAnswer = 0;
  std::map<int, int> beginAnswers;  // by exception index (0 first)
  std::map<int, int> timesAnswers;
  // Keyed by exception index and override flag, so one field of one exception can be given its own
  // answer.
  std::map<std::pair<int, std::uint16_t>, int> fieldAnswers;
  std::map<int, int> endAnswers;

  int OnPattern(MinuteTime startDate, std::uint32_t startTimeOffset, MinuteTime endDate,
                std::uint32_t endTimeOffset) override {
    events.push_back("pattern " + std::to_string(startDate) + " " +
                     std::to_string(startTimeOffset) + " " + std::to_string(endDate) + " " +
                     std::to_string(endTimeOffset));
    return patternAnswer;
  }
  int OnExceptionBegin() override {
    // Counts up before the answer is looked up, so the times, field and end callbacks that follow
    // use the same index.
    ++exception_;
    events.push_back("begin");
    return Answer(beginAnswers, exception_);
  }
  int OnExceptionTimes(MinuteTime start, MinuteTime end) override {
    events.push_back("times " + std::to_string(start) + " " + std::to_string(end));
    return Answer(timesAnswers, exception_);
  }
  int OnExceptionField(std::span<const std::uint8_t> bytes, std::uint16_t flag) override {
    events.push_back("field " + std::to_string(flag) + " " + Describe(bytes, flag));
    return Answer(fieldAnswers, {exception_, flag});
  }
  int OnExceptionEnd() override {
    events.push_back("end");
    return Answer(endAnswers, exception_);
  }

 private:
  // A key without an entry answers 0, which lets the walk go on, so a test sets just the answers
  // it is about.
  template <typename Key>
  static int Answer(const std::map<Key, int>& answers, const Key& key) {
    const auto it = answers.find(key);
    return it == answers.end() ? 0 : it->second;
  }

  // Texts as "[bytes]'text'", four-byte fields as their value, notes as "[bytes]" and
  // their characters.
  static std::string Describe(std::span<const std::uint8_t> bytes, std::uint16_t flag) {
    const std::string size = "[" + std::to_string(bytes.size()) + "]";
    if (flag == kOverrideSubject || flag == kOverrideLocation) {
      std::u16string text;
      // Joins two bytes into one UTF-16 unit, low byte first. The bound i + 1 keeps the loop
      // inside the span even if the size were odd.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
      }
      return size + "'" + platform::ToUtf8(text) + "'";
    }
    if (flag == kOverrideNotes) return size + std::string(bytes.begin(), bytes.end());
    std::uint32_t value = 0;
    // Goes from the last byte to the first because the value is little-endian: the bytes 15, 0, 0,
    // 0 become 15.
    for (std::size_t i = bytes.size(); i-- > 0;)
      value = value << 8 | bytes[i];
    return size + std::to_string(value);
  }

  // Starts at -1 so that the first OnExceptionBegin makes it 0, the index of the first exception.
  int exception_ = -1;
};

// Reads a copy of exactly `length` bytes of `blob`, so that the address sanitizer sees
// any read past the end.
RecurrenceRead ReadPrefix(const Blob& blob, std::size_t length, RecurrenceVisitor& visitor) {
  // The copy is what makes a bad read visible: in the full blob the bytes after the prefix are
  // still valid memory, so reading them would go unnoticed.
  auto copy = std::make_unique<std::uint8_t[]>(length);
  if (length > 0) std::memcpy(copy.get(), blob.data(), length);
  return ReadRecurrence(length > 0 ? copy.get() : nullptr, length, visitor);
}

std::vector<std::uint8_t> NoteBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Three exceptions with every kind of field, between deleted and modified dates.
Blob FullBlob() {
  // Sets all eight known fields. Neither originalStart nor field0002 may show up in the events,
  // since the reader steps over both.
  RecurrenceExceptionSpec everything;
  everything.start = 1000;
  everything.end = 1060;
  everything.originalStart = 990;
  everything.subject = u"Lunch";
  everything.field0002 = 7;
  everything.field0004 = 15;
  everything.field0008 = 1;
  everything.location = u"Room 4";
  everything.field0020 = 2;
  everything.allDay = 1;
  everything.notes = NoteBytes("ink");
  // If the reader took bytes for this flag, the following notes or the next exception would be
  // read from the wrong place.
  everything.extraFlags = 0x0040;  // a flag without a field

  // Has no optional fields, so its end must follow directly after its times, and the third
  // exception must start right behind its 14-byte header.
  RecurrenceExceptionSpec bare;
  bare.start = 2000;
  bare.end = 2030;

  RecurrenceExceptionSpec placed;
  placed.start = 3000;
  placed.end = 3090;
  // The accented letter is one UTF-16 unit but two bytes in UTF-8, so the field is 8 bytes long
  // although the recorded text has 5 characters' bytes.
  placed.location = u"Caf\u00e9";
  placed.allDay = 0;

  // At least one deleted date is needed here, because the reader stops after the pattern when the
  // deleted count is zero.
  return RecurrenceBuilder(kPatternMonthNth)
      .PatternFields(0x11, 0x22)
      .Deleted(500)
      .Deleted(600)
      .Modified(700)
      .PatternRange(400, 9000)
      .Versions(0x3004, 0x3006)
      .Times(480, 540)
      .Exception(everything)
      .Exception(bare)
      .Exception(placed)
      .Build();
}

// Entry 0 is the pattern, 1 to 10 the first exception, 11 to 13 the second and 14 to 18 the third.
// There is no line for field 2, which the first exception contains but which is not reported.
const std::vector<std::string> kFullWalk = {
    "pattern 400 480 9000 540",
    "begin",
    "times 1000 1060",
    "field 1 [10]'Lunch'",
    "field 4 [4]15",
    "field 8 [4]1",
    "field 16 [12]'Room 4'",
    "field 32 [4]2",
    "field 128 [4]1",
    "field 256 [3]ink",
    "end",
    "begin",
    "times 2000 2030",
    "end",
    "begin",
    "times 3000 3090",
    "field 16 [8]'Caf\u00e9'",
    "field 128 [4]0",
    "end",
};

TEST(ReadRecurrenceTest, WalksEveryFieldOfABuiltBlobInOrder) {
  const Blob blob = FullBlob();
  RecordingVisitor visitor;
  EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), visitor), RecurrenceRead::kWalked);
  EXPECT_EQ(visitor.events, kFullWalk);
}

TEST(ReadRecurrenceTest, MissingOrShortBlob) {
  const Blob blob = FullBlob();
  RecordingVisitor visitor;
  // The length of 100 shows that a null pointer is caught by itself, before the length matters.
  EXPECT_EQ(ReadRecurrence(nullptr, 100, visitor), RecurrenceRead::kNoBlob);
  EXPECT_EQ(ReadRecurrence(blob.data(), 0, visitor), RecurrenceRead::kNoBlob);
  // Nine bytes end inside the pattern type, which needs bytes 6 to 9. Ten is the least length at
  // which the type can be read.
  EXPECT_EQ(ReadPrefix(blob, 9, visitor), RecurrenceRead::kMalformed);
  EXPECT_TRUE(visitor.events.empty());
}

// Without deletions the blob ends with the end time offset: 32 bytes after the count.
TEST(ReadRecurrenceTest, BlobWithoutDeletionsReportsOnlyItsPattern) {
  // Each length is the position of the deleted count plus 32: 34 + 32 = 66 for type 0, 38 + 32 =
  // 70 for types 1 and 2, and 42 + 32 = 74 for type 3.
  const struct {
    std::uint32_t type;
    std::size_t length;
  } cases[] = {
      {kPatternDaily, 66}, {kPatternWeekly, 70}, {kPatternMonthly, 70}, {kPatternMonthNth, 74}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const Blob blob = RecurrenceBuilder(c.type)
                          .PatternFields(0xFFFFFFFF, 0xFFFFFFFF)
                          .PatternRange(123456, 234567)
                          .Times(600, 660)
                          .Build();
    ASSERT_EQ(blob.size(), c.length);

    RecordingVisitor full;
    EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), full), RecurrenceRead::kWalked);
    EXPECT_EQ(full.events, std::vector<std::string>{"pattern 123456 600 234567 660"});

    RecordingVisitor shortOne;
    // One missing byte cuts the end time offset, and the pattern must then not be reported even in
    // part.
    EXPECT_EQ(ReadPrefix(blob, c.length - 1, shortOne), RecurrenceRead::kMalformed);
    EXPECT_TRUE(shortOne.events.empty());
  }
}

// The reader returns right after the pattern when nothing is deleted and does not look at what
// follows the end time offset. That a blob is longer than 66 bytes is no error for it.
TEST(ReadRecurrenceTest, ExceptionsOfABlobWithoutDeletionsAreNotWalked) {
  RecurrenceExceptionSpec exception;
  exception.subject = u"never seen";
  const Blob blob = RecurrenceBuilder(kPatternDaily)
                        .PatternRange(100, 200)
                        .Times(1, 2)
                        .Exception(exception)
                        .Build();
  RecordingVisitor visitor;
  EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), visitor), RecurrenceRead::kWalked);
  EXPECT_EQ(visitor.events, std::vector<std::string>{"pattern 100 1 200 2"});
}

TEST(ReadRecurrenceTest, UnknownPatternTypeHasNothingToReport) {
  // 4 is the first value after the known types, and 0x80000000 has just its top bit set, so a
  // comparison as a signed number would see it as negative.
  for (const std::uint32_t type : {4u, 0x80000000u}) {
    const Blob blob = RecurrenceBuilder(type).Deleted(1).PatternRange(1, 2).Build();
    RecordingVisitor visitor;
    EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), visitor), RecurrenceRead::kWalked);
    EXPECT_TRUE(visitor.events.empty());
    // Even a blob too short for any count.
    EXPECT_EQ(ReadPrefix(blob, 10, visitor), RecurrenceRead::kWalked);
  }
}

TEST(ReadRecurrenceTest, SubjectAndLocationComeWithTheirLengthInBytes) {
  RecurrenceExceptionSpec exception;
  exception.start = 10;
  exception.end = 20;
  exception.subject = u"Dentist";
  // An empty text still counts as a present field: it sets its flag and is reported with zero
  // bytes, unlike a location that was not set.
  exception.location = u"";
  const Blob blob =
      RecurrenceBuilder(kPatternWeekly).Deleted(5).PatternRange(1, 2).Exception(exception).Build();
  RecordingVisitor visitor;
  EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), visitor), RecurrenceRead::kWalked);
  // 0x0001 for the subject and 0x0010 for the location. Checked first so that a missing location
  // event below points to the reader and not to the blob.
  ASSERT_EQ(exception.Flags(), 0x0011);
  EXPECT_EQ(visitor.events,
            (std::vector<std::string>{"pattern 1 0 2 0", "begin", "times 10 20",
                                      "field 1 [14]'Dentist'", "field 16 [0]''", "end"}));
}

// Two modified dates with a high half of 1 give a stored count of 0x00010002, or 65538. Used
// whole, it would skip 262152 bytes and run past the end; its low half skips 8 and lands on the
// pattern range.
TEST(ReadRecurrenceTest, OnlyTheLow16BitsOfTheModifiedCountCount) {
  RecurrenceExceptionSpec exception;
  exception.start = 77;
  const Blob blob = RecurrenceBuilder(kPatternMonthly)
                        .Deleted(1)
                        .Modified(2)
                        .Modified(3)
                        .ModifiedCountHighBits(0x0001)
                        .PatternRange(40, 50)
                        .Times(60, 70)
                        .Exception(exception)
                        .Build();
  RecordingVisitor visitor;
  EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), visitor), RecurrenceRead::kWalked);
  EXPECT_EQ(visitor.events,
            (std::vector<std::string>{"pattern 40 60 50 70", "begin", "times 77 0", "end"}));
}

// Every prefix of a blob with exceptions is malformed; what it reported before finding
// out is the start of what the whole blob reports; nothing outside it is read.
TEST(ReadRecurrenceTest, EveryTruncationIsMalformedAndStaysInsideTheBlob) {
  const Blob blob = FullBlob();
  // Starts at 1 because an empty prefix is kNoBlob, not kMalformed.
  for (std::size_t length = 1; length < blob.size(); ++length) {
    SCOPED_TRACE(length);
    RecordingVisitor visitor;
    ASSERT_EQ(ReadPrefix(blob, length, visitor), RecurrenceRead::kMalformed);
    // Has to come before std::equal, which takes no end for kFullWalk and would read past it if
    // more events had been recorded.
    ASSERT_LE(visitor.events.size(), kFullWalk.size());
    EXPECT_TRUE(std::equal(visitor.events.begin(), visitor.events.end(), kFullWalk.begin()));
  }
}

TEST(ReadRecurrenceTest, CountsThatRunPastTheEndAreMalformed) {
  const Blob blob = FullBlob();
  const std::size_t deletedCount = RecurrenceBuilder(kPatternMonthNth).DeletedCountOffset();
  struct Case {
    const char* name;
    std::size_t offset;  // where a 32-bit count is replaced by 0xFFFFFFFF
  };
  // In order: the deleted count, two deleted dates, the modified count, one modified date, the 24
  // bytes of the pattern range and the exception count. From 42 this gives 88.
  const std::size_t firstException = deletedCount + 4 + 8 + 4 + 4 + 24 + 2;
  // Adds the 14-byte header, the subject (prefix 4, text 10), three four-byte fields, the location
  // (prefix 4, text 12) and two more four-byte fields. From 88 this gives 152, where the byte
  // count of the notes is stored.
  const std::size_t notesCount = firstException + 14 + (4 + 10) + 4 + 4 + 4 + (4 + 12) + 4 + 4;
  for (const Case& c : {Case{"deleted", deletedCount}, Case{"notes", notesCount}}) {
    SCOPED_TRACE(c.name);
    Blob damaged = blob;
    // The deleted case fails before the pattern is reported, the notes case in the middle of the
    // first exception. Both must give the same result.
    std::memset(damaged.data() + c.offset, 0xFF, 4);
    RecordingVisitor visitor;
    EXPECT_EQ(ReadRecurrence(damaged.data(), damaged.size(), visitor), RecurrenceRead::kMalformed);
  }
}

TEST(ReadRecurrenceTest, SilentExceptionIsSteppedOverToTheNextOne) {
  const Blob blob = FullBlob();
  RecordingVisitor visitor;
  visitor.beginAnswers[0] = kVisitSkip;
  EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), visitor), RecurrenceRead::kWalked);
  std::vector<std::string> expected = {kFullWalk[0], "begin", "end"};
  // Entry 11 is the begin of the second exception. Its unchanged events prove that the fields of
  // the silent one were consumed to the byte.
  expected.insert(expected.end(), kFullWalk.begin() + 11, kFullWalk.end());
  EXPECT_EQ(visitor.events, expected);
}

TEST(ReadRecurrenceTest, SkipAnswersDropTheRestOfOneException) {
  const Blob blob = FullBlob();
  {
    RecordingVisitor visitor;  // no fields after the times
    visitor.timesAnswers[0] = kVisitSkip;
    EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), visitor), RecurrenceRead::kWalked);
    std::vector<std::string> expected(kFullWalk.begin(), kFullWalk.begin() + 3);
    // Entry 10 is the end of the first exception, which still comes after a skip. Entries 3 to 9,
    // its fields, are dropped.
    expected.insert(expected.end(), kFullWalk.begin() + 10, kFullWalk.end());
    EXPECT_EQ(visitor.events, expected);
  }
  {
    RecordingVisitor visitor;  // no fields after the location
    visitor.fieldAnswers[{0, kOverrideLocation}] = kVisitSkip;
    EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), visitor), RecurrenceRead::kWalked);
    // Keeps the events up to entry 6, the location itself, since the answer affects just the
    // fields after it: entries 7 to 9.
    std::vector<std::string> expected(kFullWalk.begin(), kFullWalk.begin() + 7);
    expected.insert(expected.end(), kFullWalk.begin() + 10, kFullWalk.end());
    EXPECT_EQ(visitor.events, expected);
  }
}

TEST(ReadRecurrenceTest, StopAnswersEndTheWalkThere) {
  struct Case {
    const char* name;
    void (*arrange)(RecordingVisitor&);
    // Includes the event whose answer stops the walk. A stop at the second begin gives 12: the
    // pattern, ten events of the first exception and that begin. No end event follows a stop from
    // begin, times or a field.
    std::size_t eventsSeen;  // of kFullWalk
  };
  // The answer 3 is tried in three places: it stops at the pattern, where any non-zero value does,
  // but goes on at begin and end, where it is neither 1 nor 2.
  const Case cases[] = {
      {"pattern non-zero", [](RecordingVisitor& v) { v.patternAnswer = 3; }, 1},
      {"begin", [](RecordingVisitor& v) { v.beginAnswers[1] = kVisitStop; }, 12},
      {"times", [](RecordingVisitor& v) { v.timesAnswers[0] = kVisitStop; }, 3},
      {"field",
       [](RecordingVisitor& v) {
         v.fieldAnswers[{0, kOverride0008}] = kVisitStop;
       },
       6},
      {"end 1", [](RecordingVisitor& v) { v.endAnswers[0] = 1; }, 11},
      {"end 2", [](RecordingVisitor& v) { v.endAnswers[1] = 2; }, 14},
      {"end 3 goes on", [](RecordingVisitor& v) { v.endAnswers[0] = 3; }, kFullWalk.size()},
      {"begin 3 goes on", [](RecordingVisitor& v) { v.beginAnswers[0] = 3; }, kFullWalk.size()},
  };
  const Blob blob = FullBlob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingVisitor visitor;
    c.arrange(visitor);
    // A stop by the visitor is a normal outcome, so the result is the same as for a walk that
    // reached the end.
    EXPECT_EQ(ReadRecurrence(blob.data(), blob.size(), visitor), RecurrenceRead::kWalked);
    EXPECT_EQ(visitor.events,
              std::vector<std::string>(kFullWalk.begin(), kFullWalk.begin() + c.eventsSeen));
  }
}

}  // namespace
}  // namespace qv::datetime
