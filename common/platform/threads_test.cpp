/*
 * Drives the thread layer with real threads and checks what comes back through exit codes,
 * counters and variables read after Join. Events order the steps between threads: one side signals
 * what it has done, then waits for leave to go on, so the results do not hang on timing. Receiver
 * is the message loop that queue tests post to; it has its queue before its constructor returns
 * and needs a WM_QUIT to end. Counted payloads tally their own destruction, which shows who owned
 * a message and when it went. Tests of a thread's own queue run inside RunOnNewThread and so start
 * with an empty one.
 */
#include "common/platform/threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::platform {
namespace {

using std::chrono::milliseconds;

// Differs from plain WM_USER, which the first queue test posts as well, so the two can be told
// apart by number.
constexpr std::uint32_t kTestMessage = WM_USER + 7;

// Counts its own destruction, so that a test sees where a payload ends.
struct Counted {
  explicit Counted(std::atomic<int>* counter, int value = 0) : destroyed(counter), tag(value) {}
  // The moved-from object gives up the counter. If it kept it, the temporaries that a payload
  // passes through would count too, and three messages would give more than three destructions.
  Counted(Counted&& other) noexcept
      : destroyed(std::exchange(other.destroyed, nullptr)), tag(other.tag) {}
  // Overwriting a live object would lose the count it still owes. Declaring the move constructor
  // rules out copies as well, so two objects never count for the same payload.
  Counted& operator=(Counted&&) = delete;
  ~Counted() {
    if (destroyed != nullptr) ++*destroyed;
  }
  // Borrowed, so the counter must outlive the payloads that point to it. It is atomic because a
  // payload may be destroyed on a thread other than the one that reads the count.
  std::atomic<int>* destroyed;
  int tag;
};

// Writes the tag in three places so that a mix-up between messages shows: tag 2 gives wParam 2,
// lParam -2 and a payload tagged 2.
Message CountedMessage(std::atomic<int>* destroyed, int tag = 0) {
  return Message{kTestMessage, static_cast<std::uint64_t>(tag), -tag,
                 MakePayload(Counted(destroyed, tag))};
}

// Runs `body` on a thread of its own (a fresh queue, gone when it ends) and waits for it.
void RunOnNewThread(const std::function<void()>& body) {
  // Capturing `body` by reference works because Join returns only after the thread has ended. A
  // failed ASSERT inside `body` leaves just `body`, so the thread still returns 0 and is joined.
  Thread thread = Thread::Create(
      [&] {
        body();
        return 0;
      },
      false);
  ASSERT_TRUE(thread.Valid());
  ASSERT_TRUE(thread.Join());
}

// The kernel's number for the thread, which is what getpriority takes, and not the ThreadId that
// the queue functions use.
pid_t CurrentKernelThreadId() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

int NiceOf(pid_t tid) {
  // -1 is a valid nice value as well as the error return of getpriority. Only errno tells them
  // apart, so it has to be cleared before the call.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  EXPECT_EQ(errno, 0);
  return nice;
}

// A thread that makes its queue, signals that it is ready, and keeps every message it
// gets until WM_QUIT, whose wParam becomes its exit code.
class Receiver {
 public:
  Receiver() : ready_(Event::Create()) {
    // The new thread may run before this constructor returns. The members it writes are declared
    // ahead of thread_ and so already exist by now.
    thread_ = Thread::Create(
        [this] {
          // Makes the queue without taking anything from it. It has to come before the signal,
          // since a post to a thread that has no queue fails.
          PeekMessage(nullptr, false);
          ready_->Set();
          Message message;
          // GetMessage returns false for WM_QUIT but still fills `message`, so the quit message is
          // what is left in it after the loop and does not land in received_.
          while (GetMessage(&message))
            received_.push_back(std::move(message));
          quit_ = std::move(message);
          return static_cast<int>(quit_.wParam);
        },
        false);
    // Holds the constructor until the queue exists, so a test may post to id() straight away.
    EXPECT_EQ(WaitForSingleObject(*ready_, std::nullopt), 0);
  }

  ThreadId id() const { return thread_.id(); }
  Thread& thread() { return thread_; }
  // Joins the thread; then what it received is safe to read.
  const std::vector<Message>& Finish() {
    // Blocks until a WM_QUIT has been posted, as the loop has no other way out. Before the join
    // the thread may still be adding to received_.
    EXPECT_TRUE(thread_.Join());
    return received_;
  }
  const Message& quit() const { return quit_; }

