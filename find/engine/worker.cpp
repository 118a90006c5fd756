#include "find/engine/worker.h"

#include "common/pim/pim_schema.h"
#include "find/engine/messages.h"
#include "find/matching/hits.h"

namespace qv::find {

using namespace qv::platform;

const WorkerSpec kWorkerSpecs[4] = {
    {0, "QF_AlarmNotesThread", pim::kAlarmNotesDbName, kKindAlarmNotes, kLabelAlarmNote, false},
    {1, "QF_AppointmentsThread", pim::kAppointmentsDbName, kKindAppointments, kLabelAppointment,
     true},
    {2, "QF_ContactsThread", pim::kContactsDbName, kKindContacts, kLabelContact, true},
    {3, "QF_TasksThread", pim::kTasksDbName, kKindTasks, kLabelTask, true},
};

SearchWorker::SearchWorker(const WorkerSpec& spec, std::u16string kindLabel,
                           const std::atomic<int>* cancel, const MatchOptions* options)
    : spec_(spec), kindLabel_(std::move(kindLabel)), cancel_(cancel), options_(options) {
  ctx_.index = spec.index;
  ctx_.cancel = cancel;
}

void SearchWorker::Open() {
  dbOid_ = kNoOid;
  db_ = OpenDatabase(&dbOid_, spec_.database, 0, CEDB_AUTOINCREMENT);
  if (!db_) dbOid_ = kNoOid;
  if (spec_.categories) {
    Oid categories = kNoOid;
    categories_ = OpenDatabase(&categories, pim::kCategoriesDbName, pim::kPropCategoryName,
                               CEDB_AUTOINCREMENT);
    ctx_.categoriesDb = &categories_;
  }
}

void SearchWorker::UseOptions(const MatchOptions& options) {
  if (options.searchType != ctx_.options.searchType ||
      options.searchCase != ctx_.options.searchCase) {
    DropCache();
  }
  ctx_.options = options;
}

std::u16string SearchWorker::Fold(std::u16string_view text) const {
  return ctx_.options.searchCase == kCaseInsensitive ? FoldSearchText(text) : std::u16string(text);
}

void SearchWorker::RunPrefetch(std::u16string_view text, const MatchOptions& options) {
  UseOptions(options);
  UpdateCache(Fold(text), false);
}

void SearchWorker::RunSearch(std::u16string_view text, const MatchOptions& options,
                             const std::function<bool()>& lock, const std::function<void()>& unlock,
                             const std::function<void(FindHit)>& post) {
  UseOptions(options);
  const std::u16string folded = Fold(text);
  UpdateCache(folded, true);
  if (!Cancelled() && !cache_.empty()) {
    currentSearch_ = folded;
    if (!cache_.back().matches.empty()) {
      if (lock()) {
        if (!Cancelled()) ShowMatches(post);
        unlock();
      }
    }
  }
  cache_.clear();
  currentSearch_.clear();
  ReleaseRetained(db_);
}

// Brings the cache up to text T. A prefetch (not explicit) of a single character into
// an empty cache only makes its entry; a search (explicit) always finds the matches.
void SearchWorker::UpdateCache(const std::u16string& text, bool explicitUpdate) {
  if (Cancelled()) return;
  // 1. An empty cache gets the first entry.
  if (cache_.empty()) {
    cache_.push_back({text, false, {}});
    if (text.size() >= 2 || explicitUpdate) FullScanFirst();
    return;
  }
  // 2.
  if (text.empty()) return;
  // 3. The same text as last time.
  if (text == cache_.back().text) {
    if (!cache_.back().done && explicitUpdate) FullScanFirst();
    return;
  }
  // 4. Drop the entries that the text no longer extends.
  if (!text.starts_with(cache_.back().text)) {
    auto it = cache_.begin();
    while (it != cache_.end() && text.starts_with(it->text))
      ++it;
    cache_.erase(it, cache_.end());
  }
  // 5. Back to a cached text.
  if (!cache_.empty() && cache_.back().text == text) {
    if (!cache_.back().done && explicitUpdate) FullScanFirst();
    return;
  }
  // 6. A new entry.
  cache_.push_back({text, false, {}});
  if (cache_.size() == 1) {
    FullScanFirst();
    return;
  }
  // 7. Extend the entry before it: re-check its matches, or scan when it is unfinished.
  CacheEntry& previous = cache_[cache_.size() - 2];
  CacheEntry& entry = cache_.back();
  if (!previous.done) {
    // A full scan, like the first entry's: it needs the category names too (rule 2).
    entry.done = true;
    if (spec_.categories) LoadCategoryTable(ctx_);
    if (!Cancelled()) FullScanInto(entry, text);
  } else if (!previous.matches.empty()) {
    const std::size_t count = previous.matches.size() - (brokenRecheck_ ? 1 : 0);
    for (std::size_t k = 0; k < count; ++k) {
      const MatchResult& match = previous.matches[k];
      if (Cancelled()) return;
      MatchResult result;
      if (RecheckRecord(ctx_, db_, dbOid_, match.oid, text, &result)) {
        entry.matches.push_back(result);
      }
    }
    entry.done = true;
  }
}

void SearchWorker::FullScanFirst() {
  CacheEntry& first = cache_.front();
  first.done = true;
  if (spec_.categories) LoadCategoryTable(ctx_);
  if (!Cancelled()) FullScanInto(first, first.text);
}

void SearchWorker::FullScanInto(CacheEntry& entry, const std::u16string& text) {
  if (!db_) return;
  ObjectInfo info;
  if (!OidGetInfo(dbOid_, &info) || info.type != ObjType::Database) return;
  // Matches are kept in the handle's memory: the re-checks of a longer text and the hits
  // read them again by identifier.
  ReleaseRetained(db_);
  SeekDatabase(db_, SeekType::Beginning, 0);
  for (std::uint32_t i = 0; i < info.database.numRecords; ++i) {
    if (Cancelled()) return;
    MatchResult result;
    if (MatchCurrentRecord(ctx_, db_, text, &result)) {
      entry.matches.push_back(result);
      RetainLastRead(db_);
    }
  }
}

void SearchWorker::ShowMatches(const std::function<void(FindHit)>& post) {
  for (const auto& match : cache_.back().matches) {
    if (Cancelled()) return;
    switch (spec_.index) {
      case 0:
        if (auto hit = AlarmNoteHit(ctx_, kindLabel_, db_, dbOid_, match)) post(std::move(*hit));
        break;
      case 1:
        for (auto& hit : AppointmentHits(ctx_, currentSearch_, db_, dbOid_, match)) {
          post(std::move(hit));
        }
        break;
      default: {
        const std::int32_t kind = spec_.index == 2 ? kHitContact : kHitTask;
        if (auto hit = ContactOrTaskHit(ctx_, kind, kindLabel_, db_, dbOid_, match)) {
          post(std::move(*hit));
        }
      }
    }
  }
}

}  // namespace qv::find
