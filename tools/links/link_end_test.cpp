/*
 * Checks link ends from bytes to scores, using items built in memory. The layout tests encode an
 * end over a dirty buffer, read the bytes back with small readers of their own, then decode them.
 * The capture tests look at text lengths, flags and usability, and the scoring tests go from
 * single texts to totals by kind. Offsets and totals are literals, so a change of format or
 * scoring shows up here.
 */
#include "tools/links/link_end.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace qv::tools {
namespace {

namespace ol = platform::outlook;
using Bytes = std::array<std::uint8_t, kLinkEndSize>;

std::u16string Repeat(char16_t c, std::size_t n) {
  return std::u16string(n, c);
}

// The top byte is widened to unsigned first: a byte promotes to int, and 0x80 or more shifted by
// 24 would reach the sign bit.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The text of a field as raw units, up to the first NUL (or the field's end).
std::u16string FieldText(const Bytes& b, std::size_t at, std::size_t capacity) {
  // Reads the field without DecodeLinkEnd, so that an encoder and a decoder wrong in the same way
  // cannot pass together.
  std::u16string text;
  for (std::size_t i = 0; i < capacity; ++i) {
    const auto unit = static_cast<char16_t>(b[at + 2 * i] | (b[at + 2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

Bytes Encode(const LinkEnd& end) {
  Bytes bytes;
  // The nonzero fill exposes bytes the encoder leaves unwritten; on a zeroed buffer they would
  // pass the zero checks.
  bytes.fill(0xBD);
  EncodeLinkEnd(end, bytes);
  return bytes;
}

// Every byte outside the given ranges is zero.
void ExpectZeroOutside(const Bytes& b, std::vector<std::pair<std::size_t, std::size_t>> used) {
  // Ranges are byte offset and size. The assertion leaves this helper at the first bad byte, and
  // the calling test goes on.
  for (std::size_t i = 0; i < b.size(); ++i) {
    bool inside = false;
    for (auto [at, size] : used)
      inside = inside || (i >= at && i < at + size);
    if (!inside) {
      ASSERT_EQ(b[i], 0) << "byte " << i;
    }
  }
}

TEST(LinkEndLayout, FieldsByKindCutToCapacityAndZeroElsewhere) {
  struct Case {
    std::uint32_t kind;
    std::vector<std::pair<std::size_t, std::size_t>> fields;  // offset, capacity
    bool datedAndFlagged;
  };
  // The contact fields follow without gaps: 4 + 2 * 128 = 260, then 516, 516 + 2 * 64 = 644, then
  // 772. They are written out rather than taken from LinkEndFields, so that a changed table fails.
  const Case cases[] = {
      {kEndContact, {{4, 128}, {260, 128}, {516, 64}, {644, 64}, {772, 128}}, false},
      {kEndAppointment, {{4, 128}, {260, 128}}, true},
      {kEndTask, {{4, 128}}, true},
      {kEndText, {{4, 256}}, false},
      {kEndFile, {{4, 256}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    LinkEnd end;
    end.kind = c.kind;
    // Every text longer than any field, each of its own letter.
    for (std::size_t i = 0; i < kLinkEndTextCount; ++i)
      end.texts[i] = Repeat(static_cast<char16_t>(u'a' + i), 300);
    end.date = 38000.75;
    end.flags = 0x2A;
    const Bytes b = Encode(end);
    EXPECT_EQ(Get32(b, 0), c.kind);
    std::vector<std::pair<std::size_t, std::size_t>> used{{0, 4}};
    for (std::size_t f = 0; f < c.fields.size(); ++f) {
      const auto [offset, capacity] = c.fields[f];
      EXPECT_EQ(FieldText(b, offset, capacity),
                Repeat(static_cast<char16_t>(u'a' + f), capacity - 1));
      // Leaves out the field's last unit, so the closing NUL falls under the zero check: contact
      // text 3 uses bytes 516 to 641, and 642 and 643 must be zero.
      used.push_back({offset, 2 * (capacity - 1)});
    }
    if (c.datedAndFlagged) {
      std::uint64_t bits = 0;
      for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | b[1032 + static_cast<std::size_t>(i)];
      EXPECT_EQ(std::bit_cast<double>(bits), 38000.75);
      EXPECT_EQ(Get32(b, 1040), 0x2Au);
      used.push_back({1032, 12});
    }
    ExpectZeroOutside(b, used);

    // And back: the cut texts, the date and flags where the kind has them.
    const LinkEnd back = DecodeLinkEnd(b);
    EXPECT_EQ(back.kind, c.kind);
    for (std::size_t f = 0; f < kLinkEndTextCount; ++f) {
      EXPECT_EQ(back.texts[f], f < c.fields.size()
                                   ? Repeat(static_cast<char16_t>(u'a' + f), c.fields[f].second - 1)
                                   : u"");
    }
    EXPECT_EQ(back.date, c.datedAndFlagged ? 38000.75 : 0.0);
    EXPECT_EQ(back.flags, c.datedAndFlagged ? 0x2Au : 0u);
  }
}

TEST(LinkEndLayout, DecodingStopsAtTheFieldsEnd) {
  // Laid out by hand because the encoder puts at most 63 units in this field. The high bytes stay
  // zero from the initializer.
  Bytes b{};
  b[0] = kEndContact;
  // Contact text 3 fills its 64 units without a NUL; text 4 follows right after it.
  for (std::size_t i = 0; i < 64; ++i)
    b[516 + 2 * i] = 'x';
  b[644] = 'y';
  const LinkEnd end = DecodeLinkEnd(b);
  // A decoder that went on looking for a NUL would run into the next field and return the y as
  // well.
  EXPECT_EQ(end.texts[2], Repeat(u'x', 64));
  EXPECT_EQ(end.texts[3], u"y");
  EXPECT_EQ(end.texts[0], u"");

  // A kind that is none of the five decodes with no texts, date or flags.
  Bytes other;
  // If kind 7 were decoded like a known kind, this fill would give nonempty texts and nonzero
  // flags.
  other.fill(0x41);
  other[0] = 7;
  other[1] = other[2] = other[3] = 0;
  const LinkEnd unknown = DecodeLinkEnd(other);
  EXPECT_EQ(unknown.kind, 7u);
  EXPECT_EQ(unknown.texts[0], u"");
  EXPECT_EQ(unknown.flags, 0u);
  EXPECT_FALSE(IsUsable(unknown));
}

TEST(LinkEndCapture, CutsTextsAndSetsFlags) {
  ol::ContactItem contact;
  for (std::size_t i = 0; i < 5; ++i)
    contact.texts[i] = Repeat(static_cast<char16_t>(u'a' + i), 200);
  const LinkEnd cut = CaptureEnd(contact);
  const std::size_t kept[] = {127, 127, 63, 63, 127};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(cut.texts[i].size(), kept[i]);
  EXPECT_EQ(CaptureEnd(contact, false).texts[2].size(), 200u) << "candidates keep whole texts";

  struct ApptCase {
    bool recurring;
    std::int32_t sensitivity;
    std::int32_t busy;
    std::uint32_t flags;
  };
  // The recurring, private and status bits are set independently: a private, recurring,
  // out-of-office item gives 0x01 | 0x02 | 0x10 = 0x13.
  const ApptCase apptCases[] = {
      {false, ol::olNormal, ol::olFree, kApptFree},
      {true, ol::olNormal, ol::olTentative, kApptRecurring | kApptTentative},
      {false, ol::olPrivate, ol::olBusy, kApptPrivate | kApptBusy},
      {true, ol::olPrivate, ol::olOutOfOffice, kApptRecurring | kApptPrivate | kApptOutOfOffice},
      {false, ol::olPersonal, 9, 0},  // personal is not private; an unknown status sets none
      {false, ol::olConfidential, ol::olBusy, kApptBusy},
  };
  for (const ApptCase& c : apptCases) {
    ol::AppointmentItem item;
    item.recurring = c.recurring;
    item.sensitivity = c.sensitivity;
    item.busyStatus = c.busy;
    EXPECT_EQ(AppointmentFlags(item), c.flags) << c.busy << " " << c.sensitivity;
  }

  struct TaskCase {
    std::int32_t importance;
    std::int32_t sensitivity;
    std::uint32_t flags;
  };
  // Low importance has no bit, so a low private task gives 0x04 alone; high does not include the
  // normal bit.
  const TaskCase taskCases[] = {
      {ol::olImportanceLow, ol::olNormal, 0},
      {ol::olImportanceNormal, ol::olNormal, kTaskImportanceNormal},
      {ol::olImportanceHigh, ol::olPrivate, kTaskImportanceHigh | kTaskPrivate},
      {ol::olImportanceLow, ol::olPrivate, kTaskPrivate},
  };
  for (const TaskCase& c : taskCases) {
    ol::TaskItem item;
    item.importance = c.importance;
    item.sensitivity = c.sensitivity;
    EXPECT_EQ(TaskFlags(item), c.flags) << c.importance << " " << c.sensitivity;
  }
}

TEST(LinkEndCapture, Usability) {
  struct Case {
    std::uint32_t kind;
    std::array<std::u16string, 5> texts;
    bool usable;
  };
  // The first row fills texts 1, 2 and 4 and is still unusable, since a contact needs text 3 or 5.
  // Likewise, a location does not stand in for a subject.
  const Case cases[] = {
      {kEndContact, {u"Doe, Jane", u"jane@x", u"", u"Jane", u""}, false},
      {kEndContact, {u"", u"", u"Doe", u"", u""}, true},
      {kEndContact, {u"", u"", u"", u"", u"Acme"}, true},
      {kEndAppointment, {u"", u"Room", u"", u"", u""}, false},
      {kEndAppointment, {u"Dentist", u"", u"", u"", u""}, true},
      {kEndTask, {u"", u"", u"", u"", u""}, false},
      {kEndTask, {u"Call", u"", u"", u"", u""}, true},
      {kEndText, {u"", u"", u"", u"", u""}, true},
      {kEndFile, {u"", u"", u"", u"", u""}, true},
  };
  for (const Case& c : cases) {
    LinkEnd end;
    end.kind = c.kind;
    end.texts = c.texts;
    EXPECT_EQ(IsUsable(end), c.usable) << c.kind << " " << end.texts[0].size();
  }
}

TEST(LinkEndScore, TextScores) {
  const std::u16string cut127 = Repeat(u'k', 127);
  struct Case {
    std::u16string stored;
    std::u16string candidate;
    std::size_t capacity;
    int score;
  };
  // The capacity decides whether a candidate can be the source of a cut: 63 stored letters against
  // 64 score 1 in a field of 64, but 0 in one of 128, where 64 letters would have fitted whole.
  // The empty pair gives 2 here; contacts and tasks get their zero for empty texts in ScoreEnd.
  const Case cases[] = {
      {u"Smith", u"Smith", 128, 2},
      {u"Smith", u"smith", 128, 0},
      {u"Smith", u"Smithers", 128, 0},  // a short candidate never scores as a cut text
      {cut127, cut127 + u"tail", 128, 1},
      {cut127, cut127 + u"t", 128, 1},  // exactly the capacity
      {cut127, cut127, 128, 2},
      {cut127.substr(1), cut127 + u"t", 128, 0},  // the stored text is no cut text
      {Repeat(u'k', 63), Repeat(u'k', 64), 64, 1},
      {Repeat(u'k', 63), Repeat(u'k', 64), 128, 0},
      {u"", u"", 128, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextScore(c.stored, c.candidate, c.capacity), c.score)
        << c.stored.size() << " " << c.candidate.size();
  }
}

TEST(LinkEndScore, ScoresByKind) {
  // A contact whose texts 1, 2 and 5 were cut scores 1 for each of them against the
  // contact they were cut from.
  ol::ContactItem contact;
  contact.texts = {Repeat(u'a', 150), Repeat(u'b', 140), u"Doe", u"Jane", Repeat(u'c', 200)};
  EXPECT_EQ(ScoreEnd(CaptureEnd(contact), CaptureEnd(contact, false)), 1 + 1 + 2 + 2 + 1);
  // Empty stored contact texts score nothing, even against empty candidate texts.
  LinkEnd sparse;
  sparse.kind = kEndContact;
  sparse.texts[2] = u"Doe";
  LinkEnd sparseCandidate = sparse;
  // Counting the four empty pairs as equal would give 10. The total of 2 stays under the threshold
  // of 4, so one shared text does not make a match.
  EXPECT_EQ(ScoreEnd(sparse, sparseCandidate), 2);

  LinkEnd appt;
  appt.kind = kEndAppointment;
  appt.texts = {u"Dentist", u"Mitte", u"", u"", u""};
  appt.date = 38000.5;
  appt.flags = kApptBusy;
  struct Case {
    std::u16string subject;
    std::u16string location;
    double date;
    std::uint32_t flags;
    int score;
  };
  // Subject, location, start and flags give up to 2 points each. In the last row start and flags
  // alone make 4, one short of the threshold.
  const Case apptCases[] = {
      {u"Dentist", u"Mitte", 38000.5, kApptBusy, 8},
      {u"Dentist", u"Elsewhere", 38000.5, kApptFree, 4},  // below the threshold of 5
      {u"Dentist", u"Elsewhere", 38000.5, kApptBusy, 6},
      {u"Other", u"Mitte", 38000.5, kApptBusy, 6},
      {u"Other", u"Other", 38000.5, kApptBusy, 4},
  };
  for (const Case& c : apptCases) {
    LinkEnd candidate = appt;
    candidate.texts[0] = c.subject;
    candidate.texts[1] = c.location;
    candidate.date = c.date;
    candidate.flags = c.flags;
    EXPECT_EQ(ScoreEnd(appt, candidate), c.score) << c.score;
  }
  // Empty stored appointment texts score 2 against empty candidate texts.
  LinkEnd bare = appt;
  bare.texts = {};
  LinkEnd bareCandidate = bare;
  bareCandidate.texts[0] = u"Other";
  // Just the changed subject loses its points, so 6 still passes the threshold of 5.
  EXPECT_EQ(ScoreEnd(bare, bareCandidate), 0 + 2 + 2 + 2);

  // An empty stored task subject scores 0: flags and date alone reach 4.
  LinkEnd task;
  task.kind = kEndTask;
  task.date = 38001;
  task.flags = kTaskImportanceNormal;
  // This is exactly the task threshold, so a stored task without a subject can still match;
  // EndIndex finds such tasks through its date lists.
  EXPECT_EQ(ScoreEnd(task, task), 4);
  task.texts[0] = u"Call";
  EXPECT_EQ(ScoreEnd(task, task), 6);

  LinkEnd file;
  file.kind = kEndFile;
  // A file end names no item on the device, so even an identical one earns nothing.
  EXPECT_EQ(ScoreEnd(file, file), 0);
}

}  // namespace
}  // namespace qv::tools
