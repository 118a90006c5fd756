#include "tools/links/links.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/pim/pim.h"
#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/outlook/outlook.h"
#include "tools/archive/archive.h"
#include "tools/links/link_database.h"
#include "tools/links/link_end.h"
#include "tools/links/link_match.h"
#include "tools/links/link_restore.h"

namespace qv::tools {

namespace {

using namespace qv::platform;
namespace ol = platform::outlook;

// The end of an item of `type`; false when the item cannot be fetched, is of another
// type, or its end would not be usable.
bool CaptureItemEnd(const ol::Application& app, Oid oid, pim::ItemType type, LinkEnd* end) {
  if (type == pim::ItemType::None) return false;
  const auto item = app.GetItemFromOid(oid);
  if (!item || item->type() != type) return false;
  *end = CaptureEnd(*item);
  return IsUsable(*end);
}

pim::ItemType ItemTypeOfLink(std::int16_t type) {
  switch (type) {
    case kLinkToContact:
      return pim::ItemType::Contact;
    case kLinkToAppointment:
      return pim::ItemType::Appointment;
    case kLinkToTask:
      return pim::ItemType::Task;
    default:
      return pim::ItemType::None;
  }
}

std::vector<std::uint8_t> EncodeRecord(const LinkEnd& source, const LinkEnd& target) {
  std::vector<std::uint8_t> bytes(kLinkRecordSize);
  EncodeLinkEnd(source, std::span<std::uint8_t, kLinkEndSize>(bytes.data(), kLinkEndSize));
  EncodeLinkEnd(target,
                std::span<std::uint8_t, kLinkEndSize>(bytes.data() + kLinkEndSize, kLinkEndSize));
  return bytes;
}

constexpr int kLinksPerBatch = 256;

// Adds the restored links. The walk adds each record as a single addition does; the
// indexed restore keeps the database open and the numbers in use in memory, which gives
// the same numbers because nothing else adds links meanwhile.
class LinkAdder {
 public:
  explicit LinkAdder(LinkMatching matching) : matching_(matching) {}

  bool AddLink(Oid source, std::int16_t type, std::u16string_view text) {
    if (matching_ == LinkMatching::kWalk)
      return tools::AddLink(source, type, kNoOid, text) != kNoOid;
    return Ready() && Write(source, type, kNoOid, text) != 0;
  }

  // `sourceType` is the item type the source was resolved as.
  bool AddItemLink(Oid source, std::int16_t type, Oid target, pim::ItemType sourceType) {
    if (matching_ == LinkMatching::kWalk) return tools::AddItemLink(source, type, target);
    if (!Ready()) return false;
    StoreTransaction txn;
    if (!txn.ok()) return false;
    const int first = Write(source, type, target, {});
    if (first == 0) return false;
    const int second = Write(target, LinkTypeOf(sourceType), source, {});
    if (second != 0 && txn.Commit()) return true;
    numbers_.Release(first);
    if (second != 0) numbers_.Release(second);
    return false;
  }

  // The store dropped links that were counted as written (a batch that did not commit):
  // the numbers in use are read again.
  void Reload() {
    if (ready_) ready_ = numbers_.Load();
  }

 private:
  bool Ready() {
    if (!opened_) {
      opened_ = true;
      ready_ = numbers_.Load() && db_.Open(kPropLinkNumber, 0, true);
    }
    return ready_;
  }

  // The number of the written record, or 0.
  int Write(Oid source, std::int16_t type, Oid target, std::u16string_view text) {
    const int number = numbers_.LowestFree();
    if (number == 0) return 0;
    if (WriteLinkRecord(db_.handle(), source, number, type, target, text) == kNoOid) return 0;
    numbers_.MarkUsed(number);
    return number;
  }

