/*
 * Runs the engine with its real threads against a store on a test device and checks what reaches
 * the form. A recording form stands in for the window: a test posts requests, waits for
 * QFM_SEARCH_FINISHED or QFM_ENGINE_FAILED, and compares the hits and their order with what it
 * expects. Most checks come after Stop, because joined threads can post nothing more and the
 * counts are final. The cases cover blocks of hits, the kind mask, type-ahead against a plain
 * search, options changed between requests, dropped caches, cancelling and failed starts.
 */
#include "find/engine/engine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <tuple>

#include "common/pim/pim_schema.h"
#include "common/platform/threads.h"
#include "find/engine/messages.h"
#include "testing/demo_data.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using namespace qv::platform;

// The search form as the tests see it: records every message in arrival order.
class RecordingForm : public FormWindow {
 public:
  // Called from the coordinator and the workers at once. The number and the hit are stored under
  // one lock, so a reader never sees one without the other.
  void PostMessage(Message message) override {
    std::lock_guard lock(mutex_);
    if (auto* hit = message.Get<FindHit>()) hits_.push_back(*hit);
    numbers_.push_back(message.message);
    changed_.notify_all();
  }

  // Waits until `count` messages of this number have arrived. The limit only keeps a
  // broken engine from hanging the test run; it measures nothing.
  bool WaitFor(std::uint32_t message, int count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      // Counts from the creation of the form, not from this call: the wait for a second search has
      // to ask for 2, and messages that came earlier count at once.
      return std::count(numbers_.begin(), numbers_.end(), message) >= count;
    });
  }

  int Count(std::uint32_t message) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(numbers_.begin(), numbers_.end(), message));
  }
  // Returns a copy made under the lock, so a test may read it while the engine is still posting.
  std::vector<FindHit> Hits() {
    std::lock_guard lock(mutex_);
    return hits_;
  }
  std::vector<std::uint32_t> Numbers() {
    std::lock_guard lock(mutex_);
    return numbers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint32_t> numbers_;
  std::vector<FindHit> hits_;
};

// The worker that made a hit of this kind.
int WorkerOf(std::int32_t kind) {
  // All-day appointments have a hit kind of their own but come from worker 1; any other kind
  // number is used as the worker's index.
  return kind == kHitAllDayAppointment ? 1 : kind;
}

class EngineTest : public qv::testing::DeviceTest {
 protected:
  void ImportDemo() {
    std::string error;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(qv::testing::ImportDemoData(&error)) << error;
  }

  void AddContacts(int count) {
    Oid db = CreateDatabase(pim::kContactsDbName, 0, {});
    DbHandle h = OpenDatabase(&db, {}, 0, 0);
    StoreTransaction txn;
    for (int i = 0; i < count; ++i) {
      // The last letter runs from a to z and starts over: i = 25 gives "Contact z" and i = 26
      // "Contact a" again.
      WriteRecordProps(h, kNoOid,
                       std::vector{MakeProp(pim::kPropContactDisplayName,
                                            u"Contact " + std::u16string(1, u'a' + i % 26))});
    }
    txn.Commit();
  }

  // Searches and waits for the end.
  std::vector<FindHit> SearchFor(std::u16string_view text, std::uint32_t kinds = kKindAll) {
    // Declared before the engine and so destroyed after it: the engine's destructor stops the
    // threads while the form still exists.
    RecordingForm form;
    SearchEngine engine(&options_);
    EXPECT_TRUE(engine.Start(&form));
    engine.SetKinds(kinds);
    engine.Search(text);
    EXPECT_TRUE(form.WaitFor(QFM_SEARCH_FINISHED));
    // Joins the threads before the count, so a second QFM_SEARCH_FINISHED that came late would be
    // seen.
    engine.Stop();
    EXPECT_EQ(form.Count(QFM_SEARCH_FINISHED), 1);
    return form.Hits();
  }

  // The engines hold a pointer to this, so it lives in the fixture and outlasts the engines made
  // in the test bodies.
  MatchOptions options_;
};

TEST_F(EngineTest, HitsOfEachKindArriveAsOneBlock) {
  ImportDemo();
  auto hits = SearchFor(u"a");
  // With more than 8 hits from four workers at least one worker has several, without which nothing
  // could interleave.
  ASSERT_GT(hits.size(), 8u);
  std::set<int> seen;
  int current = -1;
  for (const auto& hit : hits) {
    const int worker = WorkerOf(hit.kind);
    if (worker != current) {
      // Blocks may come in any order, but each worker may have only one. The order 0, 0, 2, 1
      // passes; in 0, 2, 0 the second insert of 0 fails.
      EXPECT_TRUE(seen.insert(worker).second) << "hits of worker " << worker << " interleaved";
      current = worker;
    }
  }
  EXPECT_EQ(seen.size(), 4u) << "every kind has a hit for 'a' in the demo data";
}

