/*
 * Stores links as numbered records in one object store database and reads, adds and deletes them.
 * LinksDatabase holds the open handle that ReadLinkRecord and WriteLinkRecord can work on, and a
 * write needs a number chosen beforehand. AddLink finds that number by seeking in the database,
 * while LinkNumbers finds it in a table that Load must fill first and that MarkUsed and Release
 * keep in step. AddItemLink wraps two AddLink calls in one transaction.
 */
#include "tools/links/link_database.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/pim/pim.h"
#include "common/platform/errors.h"

namespace qv::tools {

namespace {

using namespace qv::platform;

constexpr std::array<SortOrderSpec, 3> kLinksSortOrders{{
    {kPropLinkSource, 0},
    {kPropLinkNumber, 0},
    {kPropLinkTarget, 0},
}};

// Files and text targets carry a text; every other type (the reverse record of a link
// from an item of no known type is typed 0) carries the target's id.
bool TargetIsText(std::int16_t type) {
  return type == kLinkToFile || type == kLinkToText;
}

}  // namespace

std::int16_t LinkTypeOf(pim::ItemType type) {
  switch (type) {
    case pim::ItemType::Appointment:
      return kLinkToAppointment;
    case pim::ItemType::Contact:
      return kLinkToContact;
    case pim::ItemType::Task:
      return kLinkToTask;
    default:
      return 0;
  }
}

bool ReadLinkRecord(DbHandle& handle, LinkRecord* record) {
  *record = LinkRecord{};
  std::vector<PropVal> props;
  record->oid = ReadRecordProps(handle, {}, props);
  if (record->oid == kNoOid) return false;
  for (const PropVal& prop : props) {
    if (!prop.found()) continue;
    switch (prop.propid) {
      case kPropLinkSource:
        // A property of an unexpected type is passed over, so the field keeps its default from the
        // reset above. The cast to unsigned keeps all 32 bits of the id.
        if (auto* v = std::get_if<std::int32_t>(&prop.val)) {
          record->source = Oid{static_cast<std::uint32_t>(*v)};
        }
        break;
      case kPropLinkNumber:
        if (auto* v = std::get_if<std::int16_t>(&prop.val)) {
          record->number = static_cast<std::uint16_t>(*v);
        }
        break;
      case kPropLinkType:
        if (auto* v = std::get_if<std::int16_t>(&prop.val)) record->type = *v;
        break;
      case kPropLinkTarget:
        if (auto* v = std::get_if<std::int32_t>(&prop.val)) {
          record->target = Oid{static_cast<std::uint32_t>(*v)};
        }
        break;
      case kPropLinkText:
        if (auto* v = prop.AsString()) record->text = *v;
        break;
      default:
        break;
    }
  }
  return true;
}

bool LinksDatabase::Open(PropId sortProp, std::uint32_t flags, bool create) {
  // `create` plays no part while the open handle is reused. sortProp_ and flags_ count only
  // together with an open handle_, so after Close the next call opens again even with equal
  // arguments.
  if (handle_ && sortProp_ == sortProp && flags_ == flags) return true;
  handle_.Close();
  Oid oid = kNoOid;
  handle_ = OpenDatabase(&oid, kLinksDbName, sortProp, flags);
  if (!handle_ && create && CreateLinksDatabase() != kNoOid) {
    handle_ = OpenDatabase(&oid, kLinksDbName, sortProp, flags);
  }
  if (!handle_) return false;
  sortProp_ = sortProp;
  flags_ = flags;
  return true;
}

void LinksDatabase::Close() {
  handle_.Close();
}

Oid CreateLinksDatabase() {
  return CreateDatabase(kLinksDbName, kLinksDbType, kLinksSortOrders);
}

Oid WriteLinkRecord(DbHandle& handle, Oid source, int number, std::int16_t type, Oid target,
                    std::u16string_view text) {
  std::vector<PropVal> props;
  props.reserve(5);
  props.push_back(MakeProp(kPropLinkSource, static_cast<std::int32_t>(ToUint(source))));
  // Numbers above 32767 are stored negative: 40000 is written as -25536, and ReadLinkRecord and
  // Load get 40000 back through an unsigned cast.
  props.push_back(MakeProp(kPropLinkNumber, static_cast<std::int16_t>(number)));
  props.push_back(MakeProp(kPropLinkType, type));
  if (TargetIsText(type)) {
    props.push_back(MakeProp(kPropLinkText, std::u16string(text)));
  } else {
    props.push_back(MakeProp(kPropLinkTarget, static_cast<std::int32_t>(ToUint(target))));
  }
  props.push_back(MakeProp(kPropLinkValue, 0.0));
  return WriteRecordProps(handle, kNoOid, props);
}

bool LinkNumbers::Load() {
  used_.assign(used_.size(), false);
  lowest_ = 1;
  Oid oid = kNoOid;
  // With CEDB_AUTOINCREMENT each read moves on to the next record, so the loop needs no seek.
  DbHandle handle = OpenDatabase(&oid, kLinksDbName, 0, CEDB_AUTOINCREMENT);
  if (!handle) return true;  // no database: no numbers in use
  const PropId wanted[] = {kPropLinkNumber};
  std::vector<PropVal> props;
  for (;;) {
    if (ReadRecordProps(handle, wanted, props) == kNoOid) {
      if (GetLastError() == ERROR_BADDB) continue;  // the store has moved past it
      break;
    }
    if (props.size() != 1 || !props[0].found()) continue;
    if (auto* v = std::get_if<std::int16_t>(&props[0].val)) {
      // The table has 65536 entries, so every 16-bit value is a valid index, even 0 and 65535,
      // which LowestFree never hands out.
      used_[static_cast<std::uint16_t>(*v)] = true;
    }
  }
  return GetLastError() == ERROR_NO_MORE_ITEMS || GetLastError() == ERROR_SUCCESS;
}

// Does not reserve the number: without a MarkUsed call the next call returns the same one.
int LinkNumbers::LowestFree() {
  // Numbers are only added during a run, so the lowest free one never moves back.
  while (lowest_ <= kMaxLinkNumber && used_[static_cast<std::size_t>(lowest_)])
    ++lowest_;
  return lowest_ <= kMaxLinkNumber ? lowest_ : 0;
}

void LinkNumbers::MarkUsed(int number) {
  if (number >= 1 && number <= kMaxLinkNumber) used_[static_cast<std::size_t>(number)] = true;
}

void LinkNumbers::Release(int number) {
  if (number < 1 || number > kMaxLinkNumber) return;
  used_[static_cast<std::size_t>(number)] = false;
  // Without this step LowestFree would pass over the freed number: with lowest_ at 8, releasing 5
  // sets it back to 5.
  lowest_ = std::min(lowest_, number);
}

Oid AddLink(Oid source, std::int16_t type, Oid target, std::u16string_view text) {
  LinksDatabase db;
  if (!db.Open(kPropLinkNumber, 0, true)) return kNoOid;
  for (int n = 1; n <= kMaxLinkNumber; ++n) {
    const PropVal value = MakeProp(kPropLinkNumber, static_cast<std::int16_t>(n));
    // With numbers 1 to 3 held, three seeks find a record and the fourth does not, so 4 is used.
    if (SeekDatabase(db.handle(), SeekType::ValueFirstEqual, value) != kNoOid) continue;
    const Oid record = WriteLinkRecord(db.handle(), source, n, type, target, text);
    db.Close();
    return record;
  }
  return kNoOid;
}

bool AddItemLink(Oid source, std::int16_t type, Oid target) {
  StoreTransaction txn;
  if (!txn.ok()) return false;
  if (AddLink(source, type, target, {}) == kNoOid) return false;
  // Runs after the first record is written, so its search finds that number taken and picks a
  // higher one.
  if (AddLink(target, LinkTypeOf(pim::ClassifyItem(source)), source, {}) == kNoOid) return false;
  return txn.Commit();
}

void DeleteAllLinkRecords() {
  LinksDatabase db;
  if (!db.Open(kPropLinkNumber, 0, false)) return;
  // One transaction: thousands of deletions commit once, and the links go all together.
  StoreTransaction txn;
  for (;;) {
    // Each deletion takes away the first record, so seeking the beginning again finds the next one
    // until none is left.
    const Oid record = SeekDatabase(db.handle(), SeekType::Beginning, std::int64_t{0});
    if (record == kNoOid || !DeleteRecord(db.handle(), record)) break;
  }
  db.Close();
  txn.Commit();
}

}  // namespace qv::tools