 private:
  std::shared_ptr<Event> ready_;
  std::vector<Message> received_;
  Message quit_;
  Thread thread_;  // last: joined before the members it writes go
};

// ---- Message queues ----

TEST(ThreadQueues, MessagesArriveInOrderWithTheirNumbersAndPayloads) {
  // Lives outside the inner block so that it can still be read once the receiver and the payloads
  // it kept are gone.
  std::atomic<int> destroyed{0};
  {
    Receiver receiver;
    for (int tag = 1; tag <= 3; ++tag) {
      ASSERT_TRUE(PostThreadMessage(receiver.id(), CountedMessage(&destroyed, tag)));
    }
    ASSERT_TRUE(PostThreadMessage(receiver.id(), Message{WM_USER, 9, 10, nullptr}));
    // The quit message may carry a payload too. It ends the loop without being counted as
    // received, which leaves the three counted messages and the WM_USER one: four in all.
    ASSERT_TRUE(
        PostThreadMessage(receiver.id(), Message{WM_QUIT, 42, 0, MakePayload(std::u16string())}));

    const std::vector<Message>& got = receiver.Finish();
    EXPECT_EQ(receiver.thread().ExitCode(), 42);
    EXPECT_EQ(receiver.quit().message, WM_QUIT);
    ASSERT_EQ(got.size(), 4u);
    for (int tag = 1; tag <= 3; ++tag) {
      const Message& m = got[static_cast<std::size_t>(tag - 1)];
      EXPECT_EQ(m.message, kTestMessage);
      EXPECT_EQ(m.wParam, static_cast<std::uint64_t>(tag));
      EXPECT_EQ(m.lParam, -tag);
      ASSERT_NE(m.Get<Counted>(), nullptr);
      EXPECT_EQ(m.Get<Counted>()->tag, tag);
      EXPECT_EQ(m.Get<std::u16string>(), nullptr);  // another type
    }
    EXPECT_EQ(got[3].message, WM_USER);
    EXPECT_EQ(got[3].wParam, 9u);
    EXPECT_EQ(got[3].lParam, 10);
    EXPECT_EQ(got[3].Get<Counted>(), nullptr);  // no payload
    EXPECT_EQ(destroyed, 0);                    // the receiver owns what it took
  }
  EXPECT_EQ(destroyed, 3);  // each payload exactly once
}

TEST(ThreadQueues, PostsFromSeveralThreadsKeepEachSendersOrder) {
  constexpr int kSenders = 3;
  constexpr int kEach = 200;
  Receiver receiver;
  std::vector<Thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.push_back(Thread::Create(
        [&, s] {
          for (int i = 0; i < kEach; ++i) {
            // ASSERT macros return void and cannot be used in a body that returns int, so a failed
            // post is reported as exit code 1 and checked after the join.
            if (!PostThreadMessage(
                    receiver.id(),
                    Message{kTestMessage, static_cast<std::uint64_t>(s), i, MakePayload(i)}))
              return 1;
          }
          return 0;
        },
        false));
  }
  // Joining the senders before posting WM_QUIT puts it behind all 600 messages. Posted earlier, it
  // could end the loop with some of them unread.
  for (Thread& sender : senders) {
    ASSERT_TRUE(sender.Join());
    EXPECT_EQ(sender.ExitCode(), 0);
  }
  ASSERT_TRUE(PostThreadMessage(receiver.id(), Message{WM_QUIT, 0, 0, nullptr}));
  const std::vector<Message>& got = receiver.Finish();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kSenders * kEach));
  // Holds the number expected next from each sender. Senders may interleave freely: (0,0), (1,0),
  // (0,1) passes, while (0,1) ahead of (0,0) fails.
  std::vector<std::int64_t> next(kSenders, 0);
  for (const Message& m : got) {
    // Has to stop the test on failure, because wParam is used as an index into `next` below.
    ASSERT_LT(m.wParam, static_cast<std::uint64_t>(kSenders));
    EXPECT_EQ(m.lParam, next[m.wParam]++);
    EXPECT_EQ(*m.Get<int>(), m.lParam);
  }
}

