/*
 * Describes one end of a link as a LinkEnd, packs it into a fixed-size block of bytes and back,
 * and scores how well a stored end matches a candidate. The CaptureEnd overloads fill the end from
 * a live item and TargetEnd from a text; EncodeLinkEnd and DecodeLinkEnd share the field tables,
 * so both sides agree on where each text lies. ScoreEnd then compares two ends of the same kind,
 * and ThresholdOf gives the limit that belongs to that kind.
 */
#include "tools/links/link_end.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace qv::tools {

namespace {

using platform::outlook::AppointmentItem;
using platform::outlook::ContactItem;
using platform::outlook::Item;
using platform::outlook::TaskItem;
namespace ol = platform::outlook;

// Offsets are in bytes, capacities in 16-bit units with the terminator counted. From 4 to 260
// there are 256 bytes, which is room for 128 units; from 516 to 644 there are 128 bytes, room for
// 64. A capacity must not outgrow its gap, or one text would run into the next. The row order is
// also the order of LinkEnd::texts.
constexpr LinkEndField kContactFields[] = {
    {4, kEndTextCapacity},
    {260, kEndTextCapacity},
    {516, kContactShortTextCapacity},
    {644, kContactShortTextCapacity},
    {772, kEndTextCapacity},
};
constexpr LinkEndField kAppointmentFields[] = {{4, kEndTextCapacity}, {260, kEndTextCapacity}};
constexpr LinkEndField kTaskFields[] = {{4, kEndTextCapacity}};
constexpr LinkEndField kTargetFields[] = {{4, kTargetTextCapacity}};

constexpr std::size_t kKindOffset = 0;
// The date takes 8 bytes, 1032 to 1039, so the flags follow directly at 1040.
constexpr std::size_t kDateOffset = 1032;
constexpr std::size_t kFlagsOffset = 1040;

// Shifts fix the order to low byte first whatever the host's own order is: 0x01020304 becomes 04
// 03 02 01. Get32 and Get64 undo it by starting from the highest byte.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}
std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}

bool HasDateAndFlags(std::uint32_t kind) {
  return kind == kEndAppointment || kind == kEndTask;
}

// Keeps one unit free for the terminator, so a capacity of 10 leaves at most 9 units. The capacity
// must be at least 1, since the subtraction is unsigned.
std::u16string Cut(std::u16string_view text, std::size_t capacity) {
  return std::u16string(text.substr(0, std::min(text.size(), capacity - 1)));
}

}  // namespace

std::span<const LinkEndField> LinkEndFields(std::uint32_t kind) {
  switch (kind) {
    case kEndContact:
      return kContactFields;
    case kEndAppointment:
      return kAppointmentFields;
    case kEndTask:
      return kTaskFields;
    case kEndText:
    case kEndFile:
      return kTargetFields;
    default:
      return {};
  }
}

