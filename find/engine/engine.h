// Find's search engine: a coordinator thread and four worker threads that search in the
// background while the user types, and post their hits to the search form.
//
// Threading:
//  1. The SearchEngine object belongs to the form's thread: Start, SetKinds, Prefetch,
//     Search, Cancel and Stop are called there.
//  2. The coordinator thread owns the request queues, the busy table and the kind mask;
//     each worker thread owns its SearchWorker (databases, category table, cache).
//  3. What crosses threads: messages with owned payloads (texts to the coordinator and
//     the workers, each with its own copy of the search options; FindHit rows to the
//     form), the cancel flag (written by the coordinator, read by the workers without a
//     lock) and the display mutex.
//  4. The search options are read only on the form's thread, by Prefetch and Search:
//     the options dialog may change them between two requests, never under a worker.
//  5. The form receives QFM_HIT, QFM_SEARCH_FINISHED and QFM_ENGINE_FAILED through its
//     FormWindow, from any of the engine's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/platform/threads.h"
#include "find/matching/match.h"

namespace qv::find {

// The search form as the engine sees it: a window that messages are posted to.
class FormWindow {
 public:
  virtual ~FormWindow() = default;
  // Called from the engine's threads; must not block for long.
  virtual void PostMessage(platform::Message message) = 0;
};

class SearchEngine {
 public:
  // Prefetch and Search copy the options into their request; they must outlive the
  // engine and be changed only on the form's thread.
  explicit SearchEngine(const MatchOptions* options);
  ~SearchEngine();  // stops the engine
  SearchEngine(const SearchEngine&) = delete;
  SearchEngine& operator=(const SearchEngine&) = delete;

  // Creates the display mutex and the coordinator; false (and QFM_ENGINE_FAILED to the
  // form) when either cannot be made.
  bool Start(FormWindow* form);
  void SetKinds(std::uint32_t mask);
  // Post the text to the coordinator; an empty text is not posted.
  void Prefetch(std::u16string_view text);
  void Search(std::u16string_view text);
  void Cancel();
  // Stops the coordinator, which stops the workers; waits for all of them.
  void Stop();

  bool started() const { return coordinator_.Valid(); }

  struct Shared;

 private:
  bool Post(std::uint32_t message, std::uint64_t wParam, std::u16string_view text);

  const MatchOptions* options_;
  std::shared_ptr<Shared> shared_;
  platform::Thread coordinator_;
};

}  // namespace qv::find