TEST(ThreadQueues, PostFailsWithoutAQueueAndDestroysThePayload) {
  std::atomic<int> destroyed{0};
  std::shared_ptr<Event> go = Event::Create();
  std::shared_ptr<Event> hasQueue = Event::Create();
  // Suspended: the thread exists and has its id, but no queue yet.
  Thread thread = Thread::Create(
      [&] {
        // Keeps the resumed thread running without a queue until the third post has been tried.
        // Otherwise that post would race with the PeekMessage that makes the queue.
        WaitForSingleObject(*go, std::nullopt);
        PeekMessage(nullptr, false);
        hasQueue->Set();
        Message message;
        GetMessage(&message);
        return 0;
      },
      true);
  ASSERT_TRUE(thread.Valid());
  ASSERT_NE(thread.id(), kNoThread);

  // A refused message does not come back to the caller: its payload is gone by the end of the
  // statement, so the count goes up by one with each refusal.
  EXPECT_FALSE(PostThreadMessage(thread.id(), CountedMessage(&destroyed)));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(PostThreadMessage(kNoThread, CountedMessage(&destroyed)));
  EXPECT_EQ(destroyed, 2);

  ASSERT_TRUE(thread.Resume());
  EXPECT_FALSE(PostThreadMessage(thread.id(), CountedMessage(&destroyed)));  // still none
  EXPECT_EQ(destroyed, 3);
  go->Set();
  ASSERT_EQ(WaitForSingleObject(*hasQueue, std::nullopt), 0);
  EXPECT_TRUE(PostThreadMessage(thread.id(), Message{WM_QUIT, 0, 0, nullptr}));
  ASSERT_TRUE(thread.Join());
}

TEST(ThreadQueues, MessagesLeftInTheQueueGoWithTheThread) {
  std::atomic<int> destroyed{0};
  std::shared_ptr<Event> ready = Event::Create();
  std::shared_ptr<Event> end = Event::Create();
  Thread thread = Thread::Create(
      [&] {
        PeekMessage(nullptr, false);
        ready->Set();
        WaitForSingleObject(*end, std::nullopt);
        return 0;  // never reads its queue
      },
      false);
  ASSERT_EQ(WaitForSingleObject(*ready, std::nullopt), 0);
  for (int tag = 0; tag < 3; ++tag) {
    ASSERT_TRUE(PostThreadMessage(thread.id(), CountedMessage(&destroyed, tag)));
  }
  EXPECT_EQ(destroyed, 0);
  end->Set();
  // Waits instead of joining so that the count is read as soon as the thread is signalled. After a
  // Join, a queue emptied later than the signal could go unnoticed.
  ASSERT_EQ(WaitForSingleObject(thread, std::nullopt), 0);
  EXPECT_EQ(destroyed, 3);  // before the thread counted as ended
  ASSERT_TRUE(thread.Join());

  // The queue is gone with its thread; its id is not handed out again.
  EXPECT_FALSE(PostThreadMessage(thread.id(), CountedMessage(&destroyed)));
  EXPECT_EQ(destroyed, 4);
  Receiver other;
  EXPECT_NE(other.id(), thread.id());
  // Without this the receiver would stay in GetMessage, and its destructor, which joins, would not
  // return.
  PostThreadMessage(other.id(), Message{WM_QUIT, 0, 0, nullptr});
}

TEST(ThreadQueues, PeekLeavesOrTakesTheFirstMessage) {
  RunOnNewThread([] {
    std::atomic<int> destroyed{0};
    // Filler values that no message here uses, so a write by a peek that finds nothing would show.
    Message out{0xBDBD, 0xBDBD, 0xBDBD, nullptr};
    EXPECT_FALSE(PeekMessage(&out, true));  // empty: untouched
    EXPECT_EQ(out.message, 0xBDBDu);
    EXPECT_EQ(out.wParam, 0xBDBDu);
    EXPECT_EQ(out.lParam, 0xBDBD);

    const ThreadId self = GetCurrentThreadId();
    ASSERT_TRUE(PostThreadMessage(self, CountedMessage(&destroyed, 1)));
    ASSERT_TRUE(PostThreadMessage(self, CountedMessage(&destroyed, 2)));

    EXPECT_TRUE(PeekMessage(&out, false));  // numbers only; the payload stays queued
    EXPECT_EQ(out.wParam, 1u);
    EXPECT_EQ(out.Get<Counted>(), nullptr);
    // A null target with no removal just asks whether a message is waiting. The first one is still
    // there for the next peek.
    EXPECT_TRUE(PeekMessage(nullptr, false));

    EXPECT_TRUE(PeekMessage(&out, true));
    EXPECT_EQ(out.wParam, 1u);
    ASSERT_NE(out.Get<Counted>(), nullptr);
    EXPECT_EQ(out.Get<Counted>()->tag, 1);

    EXPECT_TRUE(PeekMessage(&out, true));  // replaces, destroying the first payload
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(out.Get<Counted>()->tag, 2);
    // A failed peek leaves the payload alone too: the second one is still in `out`, not destroyed
    // or reset.
    EXPECT_FALSE(PeekMessage(&out, true));
    EXPECT_EQ(out.Get<Counted>()->tag, 2);
  });
}

