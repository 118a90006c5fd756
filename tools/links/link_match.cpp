/*
 * Turns a stored link end back into the id of the item that fits it best. ResolveEndByWalk scores
 * a folder's items one by one; EndIndex::Resolve loads a kind on first use, picks lists of item
 * positions by text and date, and lets ScoreLists score those. Both must give the same answer, so
 * they share ScoreEnd, ThresholdOf and the tie rule. A failed folder read ends in kNoOid, like no
 * match.
 */
#include "tools/links/link_match.h"

#include <bit>
#include <cmath>
#include <optional>

namespace qv::tools {

namespace {

using platform::kNoOid;
using platform::Oid;
namespace ol = platform::outlook;

// Dates equal as doubles have equal keys (0 and -0 included); NaN equals nothing.
std::optional<std::uint64_t> DateKey(double date) {
  if (std::isnan(date)) return std::nullopt;
  // The raw bits of -0.0 have the sign bit set, so without this case it would be filed apart from
  // 0.0.
  return date == 0 ? 0 : std::bit_cast<std::uint64_t>(date);
}

std::shared_ptr<const ol::Folder> FolderOfEnd(ol::Application& app, std::uint32_t kind) {
  const pim::ItemType type = ItemTypeOfEnd(kind);
  if (type == pim::ItemType::None) return nullptr;
  return app.GetDefaultFolder(ol::DefaultFolderOf(type));
}

template <class T>
bool ReadEnds(const ol::Folder& folder, std::vector<LinkEnd>* ends, std::vector<Oid>* oids) {
  std::vector<T> items;
  if (!folder.ReadAll(&items)) return false;
  ends->reserve(items.size());
  oids->reserve(items.size());
  for (const T& item : items) {
    // Both vectors grow together: one position names an item's texts and its id, and the index
    // lists hold these positions.
    ends->push_back(CaptureEnd(item, false));
    oids->push_back(item.ObjectId());
  }
  return true;
}

}  // namespace

Oid ResolveEndByWalk(ol::Application& app, const LinkEnd& end) {
  const auto folder = FolderOfEnd(app, end.kind);
  if (!folder) return kNoOid;
  ol::ItemCollection items;
  if (!folder->Items(&items)) return kNoOid;
  const int count = items.Count();
  if (count == 0) return kNoOid;
  struct Candidate {
    Oid oid;
    int score;
  };
  std::vector<Candidate> candidates;
  const int threshold = ThresholdOf(end.kind);
  // Items are numbered from 1 here; one that cannot be fetched is skipped.
  for (int i = 1; i <= count; ++i) {
    const auto item = items.Item(i);
    if (!item) continue;
    const LinkEnd candidate = CaptureEnd(*item, false);
    const Oid oid = item->ObjectId();
    const int score = ScoreEnd(end, candidate);
    if (score >= threshold) candidates.push_back({oid, score});
  }
  const Candidate* best = nullptr;
  for (const Candidate& candidate : candidates) {
    // The strict comparison keeps the first of equals: scores 5, 7, 7 pick the second item.
    if (best == nullptr || candidate.score > best->score) best = &candidate;
  }
  return best != nullptr ? best->oid : kNoOid;
}

EndIndex::Candidates& EndIndex::Load(std::uint32_t kind) {
  Candidates& c = kinds_[kind];
  if (c.loaded) return c;
  // Set before the read, so a failed read is not retried: the kind stays empty and resolves to
  // kNoOid from then on.
  c.loaded = true;
  const auto folder = FolderOfEnd(app_, kind);
  bool ok = folder != nullptr;
  if (ok) {
    switch (kind) {
      case kEndContact:
        ok = ReadEnds<ol::ContactItem>(*folder, &c.ends, &c.oids);
        break;
      case kEndAppointment:
        ok = ReadEnds<ol::AppointmentItem>(*folder, &c.ends, &c.oids);
        break;
      default:
        ok = ReadEnds<ol::TaskItem>(*folder, &c.ends, &c.oids);
        break;
    }
  }
  if (!ok) {
    c.ends.clear();
    c.oids.clear();
    return c;
  }
  // Contacts are found by any of their texts; appointments and tasks by their subject
  // and their date (see the header).
  const auto fields = LinkEndFields(kind);
  const std::size_t indexed = kind == kEndContact ? fields.size() : 1;
  c.whole.resize(indexed);
  c.cut.resize(indexed);
  // The map keys view the strings in c.ends, so these must not change or move once indexing
  // starts.
  for (std::uint32_t i = 0; i < c.ends.size(); ++i) {
    const LinkEnd& end = c.ends[i];
    for (std::size_t f = 0; f < indexed; ++f) {
      const std::u16string_view text = end.texts[f];
      c.whole[f][text].push_back(i);
      // With a capacity of 128, a text of 128 characters is also filed under its first 127; one of
      // 127 is filed whole only.
      if (text.size() >= fields[f].capacity) {
        c.cut[f][text.substr(0, fields[f].capacity - 1)].push_back(i);
      }
    }
    if (kind != kEndContact) {
      if (auto key = DateKey(end.date)) c.byDate[*key].push_back(i);
    }
  }
  c.seen.assign(c.ends.size(), 0);
  return c;
}

void EndIndex::ScoreLists(Candidates& items, const LinkEnd& end,
                          const std::vector<const std::vector<std::uint32_t>*>& lists,
                          int* bestScore, std::uint32_t* bestIndex) {
  const int threshold = ThresholdOf(end.kind);
  for (const auto* list : lists) {
    for (const std::uint32_t i : *list) {
      if (items.seen[i] == stamp_) continue;
      items.seen[i] = stamp_;
      const int score = ScoreEnd(end, items.ends[i]);
      if (score < threshold) continue;
      // Lists are visited one after another, so a later list can bring an earlier item; comparing
      // positions restores folder order among equals.
      if (score > *bestScore || (score == *bestScore && i < *bestIndex)) {
        *bestScore = score;
        *bestIndex = i;
      }
    }
  }
}

Oid EndIndex::Resolve(const LinkEnd& end) {
  if (end.kind != kEndContact && end.kind != kEndAppointment && end.kind != kEndTask) {
    return kNoOid;
  }
  Candidates& c = Load(end.kind);
  if (c.ends.empty()) return kNoOid;
  // Stamp 0 means not yet scored. When the counter wraps, old stamps could pass for current ones,
  // so the marks of all three kinds, which share the counter, are cleared.
  if (++stamp_ == 0) {
    for (Candidates& kind : kinds_)
      kind.seen.assign(kind.seen.size(), 0);
    stamp_ = 1;
  }

  const auto fields = LinkEndFields(end.kind);
  // The items that share field f's stored text, whole or as the cut of a longer text.
  auto listsOf = [&](std::size_t f, std::vector<const std::vector<std::uint32_t>*>* out) {
    std::size_t size = 0;
    const std::u16string_view text = end.texts[f];
    if (auto it = c.whole[f].find(text); it != c.whole[f].end()) {
      out->push_back(&it->second);
      size += it->second.size();
    }
    // Only a stored text of exactly this length can be a cut: 127 letters in a field of 128 may
    // also name longer texts.
    if (text.size() == fields[f].capacity - 1) {
      if (auto it = c.cut[f].find(text); it != c.cut[f].end()) {
        out->push_back(&it->second);
        size += it->second.size();
      }
    }
    return size;
  };

  std::vector<const std::vector<std::uint32_t>*> lists;
  if (end.kind == kEndContact) {
    // A match scores on two stored texts at least, so it is in the lists of some text
    // other than the one with the most items.
    std::vector<std::vector<const std::vector<std::uint32_t>*>> perField;
    std::vector<std::size_t> sizes;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (end.texts[f].empty()) continue;
      perField.emplace_back();
      sizes.push_back(listsOf(f, &perField.back()));
    }
    // One text gives at most 2 points, below the contact threshold of 4.
    if (perField.size() < 2) return kNoOid;
    std::size_t largest = 0;
    for (std::size_t k = 1; k < sizes.size(); ++k) {
      if (sizes[k] > sizes[largest]) largest = k;
    }
    // With fields of 3, 400 and 5 entries, 8 are visited instead of 408. Leaving out a second
    // field could lose a match that shares just those two texts.
    for (std::size_t k = 0; k < perField.size(); ++k) {
      if (k != largest) lists.insert(lists.end(), perField[k].begin(), perField[k].end());
    }
  } else {
    // An empty task subject scores nothing; an empty appointment subject is found among
    // the appointments without one.
    if (end.kind == kEndAppointment || !end.texts[0].empty()) listsOf(0, &lists);
    // Catches items whose subject no longer agrees but whose date does.
    if (auto key = DateKey(end.date)) {
      if (auto it = c.byDate.find(*key); it != c.byDate.end()) lists.push_back(&it->second);
    }
  }

  int bestScore = -1;
  std::uint32_t bestIndex = 0;
  ScoreLists(c, end, lists, &bestScore, &bestIndex);
  return bestScore >= 0 ? c.oids[bestIndex] : kNoOid;
}

}  // namespace qv::tools
