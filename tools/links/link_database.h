// The links database "QuorvaneLinks": one record per direction of a link, numbered 1 to
// 65534.
//
// Rules kept on purpose (tests pin each one):
//  1. A record holds, in this order: the source's object id, the link number, the link
//     type, then the text (types 4 and 5) or else the target's object id, then
//     the double 0.
//  2. A new link takes the lowest number that no record holds. AddLink finds it by
//     seeking 1, 2, ... in the database; a LinkNumbers table answers the same from
//     memory for a run of additions that nobody else interleaves (a restore).
//  3. An item link is two records written together, the second from the target back to
//     the source, typed by the source's item type (appointment 2, contact 1, task 3,
//     none 0); when either cannot be written neither stays.
//  4. A LinksDatabase reuses its open handle while the same sort property and flags are
//     asked for, and reopens otherwise.
//
// Threading: a LinksDatabase (and the handle in it) belongs to the thread that opened it.
// The free functions open and close their own handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/pim/pim_schema.h"
#include "common/platform/object_store/object_store.h"

namespace qv::tools {

using platform::Oid;
using platform::PropId;

inline constexpr char16_t kLinksDbName[] = u"QuorvaneLinks";
inline constexpr std::uint32_t kLinksDbType = 0x20010002;

inline constexpr PropId kPropLinkSource = 0x00010003;  // I4
inline constexpr PropId kPropLinkNumber = 0x00020002;  // I2
inline constexpr PropId kPropLinkType = 0x00030002;    // I2
inline constexpr PropId kPropLinkTarget = 0x00040003;  // I4
inline constexpr PropId kPropLinkText = 0x0005001F;    // string
inline constexpr PropId kPropLinkValue = 0x00060005;   // R8, written as 0

// Link types: the kind of the target.
inline constexpr std::int16_t kLinkToContact = 1;
inline constexpr std::int16_t kLinkToAppointment = 2;
inline constexpr std::int16_t kLinkToTask = 3;
inline constexpr std::int16_t kLinkToFile = 4;
inline constexpr std::int16_t kLinkToText = 5;

inline constexpr int kMaxLinkNumber = 65534;

// The link type that names an item type as a target (0 for none).
std::int16_t LinkTypeOf(pim::ItemType type);

// One record as read.
struct LinkRecord {
  Oid oid = platform::kNoOid;
  Oid source = platform::kNoOid;
  int number = 0;  // 1 to 65535 as stored (the I2 read unsigned); 0 when absent
  std::int16_t type = 0;
  Oid target = platform::kNoOid;
  std::u16string text;
};

// Reads the record the handle stands on; false when there is none.
bool ReadLinkRecord(platform::DbHandle& handle, LinkRecord* record);

class LinksDatabase {
 public:
  // Opens "QuorvaneLinks" sorted by `sortProp` (rule 4); when it does not exist and
  // `create` is set, creates it and opens it again.
  bool Open(PropId sortProp, std::uint32_t flags, bool create);
  void Close();
  platform::DbHandle& handle() { return handle_; }

 private:
  platform::DbHandle handle_;
  PropId sortProp_ = 0;
  std::uint32_t flags_ = 0;
};

// Creates the database with its type and three sort orders (source, number, target).
Oid CreateLinksDatabase();

// Writes one record with `number`: target id for types 1 to 3, text for the others.
Oid WriteLinkRecord(platform::DbHandle& handle, Oid source, int number, std::int16_t type,
                    Oid target, std::u16string_view text);

// The link numbers in use, kept in memory during a run of additions.
class LinkNumbers {
 public:
  // Reads the numbers of every record (none when the database does not exist); false
  // when the database could not be read to its end.
  bool Load();
  // The lowest free number, or 0 when all are taken.
  int LowestFree();
  void MarkUsed(int number);
  // Frees a number again (its record was rolled back).
  void Release(int number);

 private:
  std::vector<bool> used_ = std::vector<bool>(kMaxLinkNumber + 2, false);
  int lowest_ = 1;
};

// Adds one link the way each single addition does: opens the database (creating it),
// searches the lowest free number from 1 in it, writes, closes. The new record, or kNoOid
// when no number is free or the write fails.
Oid AddLink(Oid source, std::int16_t type, Oid target, std::u16string_view text);
// Adds a link between two items and its reverse record (rule 3) with AddLink; true when
// both records were written.
bool AddItemLink(Oid source, std::int16_t type, Oid target);

// Deletes every record; nothing happens when the database does not exist.
void DeleteAllLinkRecords();

}  // namespace qv::tools