TEST(ThreadQueues, QuitEndsTheMessageLoopAfterWhatCameBefore) {
  RunOnNewThread([] {
    const ThreadId self = GetCurrentThreadId();
    // This thread has no queue yet, and without one the post to itself would be refused.
    PeekMessage(nullptr, false);
    ASSERT_TRUE(PostThreadMessage(self, Message{kTestMessage, 1, 0, nullptr}));
    // The quit takes its place in line between the two posts, so the reads below give 1, WM_QUIT
    // and then 2.
    PostQuitMessage(-3);
    ASSERT_TRUE(PostThreadMessage(self, Message{kTestMessage, 2, 0, nullptr}));

    Message message;
    EXPECT_TRUE(GetMessage(&message));
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_FALSE(GetMessage(&message));  // handed out all the same
    EXPECT_EQ(message.message, WM_QUIT);
    // The exit code travels in an unsigned 64-bit field. Narrowing to int brings back -3 whether
    // the upper half was filled with ones or zeros.
    EXPECT_EQ(static_cast<int>(static_cast<std::int64_t>(message.wParam)), -3);
    EXPECT_TRUE(GetMessage(&message));  // the queue goes on after WM_QUIT
    EXPECT_EQ(message.wParam, 2u);
  });
}

// ---- Queue wakeups ----

TEST(ThreadQueues, WakeupRunsOnThePosterOnceTheMessageIsQueued) {
  std::shared_ptr<Event> ready = Event::Create();
  std::shared_ptr<Event> woken = Event::Create();
  std::shared_ptr<Event> looked = Event::Create();
  std::atomic<int> calls{0};
  // Needs no atomic: the wakeup is expected on the posting thread, which is also the one that
  // reads this at the end.
  ThreadId calledOn{};
  bool found = false;
  Thread owner = Thread::Create(
      [&] {
        // There is no PeekMessage first. Setting a wakeup gives the thread its queue, and the post
        // from the main thread relies on that.
        SetQueueWakeup([&] {
          ++calls;
          calledOn = GetCurrentThreadId();
          // Lets the owner peek while the poster is still inside this wakeup. The time limit on
          // the wait that follows lets a blocked owner show up as a failed test instead of a hang.
          woken->Set();
          // The owner peeks while this runs: a queue lock still held would block it.
          WaitForSingleObject(*looked, std::chrono::seconds(30));
        });
        ready->Set();
        WaitForSingleObject(*woken, std::nullopt);
        Message message;
        found = PeekMessage(&message, true) && message.wParam == 1;
        looked->Set();
        SetQueueWakeup({});  // returns only once the call above has returned
        return calls.load();
      },
      false);
  ASSERT_EQ(WaitForSingleObject(*ready, std::nullopt), 0);
  ASSERT_TRUE(PostThreadMessage(owner.id(), Message{kTestMessage, 1, 0, nullptr}));
  ASSERT_TRUE(owner.Join());
  EXPECT_TRUE(found);
  EXPECT_EQ(owner.ExitCode(), 1);
  EXPECT_EQ(calledOn, GetCurrentThreadId());
}

TEST(ThreadQueues, OnlyPostsToItsOwnQueueCallTheCurrentWakeup) {
  RunOnNewThread([] {
    const ThreadId self = GetCurrentThreadId();
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    SetQueueWakeup([&] { ++first; });
    ASSERT_TRUE(PostThreadMessage(self, Message{kTestMessage, 1, 0, nullptr}));
    // A quit message is a post like any other, so the wakeup has run twice by now.
    PostQuitMessage(0);
    EXPECT_EQ(first, 2);

    Receiver other;
    ASSERT_TRUE(PostThreadMessage(other.id(), Message{WM_QUIT, 0, 0, nullptr}));
    other.Finish();
    EXPECT_EQ(first, 2);

    // The new wakeup hears of the two messages already queued, then of each post.
    SetQueueWakeup([&] { ++second; });
    EXPECT_EQ(second, 2);
    ASSERT_TRUE(PostThreadMessage(self, Message{kTestMessage, 2, 0, nullptr}));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 3);
    SetQueueWakeup({});
    ASSERT_TRUE(PostThreadMessage(self, Message{kTestMessage, 3, 0, nullptr}));
    EXPECT_EQ(second, 3);
    // Drops the four messages still queued (1, the quit, 2 and 3). Left in place, they would set
    // off the next wakeup as soon as it is installed and show up in `order`.
    while (PeekMessage(nullptr, true)) {
    }

    // A wakeup may post to the queue it wakes: nothing of the queue is locked then.
    std::atomic<int> third{0};
    SetQueueWakeup([&] {
      // Posting only on the first call ends the recursion: message 4 makes `third` 1 and posts 5,
      // whose nested call makes it 2 and posts nothing.
      if (++third == 1) PostThreadMessage(self, Message{kTestMessage, 5, 0, nullptr});
    });
    ASSERT_TRUE(PostThreadMessage(self, Message{kTestMessage, 4, 0, nullptr}));
    EXPECT_EQ(third, 2);
    SetQueueWakeup({});
    std::vector<std::uint64_t> order;
    for (Message m; PeekMessage(&m, true);)
      order.push_back(m.wParam);
    // Message 4 was queued before its wakeup ran, so the 5 posted from inside that wakeup lies
    // behind it.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{4, 5}));
  });
}

