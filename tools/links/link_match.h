// Finding the item on the device that a stored link end names: the item of the end's
// kind with the highest score at or above the kind's threshold, the earliest in folder
// order among equal scores (link_end.h holds the scores).
//
// Two ways to the same answer:
//  - ResolveEndByWalk walks the default folder item by item and scores every item: the
//    plain definition, kept as the reference and for the benchmark.
//  - EndIndex reads each kind's items once (the folder's bulk read) and indexes them, so
//    that an end is scored only against the items that can reach the threshold.
//
// Why the index finds every item that can reach the threshold (docs/outlook.md):
//  1. Contacts score only on texts (each 0 to 2, threshold 4): a match scores on at least
//     two texts, so it shares at least two of the stored texts (as the same text, or as
//     the text the stored one was cut from). Each text is indexed whole and, when it is
//     at least the field's capacity long, by its first capacity-1 characters; the items
//     of every stored text but the one with the most items are scored.
//  2. Appointments (threshold 5): subject and location give at most 4 with the flags
//     when the start differs, and flags and start give at most 4 when the subject scores
//     0, so a match either scores on its subject (the subject index, the empty subject
//     included) or has the same start (the start index).
//  3. Tasks (threshold 4): a match scores on its subject (the subject index) or, scoring
//     0 there, has both flags and due date equal (the due-date index).
//
// Threading: an EndIndex and the walk belong to the thread that made them.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/platform/outlook/outlook.h"
#include "tools/links/link_end.h"

namespace qv::tools {

// The item id, or kNoOid for no match. The application must be logged on.
platform::Oid ResolveEndByWalk(platform::outlook::Application& app, const LinkEnd& end);

class EndIndex {
 public:
  // Reads and indexes the items of the end kinds on first use. `app` must stay logged on
  // while the index is used.
  explicit EndIndex(platform::outlook::Application& app) : app_(app) {}
  EndIndex(const EndIndex&) = delete;
  EndIndex& operator=(const EndIndex&) = delete;

  platform::Oid Resolve(const LinkEnd& end);

 private:
  struct Candidates {
    bool loaded = false;
    std::vector<LinkEnd> ends;  // whole texts, folder order
    std::vector<platform::Oid> oids;
    // Per text field: whole text -> items, first capacity-1 characters of the long texts
    // -> items. Keys view the texts in `ends`.
    std::vector<std::unordered_map<std::u16string_view, std::vector<std::uint32_t>>> whole;
    std::vector<std::unordered_map<std::u16string_view, std::vector<std::uint32_t>>> cut;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> byDate;
    std::vector<std::uint32_t> seen;  // per item: the stamp of the last end that scored it
  };

  Candidates& Load(std::uint32_t kind);
  // Scores the items of `lists` not yet seen for this end; keeps the best.
  void ScoreLists(Candidates& items, const LinkEnd& end,
                  const std::vector<const std::vector<std::uint32_t>*>& lists, int* bestScore,
                  std::uint32_t* bestIndex);

  platform::outlook::Application& app_;
  Candidates kinds_[3];
  std::uint32_t stamp_ = 0;
};

}  // namespace qv::tools