void EncodeLinkEnd(const LinkEnd& end, std::span<std::uint8_t, kLinkEndSize> out) {
  // The zeros serve as terminators for the texts below and fill whatever a kind does not use, so
  // equal ends give equal bytes.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  Put32(out.data() + kKindOffset, end.kind);
  const auto fields = LinkEndFields(end.kind);
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::u16string& text = end.texts[f];
    // Limits the text here too, because an end captured with `cut` false may hold more than the
    // field can take.
    const std::size_t n = std::min(text.size(), fields[f].capacity - 1);
    std::uint8_t* p = out.data() + fields[f].offset;
    for (std::size_t i = 0; i < n; ++i) {
      p[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
      p[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
  }
  if (HasDateAndFlags(end.kind)) {
    Put64(out.data() + kDateOffset, std::bit_cast<std::uint64_t>(end.date));
    Put32(out.data() + kFlagsOffset, end.flags);
  }
}

LinkEnd DecodeLinkEnd(std::span<const std::uint8_t, kLinkEndSize> bytes) {
  LinkEnd end;
  end.kind = Get32(bytes.data() + kKindOffset);
  const auto fields = LinkEndFields(end.kind);
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const std::uint8_t* p = bytes.data() + fields[f].offset;
    std::u16string& text = end.texts[f];
    // The capacity bounds the loop, so a field without a terminator ends at its last unit instead
    // of reading on into the next field.
    for (std::size_t i = 0; i < fields[f].capacity; ++i) {
      const auto unit = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
      if (unit == u'\0') break;
      text.push_back(unit);
    }
  }
  if (HasDateAndFlags(end.kind)) {
    end.date = std::bit_cast<double>(Get64(bytes.data() + kDateOffset));
    end.flags = Get32(bytes.data() + kFlagsOffset);
  }
  return end;
}

pim::ItemType ItemTypeOfEnd(std::uint32_t kind) {
  switch (kind) {
    case kEndContact:
      return pim::ItemType::Contact;
    case kEndAppointment:
      return pim::ItemType::Appointment;
    case kEndTask:
      return pim::ItemType::Task;
    default:
      return pim::ItemType::None;
  }
}

// Not a full inverse of ItemTypeOfEnd: a file end maps to None there, and None maps to a text end
// here.
std::uint32_t EndKindOf(pim::ItemType type) {
  switch (type) {
    case pim::ItemType::Contact:
      return kEndContact;
    case pim::ItemType::Appointment:
      return kEndAppointment;
    case pim::ItemType::Task:
      return kEndTask;
    default:
      return kEndText;
  }
}

// Sets at most one of the busy flags. ScoreEnd compares the whole word, so a change in any single
// flag costs the match on flags.
std::uint32_t AppointmentFlags(const AppointmentItem& item) {
  std::uint32_t flags = 0;
  if (item.IsRecurring()) flags |= kApptRecurring;
  if (item.Sensitivity() == ol::olPrivate) flags |= kApptPrivate;
  switch (item.BusyStatus()) {
    case ol::olFree:
      flags |= kApptFree;
      break;
    case ol::olTentative:
      flags |= kApptTentative;
      break;
    case ol::olOutOfOffice:
      flags |= kApptOutOfOffice;
      break;
    case ol::olBusy:
      flags |= kApptBusy;
      break;
    default:
      break;  // not known: no busy flag
  }
  return flags;
}

// An importance other than normal or high sets neither importance bit.
std::uint32_t TaskFlags(const TaskItem& item) {
  std::uint32_t flags = 0;
  if (item.Importance() == ol::olImportanceNormal) flags |= kTaskImportanceNormal;
  if (item.Importance() == ol::olImportanceHigh) flags |= kTaskImportanceHigh;
  if (item.Sensitivity() == ol::olPrivate) flags |= kTaskPrivate;
  return flags;
}

LinkEnd CaptureEnd(const ContactItem& item, bool cut) {
  LinkEnd end;
  end.kind = kEndContact;
  for (std::size_t i = 0; i < kLinkEndTextCount; ++i) {
    // ContactText counts from 1 while texts and kContactFields count from 0, so texts[0] holds
    // contact text 1.
    const std::u16string& text = item.ContactText(static_cast<int>(i + 1));
    end.texts[i] = cut ? Cut(text, kContactFields[i].capacity) : text;
  }
  return end;
}

LinkEnd CaptureEnd(const AppointmentItem& item, bool cut) {
  LinkEnd end;
  end.kind = kEndAppointment;
  end.texts[0] = cut ? Cut(item.Subject(), kEndTextCapacity) : item.Subject();
  end.texts[1] = cut ? Cut(item.Location(), kEndTextCapacity) : item.Location();
  end.date = item.Start();
  end.flags = AppointmentFlags(item);
  return end;
}

LinkEnd CaptureEnd(const TaskItem& item, bool cut) {
  LinkEnd end;
  end.kind = kEndTask;
  end.texts[0] = cut ? Cut(item.Subject(), kEndTextCapacity) : item.Subject();
  end.date = item.DueDate();
  end.flags = TaskFlags(item);
  return end;
}

// The item must be an appointment, a task or a contact: what is not one of the first two is taken
// as a contact.
LinkEnd CaptureEnd(const Item& item, bool cut) {
  if (const auto* appointment = item.AsAppointment()) return CaptureEnd(*appointment, cut);
  if (const auto* task = item.AsTask()) return CaptureEnd(*task, cut);
  return CaptureEnd(*item.AsContact(), cut);
}

LinkEnd TargetEnd(std::uint32_t kind, std::u16string_view text) {
  LinkEnd end;
  end.kind = kind;
  end.texts[0] = Cut(text, kTargetTextCapacity);
  return end;
}

bool IsUsable(const LinkEnd& end) {
  switch (end.kind) {
    case kEndContact:
      // A contact needs text 4 or text 2, counted from 0; the other texts alone do not make it
      // usable.
      return !end.texts[4].empty() || !end.texts[2].empty();
    case kEndAppointment:
    case kEndTask:
      return !end.texts[0].empty();
    case kEndText:
    case kEndFile:
      return true;
    default:
      return false;
  }
}

int TextScore(std::u16string_view stored, std::u16string_view candidate, std::size_t capacity) {
  if (candidate == stored) return 2;
  // Recognizes a stored text that was cut. With a capacity of 10, a stored text of 9 units scores
  // 1 against a candidate of 12 units that begins with it. The candidate has to be captured uncut
  // for this; a cut one would equal the stored text and score 2.
  if (candidate.size() >= capacity && stored.size() == capacity - 1 &&
      candidate.substr(0, capacity - 1) == stored) {
    return 1;
  }
  return 0;
}

// Only stored.kind selects the rules, and candidate.kind is not looked at, so the caller must pair
// ends of one kind. An appointment can reach 8: with equal subjects, both locations empty, equal
// dates and different flags it gets 2 + 2 + 2 + 0 = 6.
int ScoreEnd(const LinkEnd& stored, const LinkEnd& candidate) {
  int score = 0;
  switch (stored.kind) {
    case kEndContact:
      for (std::size_t i = 0; i < kLinkEndTextCount; ++i) {
        // A text missing from the stored end says nothing about the candidate, so it neither adds
        // nor costs points.
        if (stored.texts[i].empty()) continue;
        score += TextScore(stored.texts[i], candidate.texts[i], kContactFields[i].capacity);
      }
      return score;
    case kEndAppointment:
      // An empty stored text against an empty candidate is an equal text: 2.
      score += TextScore(stored.texts[0], candidate.texts[0], kEndTextCapacity);
      score += TextScore(stored.texts[1], candidate.texts[1], kEndTextCapacity);
      if (stored.flags == candidate.flags) score += 2;
      // Exact comparison of doubles works here because encoding keeps every bit of the date.
      if (stored.date == candidate.date) score += 2;
      return score;
    case kEndTask:
      // Unlike an appointment, a task with an empty stored subject gets no points for it and can
      // reach 4 at most instead of 6.
      if (!stored.texts[0].empty()) {
        score += TextScore(stored.texts[0], candidate.texts[0], kEndTextCapacity);
      }
      if (stored.flags == candidate.flags) score += 2;
      if (stored.date == candidate.date) score += 2;
      return score;
    default:
      return 0;
  }
}

int ThresholdOf(std::uint32_t kind) {
  switch (kind) {
    case kEndContact:
      return kContactThreshold;
    case kEndAppointment:
      return kAppointmentThreshold;
    case kEndTask:
      return kTaskThreshold;
    default:
      // ScoreEnd gives 0 for these kinds, so their score can never reach this limit.
      return INT_MAX;
  }
}

}  // namespace qv::tools