TEST(ThreadQueues, WakeupGoesWithItsThread) {
  std::atomic<int> destroyed{0};
  std::atomic<int> calls{0};
  ThreadId ended{};
  RunOnNewThread([&] {
    ended = GetCurrentThreadId();
    // Counted cannot be copied, so a shared_ptr holds it and the lambda stays copyable. The count
    // reaches 1 when the last copy of the wakeup is released.
    SetQueueWakeup([&, held = std::make_shared<Counted>(&destroyed)] {
      (void)held;
      ++calls;
    });
  });
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(PostThreadMessage(ended, Message{kTestMessage, 0, 0, nullptr}));
  EXPECT_EQ(calls, 0);
}

// ---- Events and waits ----

TEST(ThreadWaits, FirstOfStartEventAndThreadEnd) {
  struct Case {
    const char* name;
    bool setsEvent;
    int expected;
  };
  for (const Case& c : {Case{"event first", true, 0}, Case{"thread ends first", false, 1}}) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Event> started = Event::Create();
    std::shared_ptr<Event> finish = Event::Create();
    Thread thread = Thread::Create(
        [&, setsEvent = c.setsEvent] {
          // Ends without setting `started`, so only the thread, at index 1, can satisfy the wait.
          if (!setsEvent) return 5;
          started->Set();
          WaitForSingleObject(*finish, std::nullopt);  // alive until the wait is over
          return 0;
        },
        false);
    ASSERT_TRUE(thread.Valid());
    EXPECT_EQ(WaitForMultipleObjects({started.get(), &thread}, std::nullopt), c.expected);
    // Checked before any join: once a wait reports the thread as ended, Finished and ExitCode must
    // already agree.
    EXPECT_EQ(thread.Finished(), !c.setsEvent);
    EXPECT_EQ(thread.ExitCode(), c.setsEvent ? kStillActive : 5);
    finish->Set();
    ASSERT_TRUE(thread.Join());
    EXPECT_TRUE(thread.Finished());
  }
}

TEST(ThreadWaits, ResultsForSignalledTimedOutAndFailedWaits) {
  std::shared_ptr<Event> unset = Event::Create();
  std::shared_ptr<Event> set = Event::Create(true);
  Thread ended = Thread::Create([] { return 0; }, false);
  ASSERT_TRUE(ended.Join());
  Thread invalid;

  struct Case {
    const char* name;
    std::vector<const Waitable*> objects;
    std::optional<milliseconds> timeout;
    int expected;
  };
  // The result is the index of the first signalled object, not of the first listed one: in the
  // second case index 0 is unset and index 1 has ended, giving 1. The null and invalid cases also
  // list an event that is set, yet the whole wait fails, so a bad entry outweighs a signalled one.
  // An empty list with no time-out fails at once instead of blocking.
  const Case cases[] = {
      {"set event", {set.get()}, std::nullopt, 0},
      {"lowest signalled index", {unset.get(), &ended, set.get()}, std::nullopt, 1},
      {"nothing signalled, zero time-out", {unset.get()}, milliseconds(0), kWaitTimeout},
      {"nothing signalled, short time-out", {unset.get()}, milliseconds(1), kWaitTimeout},
      {"negative time-out polls", {unset.get(), set.get()}, milliseconds(-5), 1},
      {"null object", {set.get(), nullptr}, std::nullopt, kWaitFailed},
      {"invalid thread", {&invalid, set.get()}, std::nullopt, kWaitFailed},
      {"no objects", {}, std::nullopt, kWaitFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WaitForMultipleObjects(c.objects, c.timeout), c.expected);
  }
  EXPECT_EQ(WaitForSingleObject(ended, std::nullopt), 0);
  EXPECT_EQ(WaitForSingleObject(*unset, milliseconds(0)), kWaitTimeout);
}

