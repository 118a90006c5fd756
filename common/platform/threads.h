// Threads, thread message queues, manual-reset events and named mutexes within one
// process, with the classic call names so that code written against them reads like the
// handheld's own.
//
// Rules kept on purpose (tests pin each one):
//  1. Thread ids are unique within the process and never reused; ThreadId{} (0) is none.
//     A thread made by Thread::Create has its id from the moment it is created (also while
//     suspended); any other thread gets one on its first GetCurrentThreadId.
//  2. A thread has no message queue until it calls PeekMessage or GetMessage (or
//     PostQuitMessage). PostThreadMessage to a thread without a queue, or to one that has
//     ended, fails and destroys the message with its payload.
//  3. Messages are handed out in the order they were posted. WM_QUIT is queued like any
//     other message; GetMessage hands it out and returns false.
//  4. A queue lives as long as its thread: when the thread ends, the messages left in it
//     are destroyed (with their payloads) before the thread counts as ended.
//  5. A payload is owned by its message: the receiver takes it with the message; a message
//     that is never received is destroyed with its payload.
//  6. Events are manual-reset: once set they stay set, releasing every waiter, until Reset.
//  7. A thread created suspended runs nothing until Resume. Destroying its handle before
//     Resume releases it: its body never runs. Destroying the handle of a started thread
//     joins it.
//  8. WaitForMultipleObjects returns the index of the first signalled object in the list
//     (lowest index when several are), kWaitTimeout on time-out, kWaitFailed for a null or
//     invalid object. An Event is signalled while set, a Thread once it has ended.
//  9. A named mutex is shared by every handle created with the same name in this process.
//     It is recursive for its owner thread (each Wait needs its Release). A mutex still
//     owned when its owner thread ends is abandoned: it becomes free for the next waiter.
//     Release by a thread that does not own it fails and changes nothing.
// 10. Priorities map onto the thread's nice value: the nice value the thread started with,
//     plus kNicePerPriorityStep for each step below normal (THREAD_PRIORITY_BELOW_NORMAL:
//     +5). Lowering is always allowed; raising back above the starting value needs
//     privileges and fails without harm (the thread keeps running at its current nice
//     value; SetPriority returns false).
// 11. A queue may have one wakeup (SetQueueWakeup). Every successful post to the queue
//     calls it once, on the posting thread, after the message is queued and with no lock
//     of the queue held; a failed post calls nothing. Installing a wakeup calls it once
//     for each message already queued, so each queued message has announced itself
//     exactly once to the current wakeup. Once SetQueueWakeup returns, the wakeup it
//     replaced is never called again (calls under way have finished).
//
// Threading:
//  1. Every free function may be called from any thread. PeekMessage, GetMessage and
//     PostQuitMessage work on the calling thread's own queue.
//  2. An Event is shared through its shared_ptr; Set, Reset, IsSet and waits may come from
//     any thread.
//  3. A Thread handle is owned by one thread at a time (the one that created it, or the
//     one it was moved to): Resume, SetPriority, Join and the destructor are called there.
//     Other threads may wait on it (WaitForSingleObject) while the owner keeps it alive.
//  4. A NamedMutex handle is used by one thread at a time; the mutex behind it is shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qv::platform {

// ---- Thread ids (rule 1) ----

enum class ThreadId : std::uint64_t {};
inline constexpr ThreadId kNoThread{};

constexpr std::uint64_t ToUint(ThreadId id) {
  return static_cast<std::uint64_t>(id);
}

ThreadId GetCurrentThreadId();

// ---- Messages (rules 2 to 5) ----

inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_USER = 0x0400;

// The owned part of a message; a payload type derives from it through PayloadOf<T>.
class MessagePayload {
 public:
  virtual ~MessagePayload() = default;
};

template <class T>
struct PayloadOf : MessagePayload {
  explicit PayloadOf(T v) : value(std::move(v)) {}
  T value;
};

template <class T>
std::unique_ptr<MessagePayload> MakePayload(T value) {
  return std::make_unique<PayloadOf<T>>(std::move(value));
}

// Move-only: the payload goes with the message.
struct Message {
  std::uint32_t message = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::unique_ptr<MessagePayload> payload;

  // The payload as a T, or null when there is none or it holds another type.
  template <class T>
  T* Get() const {
    auto* typed = dynamic_cast<PayloadOf<T>*>(payload.get());
    return typed != nullptr ? &typed->value : nullptr;
  }
};

// Queues `message` for thread `thread`. False when that thread has no queue yet or has
// ended; the message and its payload are then destroyed.
bool PostThreadMessage(ThreadId thread, Message message);

// Creates the calling thread's queue if needed. False when the queue is empty (*out is
// left untouched). With `remove`, the first message moves to *out; without it, *out gets
// a copy of its numbers and no payload (the payload stays queued). `out` may be null.
bool PeekMessage(Message* out, bool remove);

// Creates the calling thread's queue if needed, then waits for a message and moves it to
// *out. False when that message is WM_QUIT (still handed out), true otherwise.
bool GetMessage(Message* out);

// Queues WM_QUIT with wParam = exitCode on the calling thread's own queue.
void PostQuitMessage(int exitCode);

