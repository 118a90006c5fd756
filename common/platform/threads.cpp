#include "common/platform/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qv::platform {
namespace {

// Process-wide singletons are leaked on purpose: threads may still use them while static
// destructors run at exit.

// One lock and one condition for every wait on events and thread ends. Waits are rare and
// short-lived here, so a broadcast on each change is cheaper than per-object waiter lists.
std::mutex& WaitMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::condition_variable& WaitCondition() {
  static auto* condition = new std::condition_variable;
  return *condition;
}

// ---- Fault injection ----

struct FaultSlot {
  bool armed = false;
  bool persistent = false;
  int nth = 1;
  int calls = 0;
  int failures = 0;
};
constexpr std::size_t kFaultCount = 5;

std::mutex& FaultMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::array<FaultSlot, kFaultCount>& FaultSlots() {
  static auto* slots = new std::array<FaultSlot, kFaultCount>;
  return *slots;
}
FaultSlot& SlotFor(ThreadFault fault) {
  return FaultSlots()[static_cast<std::size_t>(fault)];
}

bool ShouldFail(ThreadFault fault) {
  std::lock_guard lock(FaultMutex());
  FaultSlot& slot = SlotFor(fault);
  if (!slot.armed) return false;
  ++slot.calls;
  const bool fail = slot.calls == slot.nth || (slot.persistent && slot.calls > slot.nth);
  if (fail) ++slot.failures;
  return fail;
}

// ---- Thread identity ----

ThreadId NewThreadId() {
  static std::atomic<std::uint64_t> last{0};
  return ThreadId{last.fetch_add(1, std::memory_order_relaxed) + 1};
}

thread_local ThreadId tCurrentId{};

pid_t KernelThreadId() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

// ---- Message queues ----

// A queue's wakeup (rule 11) with the number of its calls under way, so that replacing
// it can wait for them to finish.
struct Wakeup {
  explicit Wakeup(std::function<void()> function) : call(std::move(function)) {}
  std::function<void()> call;
  int running = 0;  // guarded by the queue's mutex
};

struct Queue {
  std::mutex mutex;
  std::condition_variable condition;
  std::condition_variable wakeupDone;  // a wakeup call has returned
  std::deque<Message> messages;
  std::shared_ptr<Wakeup> wakeup;
  bool closed = false;
};

std::mutex& QueuesMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::unordered_map<std::uint64_t, std::shared_ptr<Queue>>& Queues() {
  static auto* queues = new std::unordered_map<std::uint64_t, std::shared_ptr<Queue>>;
  return *queues;
}

void AbandonOwnedMutexes(std::vector<std::weak_ptr<NamedMutex::State>>& owned);

// What a thread leaves behind when it ends: its queue (rule 4) and the named mutexes it
// still owns (rule 9). One object, so that its members outlive the clean-up that its
// destructor runs.
struct ThreadLocals {
  ThreadLocals() = default;
  ThreadLocals(const ThreadLocals&) = delete;
  ThreadLocals& operator=(const ThreadLocals&) = delete;
  ~ThreadLocals() { Cleanup(); }

  // Runs explicitly at the end of a Thread::Create body and, for every other thread, from
  // the destructor. Safe to run twice.
  void Cleanup() {
    if (queue != nullptr) {
      {
        std::lock_guard lock(QueuesMutex());
        Queues().erase(ToUint(GetCurrentThreadId()));
      }
      std::deque<Message> left;
      std::shared_ptr<Wakeup> wakeup;
      {
        std::lock_guard lock(queue->mutex);
        queue->closed = true;
        left.swap(queue->messages);
        wakeup.swap(queue->wakeup);
      }
      queue.reset();
      left.clear();  // payload destructors run without any lock held
      wakeup.reset();
    }
    AbandonOwnedMutexes(ownedMutexes);
  }

  std::shared_ptr<Queue> queue;
  std::vector<std::weak_ptr<NamedMutex::State>> ownedMutexes;
};
thread_local ThreadLocals tLocals;

Queue& OwnQueue() {
  ThreadLocals& locals = tLocals;
  if (locals.queue == nullptr) {
    auto queue = std::make_shared<Queue>();
    {
      std::lock_guard lock(QueuesMutex());
      Queues()[ToUint(GetCurrentThreadId())] = queue;
    }
    locals.queue = std::move(queue);
  }
  return *locals.queue;
}

}  // namespace

ThreadId GetCurrentThreadId() {
  if (tCurrentId == kNoThread) tCurrentId = NewThreadId();
  return tCurrentId;
}

// ---- Messages ----