TEST(ThreadWaits, EventIsManualResetAndReleasesEveryWaiter) {
  std::shared_ptr<Event> event = Event::Create();
  ASSERT_NE(event, nullptr);
  EXPECT_FALSE(event->IsSet());
  std::vector<Thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(Thread::Create(
        [&] { return WaitForSingleObject(*event, std::nullopt) == 0 ? 1 : 0; }, false));
  }
  // Some waiters may not have reached their wait yet. The event stays set and lets them through as
  // well, so no handshake is needed first.
  event->Set();
  for (Thread& waiter : waiters) {
    ASSERT_TRUE(waiter.Join());
    EXPECT_EQ(waiter.ExitCode(), 1);
  }
  EXPECT_TRUE(event->IsSet());  // a wait does not reset it
  EXPECT_EQ(WaitForSingleObject(*event, milliseconds(0)), 0);
  event->Reset();
  EXPECT_FALSE(event->IsSet());
  EXPECT_EQ(WaitForSingleObject(*event, milliseconds(0)), kWaitTimeout);
}

// ---- Threads ----

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  Thread thread = Thread::Create(
      [&] {
        ran = true;
        return 11;
      },
      true);
  ASSERT_TRUE(thread.Valid());
  // Returns at once with false. Blocking here would hang the test, since only this thread could
  // resume the other.
  EXPECT_FALSE(thread.Join());  // never resumed: it cannot end
  EXPECT_FALSE(thread.Finished());
  EXPECT_EQ(thread.ExitCode(), kStillActive);
  EXPECT_EQ(WaitForSingleObject(thread, milliseconds(0)), kWaitTimeout);
  EXPECT_FALSE(ran);

  EXPECT_TRUE(thread.Resume());
  EXPECT_FALSE(thread.Resume());  // already running
  ASSERT_TRUE(thread.Join());
  EXPECT_TRUE(ran);
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(thread.ExitCode(), 11);
  EXPECT_TRUE(thread.Join());  // joining again is harmless
}

TEST(Threads, ReleasedSuspendedThreadNeverRunsItsBody) {
  std::atomic<int> destroyed{0};
  std::atomic<bool> ran{false};
  {
    // The body owns the Counted through its capture, so the count shows when the body itself is
    // released. Join fails on a suspended thread, so the destructor has to finish with this one in
    // another way.
    Thread thread = Thread::Create(
        [&ran, counted = std::make_shared<Counted>(&destroyed)] {
          ran = true;
          return 0;
        },
        true);
    ASSERT_TRUE(thread.Valid());
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(destroyed, 1);  // what the body held is gone too
}

TEST(Threads, DestructorJoinsAStartedThread) {
  std::shared_ptr<Event> go = Event::Create();
  std::atomic<bool> done{false};
  {
    Thread thread = Thread::Create(
        [&] {
          WaitForSingleObject(*go, std::nullopt);
          done = true;
          return 0;
        },
        false);
    // Must come before the block ends, or the destructor would wait for a thread that nobody lets
    // go. There is no Join here, so a true `done` is owed to the destructor alone.
    go->Set();
  }
  EXPECT_TRUE(done);
}

TEST(Threads, IdsAreUniqueAndKnownBeforeTheThreadRuns) {
  const ThreadId main = GetCurrentThreadId();
  EXPECT_NE(main, kNoThread);
  EXPECT_EQ(GetCurrentThreadId(), main);

  // Insertion reports false for a value already present, so one set checks the main thread, the
  // five created ones and the foreign one against each other.
  std::set<ThreadId> seen{main};
  for (int i = 0; i < 5; ++i) {
    std::atomic<std::uint64_t> inside{0};
    Thread thread = Thread::Create(
        [&] {
          inside = ToUint(GetCurrentThreadId());
          return 0;
        },
        true);
    // Read while the thread is still suspended, then compared with the id it sees for itself once
    // it has run.
    const ThreadId id = thread.id();
    EXPECT_TRUE(seen.insert(id).second);
    ASSERT_TRUE(thread.Resume());
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(ThreadId{inside.load()}, id);
  }
  // A thread not made by Thread::Create gets its own id as well.
  std::atomic<std::uint64_t> foreign{0};
  std::thread([&] { foreign = ToUint(GetCurrentThreadId()); }).join();
  EXPECT_TRUE(seen.insert(ThreadId{foreign.load()}).second);
}

TEST(Threads, MovingAHandleMovesTheThread) {
  std::shared_ptr<Event> go = Event::Create();
  Thread first = Thread::Create(
      [&] {
        WaitForSingleObject(*go, std::nullopt);
        return 3;
      },
      false);
  const ThreadId id = first.id();
  Thread second = std::move(first);
  EXPECT_FALSE(first.Valid());  // NOLINT(bugprone-use-after-move): the moved-from state
  EXPECT_EQ(first.id(), kNoThread);
  EXPECT_FALSE(first.Join());
  EXPECT_EQ(second.id(), id);
  // Released only after the move, so the thread is still running while its handle changes hands.
  go->Set();
  ASSERT_TRUE(second.Join());
  EXPECT_EQ(second.ExitCode(), 3);

  // Assigning over a handle joins the thread it held.
  std::atomic<bool> done{false};
  Thread third = Thread::Create(
      [&] {
        done = true;
        return 0;
      },
      false);
  third = Thread();
  EXPECT_TRUE(done);
}

TEST(Threads, BelowNormalPriorityRaisesTheNiceValue) {
  const int mainNice = NiceOf(CurrentKernelThreadId());
  std::atomic<pid_t> tid{0};
  std::shared_ptr<Event> started = Event::Create();
  std::shared_ptr<Event> finish = Event::Create();
  Thread thread = Thread::Create(
      [&] {
        tid = CurrentKernelThreadId();
        started->Set();
        // Keeps the thread alive while its nice value is read, because getpriority finds nothing
        // for a thread that has ended.
        WaitForSingleObject(*finish, std::nullopt);
        return 0;
      },
      true);
  ASSERT_TRUE(thread.Valid());
  EXPECT_EQ(thread.Priority(), THREAD_PRIORITY_NORMAL);
  EXPECT_FALSE(thread.SetPriority(7));
  ASSERT_TRUE(thread.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));  // while suspended
  EXPECT_EQ(thread.Priority(), THREAD_PRIORITY_BELOW_NORMAL);
  ASSERT_TRUE(thread.Resume());
  // `tid` is still 0 until the thread has signalled, and getpriority takes 0 to mean the caller.
  ASSERT_EQ(WaitForSingleObject(*started, std::nullopt), 0);

  // Linux stops at 19, so the sum is capped: from a nice value of 12, a step of 10 would give 19
  // and not 22.
  const int lowered = std::min(mainNice + kNicePerPriorityStep, 19);
  EXPECT_EQ(NiceOf(tid), lowered);
  EXPECT_EQ(NiceOf(CurrentKernelThreadId()), mainNice);  // only that thread

  // Going back up needs privileges; without them nothing changes.
  if (thread.SetPriority(THREAD_PRIORITY_NORMAL)) {
    EXPECT_EQ(NiceOf(tid), mainNice);
    EXPECT_EQ(thread.Priority(), THREAD_PRIORITY_NORMAL);
  } else {
    EXPECT_EQ(NiceOf(tid), lowered);
    EXPECT_EQ(thread.Priority(), THREAD_PRIORITY_BELOW_NORMAL);
  }
  finish->Set();
  ASSERT_TRUE(thread.Join());
  EXPECT_FALSE(thread.SetPriority(THREAD_PRIORITY_BELOW_NORMAL));  // ended
}

