// Link ends: what a links archive keeps of each end of a link instead of an object
// identifier, their 1112-byte layout, how they are captured from the contacts, calendar
// and tasks, and how a stored end scores against an item on the device.
//
// Rules kept on purpose (tests pin each one):
//  1. Every field is written byte by byte, little-endian; a text is cut to its field's
//     capacity less one and the rest of the field is zero. Bytes that no field of the
//     end's kind uses are zero; the date and the flags are written for appointments and
//     tasks only.
//  2. Decoding never trusts the bytes: a text without a NUL in its field ends at the
//     field's end; an unknown kind decodes with no texts.
//  3. A captured end keeps at most 127 characters of each text (contact texts 3 and 4:
//     63); a candidate end, made from an item to score it, keeps its texts whole, so that
//     a stored text that was cut scores 1 against the item it was cut from.
//  4. Text score: 2 for equal texts (case-sensitive); 1 when the candidate holds at least
//     the field's capacity of characters and its first capacity-1 equal the stored text;
//     else 0. An empty stored contact text or task subject scores 0; an empty stored
//     appointment subject or location scores 2 against an empty candidate text.
//
// Threading: plain values and functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/pim/pim_schema.h"
#include "common/platform/outlook/outlook.h"

namespace qv::tools {

enum LinkEndKind : std::uint32_t {
  kEndContact = 0,
  kEndAppointment = 1,
  kEndTask = 2,
  kEndText = 3,
  kEndFile = 4,
};

inline constexpr std::size_t kLinkEndSize = 1112;
inline constexpr std::size_t kLinkRecordSize = 2 * kLinkEndSize;
inline constexpr std::size_t kLinkEndTextCount = platform::outlook::kContactTextCount;

// The text fields of an end kind: offset in the end and capacity in UTF-16 units, NUL
// included. A kind without texts has none.
struct LinkEndField {
  std::size_t offset = 0;
  std::size_t capacity = 0;
};
std::span<const LinkEndField> LinkEndFields(std::uint32_t kind);

// Capacities of the captured texts.
inline constexpr std::size_t kEndTextCapacity = 128;
inline constexpr std::size_t kContactShortTextCapacity = 64;  // contact texts 3 and 4
inline constexpr std::size_t kTargetTextCapacity = 256;       // text targets and files

// Flags of an appointment end.
inline constexpr std::uint32_t kApptRecurring = 0x01;
inline constexpr std::uint32_t kApptPrivate = 0x02;
inline constexpr std::uint32_t kApptFree = 0x04;
inline constexpr std::uint32_t kApptTentative = 0x08;
inline constexpr std::uint32_t kApptOutOfOffice = 0x10;
inline constexpr std::uint32_t kApptBusy = 0x20;
// Flags of a task end.
inline constexpr std::uint32_t kTaskImportanceNormal = 0x01;
inline constexpr std::uint32_t kTaskImportanceHigh = 0x02;
inline constexpr std::uint32_t kTaskPrivate = 0x04;

// Score thresholds of a match.
inline constexpr int kContactThreshold = 4;
inline constexpr int kAppointmentThreshold = 5;
inline constexpr int kTaskThreshold = 4;

// One end. texts[] holds, by kind: contact texts 1 to 5; appointment subject and
// location; task subject; the target text or the file path.
struct LinkEnd {
  std::uint32_t kind = kEndContact;
  std::array<std::u16string, kLinkEndTextCount> texts;
  double date = 0;  // appointment start, task due date
  std::uint32_t flags = 0;

  bool operator==(const LinkEnd&) const = default;
};

void EncodeLinkEnd(const LinkEnd& end, std::span<std::uint8_t, kLinkEndSize> out);
LinkEnd DecodeLinkEnd(std::span<const std::uint8_t, kLinkEndSize> bytes);

// The item kinds an end can name, and back; ItemType::None and kEndText for others.
pim::ItemType ItemTypeOfEnd(std::uint32_t kind);
std::uint32_t EndKindOf(pim::ItemType type);

std::uint32_t AppointmentFlags(const platform::outlook::AppointmentItem& item);
std::uint32_t TaskFlags(const platform::outlook::TaskItem& item);

// Ends of items: captured for an archive (texts cut, rule 3) or whole, as candidates.
LinkEnd CaptureEnd(const platform::outlook::ContactItem& item, bool cut = true);
LinkEnd CaptureEnd(const platform::outlook::AppointmentItem& item, bool cut = true);
LinkEnd CaptureEnd(const platform::outlook::TaskItem& item, bool cut = true);
LinkEnd CaptureEnd(const platform::outlook::Item& item, bool cut = true);
// A text target or a file end, its text cut to 255 characters.
LinkEnd TargetEnd(std::uint32_t kind, std::u16string_view text);

// Contact: text 5 or text 3 not empty; appointment, task: a subject; text and file
// ends always; any other kind never.
bool IsUsable(const LinkEnd& end);

// Rule 4.
int TextScore(std::u16string_view stored, std::u16string_view candidate, std::size_t capacity);
// The score of a candidate of the stored end's kind (0 for kinds that do not resolve).
int ScoreEnd(const LinkEnd& stored, const LinkEnd& candidate);
// The threshold of an end's kind; a kind that does not resolve has none (INT_MAX).
int ThresholdOf(std::uint32_t kind);

}  // namespace qv::tools
