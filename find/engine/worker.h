// A search worker: one kind of item, its open database, its category table and its
// prefix cache. The worker thread (engine.cpp) hands it the coordinator's requests.
//
// Rules kept on purpose:
//  1. A request with other options than those the cache was filled with empties the
//     cache first: its matches answer another question.
//  2. Every full scan, the one into a later entry after an unfinished one included,
//     reloads the category table first: a record may match by its category names only.
//
// Threading:
//  1. A SearchWorker is created, used and destroyed on its worker thread only; its
//     database handles, category table and cache never leave that thread.
//  2. The cancel flag is written by the coordinator and read here without a lock.
//  3. Each request brings its own copy of the search options, taken on the form's
//     thread (engine.h); the overloads without options read the ones given at
//     construction, for callers that drive a worker on one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/platform/object_store/object_store.h"
#include "find/engine/result_cache.h"
#include "find/matching/find_hit.h"
#include "find/matching/match.h"

namespace qv::find {

struct WorkerSpec {
  int index;
  const char* name;  // the worker's label, e.g. for its thread
  const char16_t* database;
  std::uint32_t kindBit;
  std::uint32_t kindLabel;  // resource number
  bool categories;          // also opens the categories database and matches names
};

// The four workers, in index order.
extern const WorkerSpec kWorkerSpecs[4];

class SearchWorker {
 public:
  SearchWorker(const WorkerSpec& spec, std::u16string kindLabel, const std::atomic<int>* cancel,
               const MatchOptions* options = nullptr);

  // Opens the databases. A database that cannot be opened leaves the worker without a
  // handle: every scan then finds nothing.
  void Open();

  // Brings the cache up to the text (typed so far); the text is folded here when the
  // search ignores case.
  void RunPrefetch(std::u16string_view text, const MatchOptions& options);
  void RunPrefetch(std::u16string_view text) { RunPrefetch(text, *options_); }
  // Brings the cache up to the text, then, unless cancelled, hands the hits of the
  // last entry to `post` between `lock` and `unlock` (the display mutex: false from
  // lock means it could not be taken), and empties the cache.
  void RunSearch(std::u16string_view text, const MatchOptions& options,
                 const std::function<bool()>& lock, const std::function<void()>& unlock,
                 const std::function<void(FindHit)>& post);
  void RunSearch(std::u16string_view text, const std::function<bool()>& lock,
                 const std::function<void()>& unlock, const std::function<void(FindHit)>& post) {
    RunSearch(text, *options_, lock, unlock, post);
  }
  // Empties the cache, with the matches the handle keeps for it.
  void DropCache() {
    cache_.clear();
    platform::ReleaseRetained(db_);
  }

  const ResultCache& cache() const { return cache_; }
  // Makes every re-check lose the last earlier match, so that tests can show their
  // reference check catches a cache that goes wrong.
  void BreakRecheckForTesting() { brokenRecheck_ = true; }
  const WorkerSpec& spec() const { return spec_; }

 private:
  bool Cancelled() const { return cancel_->load(std::memory_order_relaxed) != 0; }
  // Takes the request's options, emptying a cache filled with other ones.
  void UseOptions(const MatchOptions& options);
  std::u16string Fold(std::u16string_view text) const;
  void UpdateCache(const std::u16string& text, bool explicitUpdate);
  void FullScanFirst();
  void FullScanInto(CacheEntry& entry, const std::u16string& text);
  void ShowMatches(const std::function<void(FindHit)>& post);

  const WorkerSpec& spec_;
  std::u16string kindLabel_;
  const std::atomic<int>* cancel_;
  const MatchOptions* options_;
  WorkerContext ctx_;
  platform::DbHandle db_;
  platform::Oid dbOid_ = platform::kNoOid;
  platform::DbHandle categories_;
  ResultCache cache_;
  std::u16string currentSearch_;  // set only while a search is being shown
  bool brokenRecheck_ = false;
};

}  // namespace qv::find