TEST_F(EngineTest, KindMaskChoosesTheWorkers) {
  ImportDemo();
  auto contacts = SearchFor(u"smith", kKindContacts);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].title, u"Smith, John");
  // The contact is still there, but its worker is not asked. The search has to end all the same,
  // or SearchFor would report the missing message.
  auto tasks = SearchFor(u"smith", kKindTasks);
  EXPECT_TRUE(tasks.empty());
}

TEST_F(EngineTest, TypeAheadThenSearchGivesTheSameHitsAsASearch) {
  ImportDemo();
  const auto direct = SearchFor(u"plan");
  RecordingForm form;
  SearchEngine engine(&options_);
  ASSERT_TRUE(engine.Start(&form));
  // Posted without waiting in between, so later prefixes can queue up behind earlier ones, as with
  // fast typing.
  for (auto text : {u"p", u"pl", u"pla", u"plan"})
    engine.Prefetch(text);
  engine.Search(u"plan");
  ASSERT_TRUE(form.WaitFor(QFM_SEARCH_FINISHED));
  engine.Stop();
  const auto typed = form.Hits();
  // An ASSERT, because the loop below uses the indexes of typed on direct.
  ASSERT_EQ(typed.size(), direct.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    EXPECT_EQ(typed[i].oid, direct[i].oid);
    EXPECT_EQ(typed[i].title, direct[i].title);
  }
}

// Random records of the three kinds with categories, searched as the console front end
// drives the engine: every prefix of the text prefetched, then the search.
class TypedVersusSearchedTest : public EngineTest {
 protected:
  // Record texts use letters a to c, category names c to e: a text with d or e can
  // match by the category names only.
  void SetUp() override {
    EngineTest::SetUp();
    // A fixed seed gives the same records in every run, so a failure can be repeated.
    std::mt19937 rng(23);
    auto word = [&](char16_t first, int length) {
      std::u16string text;
      for (int i = 0; i < length; ++i)
        text.push_back(static_cast<char16_t>(first + rng() % 3));
      return text;
    };
    Oid categoriesDb = CreateDatabase(pim::kCategoriesDbName, 0,
                                      std::vector<SortOrderSpec>{{pim::kPropCategoryName, 0}});
    DbHandle categories = OpenDatabase(&categoriesDb, {}, 0, 0);
    // Ids 0 to 7, as many as there are bits in the one random byte of each record's bitmap; its
    // other three bytes stay 0.
    for (std::int16_t id = 0; id < 8; ++id) {
      WriteRecordProps(categories, kNoOid,
                       std::vector{MakeProp(pim::kPropCategoryName, word(u'c', 3)),
                                   MakeProp(pim::kPropCategoryId, id)});
    }
    const std::pair<const char16_t*, PropId> kinds[] = {
        {pim::kContactsDbName, pim::kPropContactDisplayName},
        {pim::kTasksDbName, pim::kPropSubject},
        {pim::kAppointmentsDbName, pim::kPropSubject}};
    for (const auto& [name, titleProp] : kinds) {
      Oid db = CreateDatabase(name, 0, {});
      DbHandle h = OpenDatabase(&db, {}, 0, 0);
      StoreTransaction txn;
      for (int i = 0; i < 150; ++i) {
        Blob bitmap(4, 0);
        bitmap[0] = static_cast<std::uint8_t>(rng());
        WriteRecordProps(h, kNoOid,
                         std::vector{MakeProp(titleProp, word(u'a', 4)),
                                     MakeProp(pim::kPropCategories, bitmap)});
      }
      txn.Commit();
    }
  }

  using HitKey = std::tuple<std::int32_t, std::uint32_t, std::u16string, std::u16string>;