  LinkMatching matching_;
  bool opened_ = false;
  bool ready_ = false;
  LinksDatabase db_;
  LinkNumbers numbers_;
};

}  // namespace

int BackupLinks(std::u16string_view archivePath, LinksBackupCounts* counts) {
  LinksBackupCounts result;
  auto finish = [&](int code) {
    if (counts != nullptr) *counts = result;
    return code;
  };

  ArchiveFile archive;
  if (!archive.Create(archivePath)) return finish(kArchiveFileError);
  if (!archive.WriteHeader(ArchiveKind::kLinks, 1)) {
    archive.CloseAndDelete();
    return finish(kArchiveFileError);
  }
  // Each two-way item link is written once: its pair of ids, smaller first.
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;

  LinksDatabase db;
  if (!db.Open(kPropLinkNumber, CEDB_AUTOINCREMENT, false)) {
    archive.CloseAndDelete();
    return finish(kArchiveSuccess);
  }
  ol::Application& app = ol::Application::Shared();
  if (!app.Open()) {
    db.Close();
    archive.CloseAndDelete();
    return finish(kArchiveNoItemStore);
  }

  LinkRecord record;
  for (;;) {
    if (!ReadLinkRecord(db.handle(), &record)) {
      if (GetLastError() == ERROR_BADDB) continue;  // the store has moved past it
      break;
    }
    if (record.type != kLinkToFile && record.type != kLinkToText) {
      const std::uint32_t a = ToUint(record.source);
      const std::uint32_t b = ToUint(record.target);
      if (!pairs.insert({std::min(a, b), std::max(a, b)}).second) continue;
    }

    LinkEnd source;
    if (!CaptureItemEnd(app, record.source, pim::ClassifyItem(record.source), &source)) {
      ++result.unresolved;
      continue;
    }
    LinkEnd target;
    switch (record.type) {
      case kLinkToContact:
      case kLinkToAppointment:
      case kLinkToTask:
        if (!CaptureItemEnd(app, record.target, ItemTypeOfLink(record.type), &target)) {
          ++result.unresolved;
          continue;
        }
        break;
      case kLinkToFile: {
        target = TargetEnd(kEndFile, record.text);
        const FileHandle file = CreateFile(record.text, 0, FILE_SHARE_READ, OPEN_EXISTING);
        if (!file) ++result.filesNotFound;
        break;
      }
      case kLinkToText:
        target = TargetEnd(kEndText, record.text);
        break;
      default:
        break;  // an empty end
    }
    const auto bytes = EncodeRecord(source, target);
    if (archive.WriteBlock(bytes, true)) ++result.backedUp;
  }

  archive.Close();
  app.Close();
  db.Close();
  return finish(kArchiveSuccess);
}

int RestoreLinksWith(LinkMatching matching, std::u16string_view archivePath, bool clearFirst,
                     LinksRestoreCounts* counts) {
  LinksRestoreCounts result;
  auto finish = [&](int code) {
    if (counts != nullptr) *counts = result;
    return code;
  };

  ArchiveFile archive;
  if (!archive.Open(archivePath)) return finish(kArchiveFileError);
  std::array<std::uint8_t, kArchiveHeaderSize> header{};
  if (!archive.ReadHeader(header)) return finish(kArchiveFileError);
  if (ParseArchiveHeader(header).kind != static_cast<std::uint32_t>(ArchiveKind::kLinks)) {
    return finish(kArchiveWrongKind);
  }
  ol::Application& app = ol::Application::Shared();
  if (!app.Open()) {
    archive.Close();
    return finish(kArchiveNoItemStore);
  }
  if (clearFirst) DeleteAllLinkRecords();

  std::optional<EndIndex> index;
  if (matching == LinkMatching::kIndexed) index.emplace(app);
  auto resolve = [&](const LinkEnd& end) {
    return index ? index->Resolve(end) : ResolveEndByWalk(app, end);
  };
  LinkAdder adder(matching);

  // The indexed restore writes its links in batches, each one transaction (an item link
  // is a nested one): one commit per batch instead of one per link. Links of a batch that
  // does not commit are counted as unresolved.
  std::optional<StoreTransaction> batch;
  int inBatch = 0;
  auto endBatch = [&] {
    if (!batch) return;
    if (!batch->Commit()) {
      result.restored -= inBatch;
      result.unresolved += inBatch;
      adder.Reload();
    }
    batch.reset();
    inBatch = 0;
  };

  std::vector<std::uint8_t> bytes(kLinkRecordSize);
  while (archive.ReadBlock(bytes, true)) {
    const LinkEnd source =
        DecodeLinkEnd(std::span<const std::uint8_t, kLinkEndSize>(bytes.data(), kLinkEndSize));
    const LinkEnd target = DecodeLinkEnd(
        std::span<const std::uint8_t, kLinkEndSize>(bytes.data() + kLinkEndSize, kLinkEndSize));
    const Oid sourceOid = resolve(source);
    if (sourceOid == kNoOid) {
      ++result.unresolved;
      continue;
    }
    if (matching == LinkMatching::kIndexed && !batch) {
      batch.emplace();
      if (!batch->ok()) batch.reset();  // each link commits on its own
    }
    bool added = false;
    switch (target.kind) {
      case kEndContact:
      case kEndAppointment:
      case kEndTask: {
        const Oid targetOid = resolve(target);
        if (targetOid == kNoOid) {
          ++result.unresolved;
          continue;
        }
        added = adder.AddItemLink(sourceOid, LinkTypeOf(ItemTypeOfEnd(target.kind)), targetOid,
                                  ItemTypeOfEnd(source.kind));
        break;
      }
      case kEndText:
        added = adder.AddLink(sourceOid, kLinkToText, target.texts[0]);
        break;
      case kEndFile:
        added = adder.AddLink(sourceOid, kLinkToFile, target.texts[0]);
        break;
      default:
        ++result.unresolved;
        continue;
    }
    // A link that could not be added is not in the database: it is not restored.
    if (added) {
      ++result.restored;
      if (batch && ++inBatch == kLinksPerBatch) endBatch();
    } else {
      ++result.unresolved;
    }
  }
  endBatch();

  app.Close();
  archive.Close();
  return finish(kArchiveSuccess);
}

int RestoreLinks(std::u16string_view archivePath, bool clearFirst, LinksRestoreCounts* counts) {
  return RestoreLinksWith(LinkMatching::kIndexed, archivePath, clearFirst, counts);
}

void RemoveAllLinks() {
  DeleteAllLinkRecords();
}

}  // namespace qv::tools