bool PostThreadMessage(ThreadId thread, Message message) {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard lock(QueuesMutex());
    auto found = Queues().find(ToUint(thread));
    if (found != Queues().end()) queue = found->second;
  }
  if (queue == nullptr) return false;  // `message` is destroyed on return
  std::shared_ptr<Wakeup> wakeup;
  {
    std::lock_guard lock(queue->mutex);
    if (queue->closed) return false;
    queue->messages.push_back(std::move(message));
    wakeup = queue->wakeup;
    if (wakeup != nullptr) ++wakeup->running;
  }
  queue->condition.notify_one();
  if (wakeup != nullptr) {
    // Without the lock: the owner may peek (or post to itself) from inside its wakeup.
    wakeup->call();
    {
      std::lock_guard lock(queue->mutex);
      --wakeup->running;
    }
    queue->wakeupDone.notify_all();
  }
  return true;
}

bool PeekMessage(Message* out, bool remove) {
  Queue& queue = OwnQueue();
  Message taken;
  {
    std::lock_guard lock(queue.mutex);
    if (queue.messages.empty()) return false;
    Message& first = queue.messages.front();
    if (remove) {
      taken = std::move(first);
      queue.messages.pop_front();
    } else {
      taken.message = first.message;
      taken.wParam = first.wParam;
      taken.lParam = first.lParam;
    }
  }
  if (out != nullptr) *out = std::move(taken);
  return true;
}

bool GetMessage(Message* out) {
  Queue& queue = OwnQueue();
  Message taken;
  {
    std::unique_lock lock(queue.mutex);
    queue.condition.wait(lock, [&] { return !queue.messages.empty(); });
    taken = std::move(queue.messages.front());
    queue.messages.pop_front();
  }
  const bool quit = taken.message == WM_QUIT;
  if (out != nullptr) *out = std::move(taken);
  return !quit;
}

void PostQuitMessage(int exitCode) {
  OwnQueue();
  Message quit;
  quit.message = WM_QUIT;
  quit.wParam = static_cast<std::uint64_t>(static_cast<std::int64_t>(exitCode));
  PostThreadMessage(GetCurrentThreadId(), std::move(quit));
}

void SetQueueWakeup(std::function<void()> wakeup) {
  Queue& queue = OwnQueue();
  std::shared_ptr<Wakeup> replaced;
  std::shared_ptr<Wakeup> installed;
  std::size_t waiting = 0;
  {
    std::unique_lock lock(queue.mutex);
    replaced = std::move(queue.wakeup);
    if (wakeup) {
      installed = std::make_shared<Wakeup>(std::move(wakeup));
      queue.wakeup = installed;
      // Posts from now on call it themselves; the messages already here are announced
      // below, so every queued message has had exactly one call.
      waiting = queue.messages.size();
      installed->running += static_cast<int>(waiting);
    }
    // New posts take the new wakeup, so the old one's count only goes down.
    if (replaced != nullptr) {
      queue.wakeupDone.wait(lock, [&] { return replaced->running == 0; });
    }
  }
  for (std::size_t i = 0; i < waiting; ++i) {
    installed->call();
    {
      std::lock_guard lock(queue.mutex);
      --installed->running;
    }
    queue.wakeupDone.notify_all();
  }
  // `replaced` and what it captured go here, without the lock.
}

// ---- Waiting ----

int WaitForMultipleObjects(std::span<const Waitable* const> objects,
                           std::optional<std::chrono::milliseconds> timeout) {
  if (objects.empty()) return kWaitFailed;
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::max(timeout.value_or(std::chrono::milliseconds(0)), std::chrono::milliseconds(0));
  std::unique_lock lock(WaitMutex());
  for (const Waitable* object : objects) {
    if (object == nullptr || !object->IsValidWaitable()) return kWaitFailed;
  }
  for (;;) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->IsSignalledLocked()) return static_cast<int>(i);
    }
    if (!timeout.has_value()) {
      WaitCondition().wait(lock);
    } else if (WaitCondition().wait_until(lock, deadline) == std::cv_status::timeout) {
      for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalledLocked()) return static_cast<int>(i);
      }
      return kWaitTimeout;
    }
  }
}

int WaitForMultipleObjects(std::initializer_list<const Waitable*> objects,
                           std::optional<std::chrono::milliseconds> timeout) {
  return WaitForMultipleObjects(std::span<const Waitable* const>(objects.begin(), objects.size()),
                                timeout);
}

int WaitForSingleObject(const Waitable& object, std::optional<std::chrono::milliseconds> timeout) {
  const Waitable* objects[] = {&object};
  return WaitForMultipleObjects(objects, timeout);
}

// ---- Events ----

std::shared_ptr<Event> Event::Create(bool initiallySet) {
  if (ShouldFail(ThreadFault::kEventCreate)) return nullptr;
  return std::shared_ptr<Event>(new Event(initiallySet));
}

void Event::Set() {
  {
    std::lock_guard lock(WaitMutex());
    set_ = true;
  }
  WaitCondition().notify_all();
}