  // The hits of one search, in a fresh engine; sorted, since the kinds' blocks come in
  // the order the workers finish.
  std::vector<HitKey> Hits(std::u16string_view text, bool typeAhead) {
    RecordingForm form;
    SearchEngine engine(&options_);
    EXPECT_TRUE(engine.Start(&form));
    engine.SetKinds(kKindAll);
    if (typeAhead) {
      // For "abc" this posts "a", "ab" and "abc", so the search that follows has the same text as
      // the last prefetch.
      for (std::size_t n = 1; n <= text.size(); ++n)
        engine.Prefetch(text.substr(0, n));
    }
    engine.Search(text);
    EXPECT_TRUE(form.WaitFor(QFM_SEARCH_FINISHED));
    engine.Stop();
    std::vector<HitKey> keys;
    // The oid tells apart records with equal titles, which are certain to occur: 150 records of a
    // kind share at most 3 * 3 * 3 * 3 = 81 titles.
    for (const auto& hit : form.Hits())
      keys.emplace_back(hit.kind, ToUint(hit.oid), hit.title, hit.right);
    std::sort(keys.begin(), keys.end());
    return keys;
  }
};

TEST_F(TypedVersusSearchedTest, TypingThenSearchingFindsWhatASearchFinds) {
  std::mt19937 rng(7);
  std::size_t categoryOnlyHits = 0;
  for (int run = 0; run < 24; ++run) {
    std::u16string text;
    // Gives 2 to 4 letters, so there is at least one shorter prefix to narrow down from.
    const int length = 2 + static_cast<int>(rng() % 3);
    for (int i = 0; i < length; ++i)
      text.push_back(static_cast<char16_t>(u'a' + rng() % 5));
    if (run % 3 == 0) text.push_back(u',');  // across two joined names
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    // The plain search is the reference. Each call makes a new engine, so no cache is carried from
    // one to the other.
    const auto searched = Hits(text, false);
    EXPECT_EQ(Hits(text, true), searched);
    if (text.find_first_of(u"de") != std::u16string::npos) categoryOnlyHits += searched.size();
  }
  // Without this the comparison could pass on empty results alone and say nothing about matches by
  // category.
  EXPECT_GT(categoryOnlyHits, 0u) << "the data must hold records found by categories only";
}

TEST_F(EngineTest, ARequestKeepsTheOptionsItWasMadeWith) {
  Oid db = CreateDatabase(pim::kContactsDbName, 0, {});
  DbHandle contacts = OpenDatabase(&db, {}, 0, 0);
  WriteRecordProps(contacts, kNoOid,
                   std::vector{MakeProp(pim::kPropContactDisplayName, std::u16string(u"smith"))});
  RecordingForm form;
  SearchEngine engine(&options_);
  ASSERT_TRUE(engine.Start(&form));
  engine.SetKinds(kKindContacts);
  // The options change on this thread right after each request, while the workers
  // still have it to do: each search must answer with the options it was asked with.
  std::size_t expectedHits = 0;
  for (int round = 0; round < 40; ++round) {
    // Even rounds ignore case and find "smith" with "Smi"; odd rounds are case-sensitive and find
    // nothing.
    const bool ignoreCase = round % 2 == 0;
    options_.searchCase = ignoreCase ? kCaseInsensitive : kCaseSensitive;
    engine.Prefetch(u"Sm");
    engine.Search(u"Smi");
    // Both fields now contradict the request just made. Had the engine read them late, an even
    // round would lose its hit or an odd one gain one.
    options_.searchCase = ignoreCase ? kCaseSensitive : kCaseInsensitive;
    options_.searchType = kSearchNotesOnly;
    ASSERT_TRUE(form.WaitFor(QFM_SEARCH_FINISHED, round + 1));
    // Put back before the next round, which sets only the case itself.
    options_.searchType = kSearchTextCategories;
    if (ignoreCase) ++expectedHits;
    // The form keeps the hits of earlier rounds, so the expected number grows by one every second
    // round: 1, 1, 2, 2, up to 20.
    ASSERT_EQ(form.Hits().size(), expectedHits) << "round " << round;
  }
  engine.Stop();
}

