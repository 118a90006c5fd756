/*
 * Drives a SearchWorker directly on the test's thread against a small contacts database, and
 * judges it by two things: the hits it shows and the number of records it reads. The read counts
 * show which path UpdateCache took, since a full scan reads all 400 records, a re-check reads the
 * earlier matches only, and a cached text reads nothing. Where the hits themselves matter, a
 * second worker with an empty cache gives the reference. All workers of a test share the fixture's
 * cancel flag and options but have their own handles and caches.
 */
#include "find/engine/worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "common/pim/pim_schema.h"
#include "find/engine/messages.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using namespace qv::platform;

// A contacts database of words made from a small alphabet, so that short texts match
// many records and longer ones few.
class WorkerTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Oid db = CreateDatabase(pim::kContactsDbName, 0, {});
    DbHandle h = OpenDatabase(&db, {}, 0, 0);
    // A fixed seed, with the raw generator output reduced by % 4, gives the same names in every
    // run.
    std::mt19937 rng(11);
    for (int i = 0; i < kRecords; ++i) {
      std::u16string name;
      for (int k = 0; k < 6; ++k)
        name.push_back(static_cast<char16_t>(u'a' + rng() % 4));
      WriteRecordProps(h, kNoOid, std::vector{MakeProp(pim::kPropContactDisplayName, name)});
    }
  }

  // The worker keeps pointers to cancel_ and options_, so a test that sets the flag changes every
  // worker it has made.
  std::unique_ptr<SearchWorker> NewWorker() {
    auto worker = std::make_unique<SearchWorker>(kWorkerSpecs[2], u"Contact", &cancel_, &options_);
    worker->Open();
    return worker;
  }

  // The records a worker reads for one request.
  template <class F>
  std::uint64_t Reads(F&& request) {
    // The counter runs on for the whole thread, so only the difference belongs to the request.
    // This works because the worker runs on the calling thread.
    const std::uint64_t before = RecordsReadByThisThread();
    request();
    return RecordsReadByThisThread() - before;
  }

  // The identifiers a search shows.
  static std::vector<std::uint32_t> Shown(SearchWorker& worker, std::u16string_view text) {
    // The hits are posted before RunSearch returns, so the list is complete here. The search also
    // leaves the worker's cache empty.
    std::vector<std::uint32_t> shown;
    worker.RunSearch(
        text, [] { return true; }, [] {}, [&](FindHit hit) { shown.push_back(ToUint(hit.oid)); });
    return shown;
  }

  static constexpr int kRecords = 400;
  std::atomic<int> cancel_{0};
  MatchOptions options_;
};

TEST_F(WorkerTest, TypingScansOnceThenRechecksOnlyEarlierMatches) {
  auto worker = NewWorker();
  EXPECT_EQ(Reads([&] { worker->RunPrefetch(u"a"); }), 0u) << "one character only makes an entry";
  ASSERT_EQ(worker->cache().size(), 1u);
  EXPECT_FALSE(worker->cache()[0].done);
  // "ab" extends "a", but the entry of "a" was never scanned and has no matches to re-check, so
  // this is a full scan.
  EXPECT_EQ(Reads([&] { worker->RunPrefetch(u"ab"); }), static_cast<std::uint64_t>(kRecords));
  const std::size_t abMatches = worker->cache().back().matches.size();
  // With no matches or with all 400, the next count could not tell a re-check from doing nothing
  // or from a full scan.
  ASSERT_GT(abMatches, 0u);
  ASSERT_LT(abMatches, static_cast<std::size_t>(kRecords));
  EXPECT_EQ(Reads([&] { worker->RunPrefetch(u"abc"); }), abMatches)
      << "re-checks the matches of ab";
  // Going back drops the entry of "abc" and finds "ab" finished beneath it, which leaves "a" and
  // "ab".
  EXPECT_EQ(Reads([&] { worker->RunPrefetch(u"ab"); }), 0u) << "ab is cached and done";
  ASSERT_EQ(worker->cache().size(), 2u);
  EXPECT_EQ(worker->cache().back().text, u"ab");
}