void Event::Reset() {
  std::lock_guard lock(WaitMutex());
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard lock(WaitMutex());
  return set_;
}

// ---- Threads ----

struct Thread::State {
  enum class Gate { kSuspended, kRunning, kReleased };

  ThreadId id;
  std::function<int()> body;  // touched only by the running thread once it started
  std::thread thread;         // touched only by the handle's owner

  std::mutex mutex;  // guards the fields below
  std::condition_variable condition;
  Gate gate = Gate::kSuspended;
  bool started = false;  // the thread has filled in tid
  bool ending = false;   // the body has returned: tid may soon belong to someone else
  pid_t tid = 0;
  int baseNice = 0;  // the creator's, which the thread inherits
  // A lower priority asked for before the thread started; it applies it to itself.
  std::optional<int> pendingNice;
  int priority = THREAD_PRIORITY_NORMAL;

  // Guarded by the process-wide wait lock.
  bool finished = false;
  int exitCode = kStillActive;
};

namespace {

void ThreadMain(const std::shared_ptr<Thread::State>& state) {
  tCurrentId = state->id;
  bool run = false;
  {
    std::unique_lock lock(state->mutex);
    state->tid = KernelThreadId();
    if (state->pendingNice) {
      setpriority(PRIO_PROCESS, static_cast<id_t>(state->tid), *state->pendingNice);
    }
    state->started = true;
    state->condition.notify_all();
    state->condition.wait(lock, [&] { return state->gate != Thread::State::Gate::kSuspended; });
    run = state->gate == Thread::State::Gate::kRunning;
  }
  int exitCode = 0;
  if (run) exitCode = state->body();
  state->body = nullptr;  // what the body captured goes with the thread
  {
    std::lock_guard lock(state->mutex);
    state->ending = true;
  }
  tLocals.Cleanup();
  {
    std::lock_guard lock(WaitMutex());
    state->exitCode = exitCode;
    state->finished = true;
  }
  WaitCondition().notify_all();
}

}  // namespace

Thread Thread::Create(std::function<int()> body, bool suspended) {
  if (body == nullptr || ShouldFail(ThreadFault::kThreadCreate)) return Thread();
  auto state = std::make_shared<State>();
  state->id = NewThreadId();
  state->body = std::move(body);
  state->gate = suspended ? State::Gate::kSuspended : State::Gate::kRunning;
  // The new thread starts with its creator's nice value. It is not waited for: each
  // hand-over between threads costs a wake-up.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(KernelThreadId()));
  state->baseNice = errno == 0 ? nice : 0;
  try {
    state->thread = std::thread(ThreadMain, state);
  } catch (const std::system_error&) {
    return Thread();
  }
  return Thread(std::move(state));
}

Thread::Thread(Thread&& other) noexcept : Waitable(other), state_(std::move(other.state_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    Close();
    state_ = std::move(other.state_);
  }
  return *this;
}

Thread::~Thread() {
  Close();
}

void Thread::Close() {
  if (state_ == nullptr) return;
  if (GetCurrentThreadId() == state_->id) {
    // A thread that drops its own handle cannot join itself.
    state_->thread.detach();
  } else {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->gate == State::Gate::kSuspended) state_->gate = State::Gate::kReleased;
    }
    state_->condition.notify_all();
    if (state_->thread.joinable()) state_->thread.join();
  }
  state_.reset();
}

ThreadId Thread::id() const {
  return state_ != nullptr ? state_->id : kNoThread;
}

bool Thread::Resume() {
  if (state_ == nullptr || ShouldFail(ThreadFault::kResume)) return false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->gate != State::Gate::kSuspended) return false;
    state_->gate = State::Gate::kRunning;
  }
  state_->condition.notify_all();
  return true;
}

bool Thread::SetPriority(int priority) {
  if (state_ == nullptr || priority < THREAD_PRIORITY_LOWEST || priority > THREAD_PRIORITY_HIGHEST)
    return false;
  if (ShouldFail(ThreadFault::kSetPriority)) return false;
  std::unique_lock lock(state_->mutex);
  if (state_->ending) return false;
  const int nice = std::clamp(state_->baseNice - priority * kNicePerPriorityStep, -20, 19);
  if (!state_->started) {
    // Lowering is always allowed: the thread does it itself when it starts. Raising
    // may be refused, which only the thread's own id can tell.
    if (nice >= state_->pendingNice.value_or(state_->baseNice)) {
      state_->pendingNice = nice;
      state_->priority = priority;
      return true;
    }
    state_->condition.wait(lock, [&] { return state_->started; });
    if (state_->ending) return false;
  }
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(state_->tid), nice) != 0) return false;
  state_->priority = priority;
  return true;
}

int Thread::Priority() const {
  if (state_ == nullptr) return THREAD_PRIORITY_NORMAL;
  std::lock_guard lock(state_->mutex);
  return state_->priority;
}