// ---- Named mutexes ----

TEST(NamedMutexes, HandlesWithOneNameShareOneRecursiveMutex) {
  NamedMutex mine = NamedMutex::Create(u"ThreadsTest_Shared");
  ASSERT_TRUE(mine.Valid());
  std::shared_ptr<Event> owned = Event::Create();
  std::shared_ptr<Event> releaseOne = Event::Create();
  std::shared_ptr<Event> releasedOne = Event::Create();
  std::shared_ptr<Event> end = Event::Create();
  Thread owner = Thread::Create(
      [&] {
        NamedMutex theirs = NamedMutex::Create(u"ThreadsTest_Shared");
        // The second Wait succeeds at once because this thread already owns the mutex. It now
        // holds two levels and owes two releases.
        if (!theirs.Wait(std::nullopt) || !theirs.Wait(milliseconds(0))) return 1;  // twice
        owned->Set();
        WaitForSingleObject(*releaseOne, std::nullopt);
        if (!theirs.Release()) return 2;
        releasedOne->Set();
        WaitForSingleObject(*end, std::nullopt);
        return 0;  // still owning one level
      },
      false);
  ASSERT_EQ(WaitForSingleObject(*owned, std::nullopt), 0);

  EXPECT_FALSE(mine.Wait(milliseconds(0)));
  EXPECT_FALSE(mine.Release());  // not the owner
  NamedMutex other = NamedMutex::Create(u"ThreadsTest_Other");
  EXPECT_TRUE(other.Wait(milliseconds(0)));  // another name, another mutex
  EXPECT_TRUE(other.Release());
  EXPECT_FALSE(other.Release());  // not held any more

  releaseOne->Set();
  // Waiting for the owner as well means that a failed Release, which ends it with code 2, gives
  // index 1 and a failed test instead of an endless wait.
  ASSERT_EQ(WaitForMultipleObjects({releasedOne.get(), &owner}, std::nullopt), 0);
  // Two waits less one release leave one level held, so the mutex is still closed to this thread.
  EXPECT_FALSE(mine.Wait(milliseconds(0)));  // one Release per Wait

  end->Set();
  ASSERT_TRUE(owner.Join());
  EXPECT_EQ(owner.ExitCode(), 0);
  // Ended while owning: abandoned, so free for the next waiter.
  EXPECT_TRUE(mine.Wait(milliseconds(0)));
  EXPECT_TRUE(mine.Release());
}