// Installs `wakeup` on the calling thread's queue, creating the queue if needed (rule 11);
// an empty function removes it. For an owner whose loop does not wait in GetMessage (a
// toolkit's event loop): the wakeup tells it that a message is waiting. It runs on any
// thread that posts and must not call SetQueueWakeup itself.
void SetQueueWakeup(std::function<void()> wakeup);

// ---- Waiting (rule 8) ----

inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;

// Something a thread can wait for. Only Event and Thread implement it.
class Waitable {
 public:
  virtual ~Waitable() = default;

 protected:
  Waitable() = default;
  Waitable(const Waitable&) = default;
  Waitable& operator=(const Waitable&) = default;

 private:
  friend int WaitForMultipleObjects(std::span<const Waitable* const> objects,
                                    std::optional<std::chrono::milliseconds> timeout);
  // Called with the process-wide wait lock held.
  virtual bool IsValidWaitable() const = 0;
  virtual bool IsSignalledLocked() const = 0;
};

// nullopt: no time-out. A time-out of zero only tests the objects.
int WaitForMultipleObjects(std::span<const Waitable* const> objects,
                           std::optional<std::chrono::milliseconds> timeout);
int WaitForMultipleObjects(std::initializer_list<const Waitable*> objects,
                           std::optional<std::chrono::milliseconds> timeout);
// 0 when signalled, kWaitTimeout or kWaitFailed.
int WaitForSingleObject(const Waitable& object, std::optional<std::chrono::milliseconds> timeout);

// ---- Events (rule 6) ----

class Event final : public Waitable {
 public:
  // Null on failure (only when a test injects one, see ScopedThreadFaults).
  static std::shared_ptr<Event> Create(bool initiallySet = false);

  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() override = default;

  void Set();
  void Reset();
  bool IsSet() const;

 private:
  explicit Event(bool initiallySet) : set_(initiallySet) {}
  bool IsValidWaitable() const override { return true; }
  bool IsSignalledLocked() const override { return set_; }

  bool set_;  // guarded by the process-wide wait lock
};

// ---- Threads (rules 7 and 10) ----

inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int kNicePerPriorityStep = 5;

// The exit code of a thread that has not ended.
inline constexpr int kStillActive = 259;

class Thread final : public Waitable {
 public:
  // An invalid handle (Thread{}): every call fails, waits on it fail.
  Thread() = default;

  // Starts `body` on a new thread, or holds it until Resume when `suspended`. The body's
  // return value is the exit code. An invalid handle for an empty body or on failure (the
  // body then never runs).
  static Thread Create(std::function<int()> body, bool suspended);

  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;  // joins or releases the thread it held
  ~Thread() override;

  bool Valid() const { return state_ != nullptr; }
  ThreadId id() const;

  // Lets a suspended thread run. False when it is not suspended (already resumed or
  // released) or the handle is invalid.
  bool Resume();
  // One of the THREAD_PRIORITY_ values (rule 10). False for other values, a thread that has
  // ended, or a change the system refused.
  bool SetPriority(int priority);
  int Priority() const;

  // Waits for the end. False for an invalid handle, a thread that was never resumed, or a
  // call from the thread itself.
  bool Join();
  bool Finished() const;
  // The body's return value, kStillActive until the thread has ended.
  int ExitCode() const;

  struct State;  // shared with the running thread

 private:
  explicit Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void Close();
  bool IsValidWaitable() const override { return state_ != nullptr; }
  bool IsSignalledLocked() const override;

  std::shared_ptr<State> state_;
};

// ---- Named mutexes (rule 9) ----

class NamedMutex {
 public:
  NamedMutex() = default;
  // Opens the mutex called `name`, creating it (not owned) when no handle holds it. An
  // invalid handle for an empty name or an injected failure.
  static NamedMutex Create(std::u16string_view name);

  NamedMutex(NamedMutex&&) noexcept = default;
  NamedMutex& operator=(NamedMutex&&) noexcept = default;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex() = default;

  bool Valid() const { return state_ != nullptr; }

  // Takes the mutex for the calling thread (nullopt: no time-out). False on time-out or
  // for an invalid handle.
  bool Wait(std::optional<std::chrono::milliseconds> timeout);
  // Gives up one level of ownership. False when the calling thread does not own it.
  bool Release();

  struct State;

 private:
  explicit NamedMutex(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// ---- Fault injection for tests ----

enum class ThreadFault { kThreadCreate, kEventCreate, kNamedMutexCreate, kSetPriority, kResume };

// While it lives, the `nth` call (1-based, counted from construction, on any thread) of
// the chosen operation fails as if the system refused it; with `persistent`, every later
// call fails too. One injection per operation at a time; nesting for another operation is
// fine.
class ScopedThreadFaults {
 public:
  explicit ScopedThreadFaults(ThreadFault fault, int nth = 1, bool persistent = false);
  ScopedThreadFaults(const ScopedThreadFaults&) = delete;
  ScopedThreadFaults& operator=(const ScopedThreadFaults&) = delete;
  ~ScopedThreadFaults();

  // How many calls of the operation were made so far, and how many were made to fail.
  int Calls() const;
  int Failures() const;

 private:
  ThreadFault fault_;
};

}  // namespace qv::platform