TEST_F(WorkerTest, ReplacingTheTextScansAtOnceEvenForOneCharacter) {
  auto worker = NewWorker();
  worker->RunPrefetch(u"a");
  worker->RunPrefetch(u"ab");
  // "c" extends neither "a" nor "ab", so both go. The new entry is then the only one and is
  // scanned whatever its length, unlike the first character typed into an empty cache.
  EXPECT_EQ(Reads([&] { worker->RunPrefetch(u"c"); }), static_cast<std::uint64_t>(kRecords));
  ASSERT_EQ(worker->cache().size(), 1u);
  const std::size_t cMatches = worker->cache()[0].matches.size();
  EXPECT_EQ(Reads([&] { worker->RunPrefetch(u"cd"); }), cMatches);
  worker->DropCache();
  EXPECT_TRUE(worker->cache().empty());
}

TEST_F(WorkerTest, SearchShowsTheLastEntryAndEmptiesTheCache) {
  auto worker = NewWorker();
  worker->RunPrefetch(u"ab");
  // The expected count comes from a second worker, as the search below empties the first one's
  // cache.
  auto reference = NewWorker();
  reference->RunPrefetch(u"ab");
  const std::size_t expected = reference->cache().back().matches.size();
  ASSERT_GT(expected, 0u);
  auto shown = Shown(*worker, u"AB");  // folded like the prefetches
  EXPECT_EQ(shown.size(), expected);
  EXPECT_TRUE(worker->cache().empty());
  // With the flag set, UpdateCache returns before it makes an entry, so there is nothing to show.
  cancel_ = 1;
  EXPECT_TRUE(Shown(*worker, u"ab").empty()) << "a cancelled search shows nothing";
}

TEST_F(WorkerTest, OtherOptionsEmptyTheCacheFirst) {
  auto worker = NewWorker();
  worker->RunPrefetch(u"ab", options_);
  ASSERT_FALSE(worker->cache().back().matches.empty());
  // The names are text: searched for notes only, the cached matches of "ab" are wrong.
  MatchOptions notesOnly = options_;
  // The other search type makes UseOptions drop the cache, so "ab" is scanned again. Without that,
  // the finished entry of "ab" would be taken as it is and its name matches shown.
  notesOnly.searchType = kSearchNotesOnly;
  std::size_t shown = 0;
  worker->RunSearch(
      u"ab", notesOnly, [] { return true; }, [] {}, [&](FindHit) { ++shown; });
  EXPECT_EQ(shown, 0u);
}

// Random typing (adding, deleting and replacing characters) ends with the same hits as
// a fresh scan for the final text.
std::vector<std::u16string> RandomTyping(std::mt19937& rng) {
  std::vector<std::u16string> texts;
  std::u16string text;
  for (int step = 0; step < 12; ++step) {
    // Two of the four values append, so texts tend to grow and reach the re-check path.
    switch (rng() % 4) {
      case 0:
        if (!text.empty()) text.pop_back();
        break;
      case 1:
        text = std::u16string(1, static_cast<char16_t>(u'a' + rng() % 4));
        break;
      default:
        text.push_back(static_cast<char16_t>(u'a' + rng() % 4));
        break;
    }
    // Empty texts are left out, so the result can be shorter than 12, or empty when no step leaves
    // any text.
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

// Runs random typing sequences; the number of sequences whose hits differed from a
// fresh scan.
int Mismatches(WorkerTest& test, bool brokenCache,
               const std::function<std::unique_ptr<SearchWorker>()>& make) {
  // The same seed on every call gives the sound and the broken cache the same typing.
  std::mt19937 rng(5);
  int mismatches = 0;
  for (int run = 0; run < 40; ++run) {
    auto typing = RandomTyping(rng);
    if (typing.empty()) continue;
    auto typed = make();
    if (brokenCache) typed->BreakRecheckForTesting();
    for (const auto& text : typing)
      typed->RunPrefetch(text);
    auto fresh = make();
    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    typed->RunSearch(
        typing.back(), [] { return true; }, [] {}, [&](FindHit h) { a.push_back(ToUint(h.oid)); });
    fresh->RunSearch(
        typing.back(), [] { return true; }, [] {}, [&](FindHit h) { b.push_back(ToUint(h.oid)); });
    // The order counts too: re-checks keep the order of the earlier matches, which is the scan
    // order.
    if (a != b) ++mismatches;
  }
  (void)test;
  return mismatches;
}

TEST_F(WorkerTest, TypeAheadEqualsAFreshScan) {
  EXPECT_EQ(Mismatches(*this, false, [&] { return NewWorker(); }), 0);
  EXPECT_GT(Mismatches(*this, true, [&] { return NewWorker(); }), 0)
      << "the reference check must notice a cache that loses matches";
}

}  // namespace
}  // namespace qv::find