TEST(NamedMutexes, ExcludeEachOther) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  int counter = 0;  // deliberately unsynchronised but for the mutex
  std::vector<Thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(Thread::Create(
        [&] {
          // Each thread makes its own handle, so the exclusion rests on the shared name and not on
          // a shared object.
          NamedMutex mutex = NamedMutex::Create(u"ThreadsTest_Counter");
          for (int i = 0; i < kRounds; ++i) {
            if (!mutex.Wait(std::nullopt)) return 1;
            // Reading and writing in separate steps lets a broken lock show: two threads that both
            // see 7 would both write 8, and the total would fall short of 2000.
            const int seen = counter;
            counter = seen + 1;
            if (!mutex.Release()) return 1;
          }
          return 0;
        },
        false));
  }
  for (Thread& thread : threads) {
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(thread.ExitCode(), 0);
  }
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(NamedMutexes, InvalidHandlesFail) {
  NamedMutex empty = NamedMutex::Create(u"");
  EXPECT_FALSE(empty.Valid());
  EXPECT_FALSE(empty.Wait(milliseconds(0)));
  EXPECT_FALSE(empty.Release());
  NamedMutex none;
  // Has no time limit and still returns, so an invalid handle cannot block its caller.
  EXPECT_FALSE(none.Wait(std::nullopt));
}

// ---- Fault injection ----

TEST(ThreadFaults, TheChosenCallFailsAndOnlyThatOne) {
  struct Case {
    const char* name;
    ThreadFault fault;
    // Returns true if the chosen call worked. An attempt may make other calls on the way, such as
    // creating the thread that is then resumed.
    std::function<bool()> attempt;
  };
  const std::vector<Case> cases = {
      {"thread create", ThreadFault::kThreadCreate,
       [] { return Thread::Create([] { return 0; }, true).Valid(); }},
      {"event create", ThreadFault::kEventCreate, [] { return Event::Create() != nullptr; }},
      {"named mutex create", ThreadFault::kNamedMutexCreate,
       [] { return NamedMutex::Create(u"ThreadsTest_Fault").Valid(); }},
      {"set priority", ThreadFault::kSetPriority,
       [] {
         Thread thread = Thread::Create([] { return 0; }, true);
         return thread.SetPriority(THREAD_PRIORITY_BELOW_NORMAL);
       }},
      {"resume", ThreadFault::kResume,
       [] {
         Thread thread = Thread::Create([] { return 0; }, true);
         return thread.Resume();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Fails the second call only. Three attempts give three calls even for resume, where each
      // attempt also creates a thread, so only the chosen kind is counted.
      ScopedThreadFaults faults(c.fault, 2);
      EXPECT_TRUE(c.attempt());
      EXPECT_FALSE(c.attempt());
      EXPECT_TRUE(c.attempt());
      EXPECT_EQ(faults.Calls(), 3);
      EXPECT_EQ(faults.Failures(), 1);
    }
    {
      // Persistent from the first call on, so both attempts fail rather than just one.
      ScopedThreadFaults faults(c.fault, 1, /*persistent=*/true);
      EXPECT_FALSE(c.attempt());
      EXPECT_FALSE(c.attempt());
      EXPECT_EQ(faults.Failures(), 2);
    }
    EXPECT_TRUE(c.attempt());  // gone with the scope
  }
}

TEST(ThreadFaults, AFailedThreadNeverRunsAndCannotBeWaitedFor) {
  std::atomic<bool> ran{false};
  // With no count given, the first call is the one that fails. Event creation further down is a
  // different kind of call and still works.
  ScopedThreadFaults faults(ThreadFault::kThreadCreate);
  Thread thread = Thread::Create(
      [&] {
        ran = true;
        return 0;
      },
      false);
  EXPECT_FALSE(thread.Valid());
  EXPECT_EQ(thread.id(), kNoThread);
  EXPECT_FALSE(thread.Resume());
  EXPECT_FALSE(thread.Join());
  std::shared_ptr<Event> started = Event::Create();
  // Nobody sets `started`, so a wait that skipped the invalid thread would never end. Failing the
  // whole wait is what lets a caller notice that its thread was not created.
  EXPECT_EQ(WaitForMultipleObjects({started.get(), &thread}, std::nullopt), kWaitFailed);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qv::platform