TEST_F(EngineTest, AKindChangeDropsTheOtherWorkersCaches) {
  Oid db = CreateDatabase(pim::kContactsDbName, 0, {});
  DbHandle contacts = OpenDatabase(&db, {}, 0, 0);
  auto name = [](const char16_t* text) {
    return std::vector{MakeProp(pim::kPropContactDisplayName, std::u16string(text))};
  };
  WriteRecordProps(contacts, kNoOid, name(u"Abbot"));
  const Oid zed = WriteRecordProps(contacts, kNoOid, name(u"Zed"));

  RecordingForm form;
  SearchEngine engine(&options_);
  ASSERT_TRUE(engine.Start(&form));
  engine.SetKinds(kKindAll);
  engine.Prefetch(u"ab");  // the contacts worker scans: Abbot
  engine.SetKinds(kKindTasks);
  // The drop happens here and not in SetKinds: the coordinator empties the queues of unselected
  // workers when it handles a prefetch.
  engine.Prefetch(u"abb");  // ... and must now forget what it found
  engine.Search(u"abb");
  // This end comes from the tasks worker alone. The contacts worker need not have dropped its
  // cache yet, but that message is ahead of the next search in its queue.
  ASSERT_TRUE(form.WaitFor(QFM_SEARCH_FINISHED, 1));

  // Zed starts to match, which a kept cache would never learn: it would re-check only
  // Abbot.
  ASSERT_EQ(WriteRecordProps(contacts, zed, name(u"Abbey Zed")), zed);
  engine.SetKinds(kKindContacts);
  // Extends the "ab" prefetched earlier, the case in which a kept cache would be narrowed down
  // instead of scanning again. "Abbot" does not contain "abbe", so one hit is right.
  engine.Search(u"abbe");
  ASSERT_TRUE(form.WaitFor(QFM_SEARCH_FINISHED, 2));
  engine.Stop();
  const auto hits = form.Hits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, u"Abbey Zed");
}

TEST_F(EngineTest, MissingDatabasesAnswerWithNoHits) {
  // No database is created here, so the workers have nothing to open and must still reply for the
  // search to end.
  EXPECT_TRUE(SearchFor(u"anything").empty());
}

TEST_F(EngineTest, CancelWithNoBusyWorkerFinishesAtOnce) {
  RecordingForm form;
  SearchEngine engine(&options_);
  ASSERT_TRUE(engine.Start(&form));
  // No request was made, yet the form gets its one end message, so a form that waits after a
  // cancel is not left waiting.
  engine.Cancel();
  ASSERT_TRUE(form.WaitFor(QFM_SEARCH_FINISHED));
  engine.Stop();
  EXPECT_EQ(form.Count(QFM_SEARCH_FINISHED), 1);
}

TEST_F(EngineTest, CancelDuringASearchFinishesOnceWithNoHitAfterIt) {
  // Enough records that the cancel arrives long before the contacts worker could post them all.
  AddContacts(20000);
  RecordingForm form;
  SearchEngine engine(&options_);
  ASSERT_TRUE(engine.Start(&form));
  engine.Search(u"contact");
  engine.Cancel();
  engine.Cancel();  // a second cancel while the first is on its way is ignored
  ASSERT_TRUE(form.WaitFor(QFM_SEARCH_FINISHED));
  engine.Stop();
  const auto numbers = form.Numbers();
  EXPECT_EQ(form.Count(QFM_SEARCH_FINISHED), 1);
  // Stop has joined the threads, so the last number recorded really is the last message sent.
  EXPECT_EQ(numbers.back(), QFM_SEARCH_FINISHED) << "no hit is posted after the search ended";
  EXPECT_LT(form.Hits().size(), 20000u);
}

TEST_F(EngineTest, EngineThatCannotStartTellsTheForm) {
  struct Case {
    const char* what;
    ThreadFault fault;
    int nth;
    bool startResult;
  };
  // nth counts the threads as they are made: 1 is the coordinator, 2 the first worker, 3 the
  // second. In that last case Start has its coordinator and returns true, and the failure comes by
  // message.
  const Case cases[] = {
      {"display mutex", ThreadFault::kNamedMutexCreate, 1, false},
      {"coordinator thread", ThreadFault::kThreadCreate, 1, false},
      {"second worker thread", ThreadFault::kThreadCreate, 3, true},
  };
  for (const auto& c : cases) {
    RecordingForm form;
    SearchEngine engine(&options_);
    {
      // The scope includes the wait, because the coordinator makes the workers on its own thread,
      // possibly after Start has returned.
      ScopedThreadFaults faults(c.fault, c.nth);
      EXPECT_EQ(engine.Start(&form), c.startResult) << c.what;
      EXPECT_TRUE(form.WaitFor(QFM_ENGINE_FAILED)) << c.what;
    }
    // Returns at once in the first two cases, where nothing was started; in the third it joins a
    // coordinator that ends by itself.
    engine.Stop();
    EXPECT_EQ(form.Count(QFM_ENGINE_FAILED), 1) << c.what;
  }
}

}  // namespace
}  // namespace qv::find