bool Thread::Join() {
  if (state_ == nullptr || GetCurrentThreadId() == state_->id) return false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->gate == State::Gate::kSuspended) return false;
  }
  if (state_->thread.joinable()) state_->thread.join();
  return true;
}

bool Thread::Finished() const {
  if (state_ == nullptr) return false;
  std::lock_guard lock(WaitMutex());
  return state_->finished;
}

int Thread::ExitCode() const {
  if (state_ == nullptr) return kStillActive;
  std::lock_guard lock(WaitMutex());
  return state_->exitCode;
}

bool Thread::IsSignalledLocked() const {
  return state_->finished;
}

// ---- Named mutexes ----

struct NamedMutex::State {
  std::mutex mutex;
  std::condition_variable condition;
  ThreadId owner{};  // guarded by mutex
  int depth = 0;     // guarded by mutex
};

namespace {

std::mutex& NamedMutexesMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<std::u16string, std::weak_ptr<NamedMutex::State>, std::less<>>& NamedMutexes() {
  static auto* mutexes =
      new std::map<std::u16string, std::weak_ptr<NamedMutex::State>, std::less<>>;
  return *mutexes;
}

void AbandonOwnedMutexes(std::vector<std::weak_ptr<NamedMutex::State>>& ownedMutexes) {
  if (ownedMutexes.empty()) return;
  const ThreadId me = GetCurrentThreadId();
  std::vector<std::weak_ptr<NamedMutex::State>> owned;
  owned.swap(ownedMutexes);
  for (const auto& weak : owned) {
    const std::shared_ptr<NamedMutex::State> state = weak.lock();
    if (state == nullptr) continue;
    {
      std::lock_guard lock(state->mutex);
      if (state->owner != me) continue;
      state->owner = kNoThread;
      state->depth = 0;
    }
    state->condition.notify_one();
  }
}

}  // namespace

NamedMutex NamedMutex::Create(std::u16string_view name) {
  if (name.empty() || ShouldFail(ThreadFault::kNamedMutexCreate)) return NamedMutex();
  std::lock_guard lock(NamedMutexesMutex());
  auto& mutexes = NamedMutexes();
  std::erase_if(mutexes, [](const auto& entry) { return entry.second.expired(); });
  auto found = mutexes.find(name);
  if (found != mutexes.end()) {
    // The last other handle may have gone since the sweep above: then it starts afresh.
    if (std::shared_ptr<State> state = found->second.lock()) return NamedMutex(std::move(state));
    mutexes.erase(found);
  }
  auto state = std::make_shared<State>();
  mutexes.emplace(std::u16string(name), state);
  return NamedMutex(std::move(state));
}

bool NamedMutex::Wait(std::optional<std::chrono::milliseconds> timeout) {
  if (state_ == nullptr) return false;
  const ThreadId me = GetCurrentThreadId();
  std::unique_lock lock(state_->mutex);
  if (state_->owner == me) {
    ++state_->depth;
    return true;
  }
  auto isFree = [&] { return state_->owner == kNoThread; };
  if (!timeout.has_value()) {
    state_->condition.wait(lock, isFree);
  } else if (!state_->condition.wait_for(lock, std::max(*timeout, std::chrono::milliseconds(0)),
                                         isFree)) {
    return false;
  }
  state_->owner = me;
  state_->depth = 1;
  tLocals.ownedMutexes.push_back(state_);  // abandoned should this thread end owning it
  return true;
}

bool NamedMutex::Release() {
  if (state_ == nullptr) return false;
  const ThreadId me = GetCurrentThreadId();
  {
    std::lock_guard lock(state_->mutex);
    if (state_->owner != me) return false;
    if (--state_->depth > 0) return true;
    state_->owner = kNoThread;
  }
  state_->condition.notify_one();
  std::erase_if(tLocals.ownedMutexes, [&](const std::weak_ptr<State>& weak) {
    return weak.expired() || weak.lock() == state_;
  });
  return true;
}

// ---- Fault injection ----

ScopedThreadFaults::ScopedThreadFaults(ThreadFault fault, int nth, bool persistent)
    : fault_(fault) {
  std::lock_guard lock(FaultMutex());
  SlotFor(fault_) = FaultSlot{true, persistent, nth, 0, 0};
}

ScopedThreadFaults::~ScopedThreadFaults() {
  std::lock_guard lock(FaultMutex());
  SlotFor(fault_).armed = false;
}

int ScopedThreadFaults::Calls() const {
  std::lock_guard lock(FaultMutex());
  return SlotFor(fault_).calls;
}

int ScopedThreadFaults::Failures() const {
  std::lock_guard lock(FaultMutex());
  return SlotFor(fault_).failures;
}

}  // namespace qv::platform
