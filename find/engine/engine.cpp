/*
 * Runs searches on background threads and reports to the form by messages. The public calls post
 * to one coordinator, which keeps a queue of requests per worker and sends a worker its next one
 * when a prefetch is answered. Hits go from a worker straight to the form, while the end of a
 * search goes through the coordinator, which posts QFM_SEARCH_FINISHED. Besides messages, the
 * threads share the cancel flag and the named display mutex. Start has to come first, and Stop
 * joins the threads before the state they point into is freed.
 */
#include "find/engine/engine.h"

#include <array>
#include <deque>

#include "common/platform/resources.h"
#include "find/engine/messages.h"
#include "find/engine/worker.h"

namespace qv::find {

using namespace qv::platform;

namespace {

// Start and the workers each create their own handle; the common name is what makes these one
// lock.
constexpr char16_t kDisplayMutexName[] = u"QuorvaneFind_DisplayMutex";

Message MakeMessage(std::uint32_t message, std::uint64_t wParam = 0) {
  Message m;
  m.message = message;
  m.wParam = wParam;
  return m;
}

// The payload of a prefetch or search: the text and the search options as the form's
// thread saw them when it asked. The workers search with this copy, never with the
// form's own record, which the options dialog may change at any time.
struct RequestText {
  std::u16string text;
  MatchOptions options;
};

Message RequestMessage(std::uint32_t message, RequestText request) {
  Message m = MakeMessage(message);
  m.payload = MakePayload(std::move(request));
  return m;
}

}  // namespace

struct SearchEngine::Shared {
  // Not owned: the form has to live until Stop has joined the threads that post to it.
  FormWindow* form = nullptr;
  NamedMutex displayMutex;
  // 1 from a cancel until the next prefetch or search sets it back to 0.
  std::atomic<int> cancel{0};
  std::atomic<std::uint64_t> coordinatorId{0};

  void ToForm(Message message) const { form->PostMessage(std::move(message)); }
};

namespace {

using Shared = SearchEngine::Shared;

// A worker thread: opens its databases, then answers the coordinator's requests.
int WorkerMain(Shared* shared, const WorkerSpec* spec, std::u16string kindLabel, Event* started,
               ThreadId coordinator) {
  SearchWorker worker(*spec, std::move(kindLabel), &shared->cancel);
  // Runs before the start is signalled, so StartWorkers waits for the databases of one worker
  // before it makes the next.
  worker.Open();
  NamedMutex display = NamedMutex::Create(kDisplayMutexName);
  // The queue exists before the start is signalled, so no request can be posted to a
  // thread that cannot take it yet.
  Message message;
  PeekMessage(&message, false);
  started->Set();
  const auto lock = [&] { return display.Valid() && display.Wait(std::nullopt); };
  const auto unlock = [&] { display.Release(); };
  const auto post = [&](FindHit hit) {
    Message m = MakeMessage(QFM_HIT);
    m.payload = MakePayload(std::move(hit));
    shared->ToForm(std::move(m));
  };
  while (GetMessage(&message)) {
    const auto* request = message.Get<RequestText>();
    const RequestText none;
    // Points into the message's payload, so it holds only until the next GetMessage. A message
    // without a payload counts as an empty text with default options.
    const RequestText& r = request != nullptr ? *request : none;
    switch (message.message) {
      case QFM_RUN_PREFETCH:
        worker.RunPrefetch(r.text, r.options);
        PostThreadMessage(coordinator, MakeMessage(QFM_WORKER_PREFETCHED, spec->index));
        break;
      case QFM_RUN_SEARCH:
        worker.RunSearch(r.text, r.options, lock, unlock, post);
        // Posted after RunSearch has returned, so the hits it handed to post are with the form
        // before the coordinator hears that this worker is through.
        PostThreadMessage(coordinator, MakeMessage(QFM_WORKER_SEARCHED, spec->index));
        break;
      case QFM_DROP_CACHE:
        worker.DropCache();
        break;
      default:
        break;
    }
  }
  return 0;
}

// One entry of a worker's queue. Done entries stay until the whole queue is cleared, so a queue
// reads as done entries followed by those not yet done.
struct Request {
  std::uint32_t message = 0;
  RequestText request;
  bool sent = false;
  bool done = false;
};

// The coordinator's record of one worker.
struct WorkerSlot {
  const WorkerSpec* spec = nullptr;
  // The worker signals through a raw pointer to this event, so StopWorkers joins the thread before
  // it releases the event.
  std::shared_ptr<Event> startEvent;
  Thread thread;
  std::deque<Request> queue;
  // Set by Send and cleared by the reply, but also cleared when the worker is outside the mask, so
  // false does not prove that the thread is idle.
  bool busy = false;
};

// Handles one message to its end before the next, all on one thread, so its members need no lock.
class Coordinator {
 public:
  explicit Coordinator(Shared* shared) : shared_(shared) {}

  int Run() {
    Message message;
    while (GetMessage(&message)) {
      switch (message.message) {
        case QFM_START:
          // One worker that fails to start ends the coordinator and the workers already running.
          // Start does not wait for this step, so the form learns of it by message only.
          if (!StartWorkers()) {
            shared_->ToForm(MakeMessage(QFM_ENGINE_FAILED));
            StopWorkers();
            return 0;
          }
          break;
        case QFM_SET_KINDS:
          // Touches no queue. The new mask takes effect with the next request, cancel or reply
          // that looks at it.
          mask_ = static_cast<std::uint32_t>(message.wParam);
          break;
        case QFM_PREFETCH:
          OnPrefetch(RequestOf(message));
          break;
        case QFM_SEARCH:
          OnSearch(RequestOf(message));
          break;
        case QFM_CANCEL:
          OnCancel();
          break;
        case QFM_WORKER_PREFETCHED:
          OnPrefetched(Index(message));
          break;
        case QFM_WORKER_SEARCHED:
          OnSearched(Index(message));
          break;
        default:
          break;
      }
    }
    for (auto& slot : slots_)
      slot.queue.clear();
    StopWorkers();
    return 0;
  }

 private:
  static RequestText RequestOf(const Message& message) {
    const auto* request = message.Get<RequestText>();
    RequestText out = request != nullptr ? *request : RequestText();
    if (out.text.size() > kMaxRequestText) out.text.resize(kMaxRequestText);
    return out;
  }
  static int Index(const Message& message) {
    // A reply outside 0 to 3 becomes -1, which the handlers ignore, so a stray number never
    // indexes slots_.
    return message.wParam < 4 ? static_cast<int>(message.wParam) : -1;
  }

  bool Selected(int i) const { return (mask_ & slots_[i].spec->kindBit) != 0; }
  bool Cancelled() const { return shared_->cancel.load() != 0; }

  bool StartWorkers() {
    for (int i = 0; i < 4; ++i) {
      WorkerSlot& slot = slots_[i];
      slot.spec = &kWorkerSpecs[i];
      if (slot.thread.Valid()) continue;  // already started
      slot.startEvent = Event::Create(false);
      if (!slot.startEvent) return false;
      Event* started = slot.startEvent.get();
      // Taken here because inside the lambda the call would give the worker's own id, and the
      // replies would go to the wrong thread.
      const ThreadId self = GetCurrentThreadId();
      Shared* shared = shared_;
      const WorkerSpec* spec = slot.spec;
      std::u16string label = SuiteString(spec->kindLabel);
      // Created suspended, so that the lower priority is in place before the worker runs its first
      // line.
      slot.thread =
          Thread::Create([shared, spec, label, started,
                          self] { return WorkerMain(shared, spec, label, started, self); },
                         true);
      if (!slot.thread.Valid()) return false;
      slot.thread.SetPriority(THREAD_PRIORITY_BELOW_NORMAL);
      if (!slot.thread.Resume()) return false;
      // Waits for the thread as well as the event: a worker that ends before it signals gives 1
      // instead of blocking the coordinator for good.
      if (WaitForMultipleObjects({slot.startEvent.get(), &slot.thread}, std::nullopt) != 0) {
        return false;
      }
    }
    return true;
  }

  // Skips slots without a thread, so it also cleans up after a start that failed halfway. Join
  // lasts until the worker is back at its message loop and takes the WM_QUIT.
  void StopWorkers() {
    for (auto& slot : slots_) {
      if (slot.thread.Valid()) {
        PostThreadMessage(slot.thread.id(), MakeMessage(WM_QUIT));
        slot.thread.Join();
        slot.thread = Thread();
      }
      slot.startEvent.reset();
      slot.busy = false;
    }
  }

  // Sends a request to its worker.
  void Send(int i, Request& request) {
    request.sent = true;
    slots_[i].busy = true;
    // The message carries a copy of the request, so the queue may be cleared while the worker is
    // still busy with it.
    PostThreadMessage(slots_[i].thread.id(), RequestMessage(request.message, request.request));
  }

  // Appends a request; it is sent at once when the queue was empty or the request
  // before it is done, else it waits for its turn.
  void Append(int i, std::uint32_t message, const RequestText& request) {
    auto& queue = slots_[i].queue;
    queue.push_back({message, request, false, false});
    // Done requests stay queued, so the length alone does not show whether the worker is free.
    // With "p" done and "pl" out, a new "pla" waits until OnPrefetched sends it.
    if (queue.size() == 1 || queue[queue.size() - 2].done) Send(i, queue.back());
  }

  void DropQueue(int i) {
    if (slots_[i].queue.empty()) return;
    slots_[i].queue.clear();
    // Lands behind whatever the worker is still doing, and no reply comes back for it.
    PostThreadMessage(slots_[i].thread.id(), MakeMessage(QFM_DROP_CACHE));
  }

  // True when no selected worker is busy; workers outside the mask count as idle.
  bool AllSelectedIdle() {
    for (int i = 0; i < 4; ++i) {
      if (!Selected(i)) {
        // Clears the flag instead of skipping the slot, so a worker selected again later is not
        // taken as busy with a request that no longer counts.
        slots_[i].busy = false;
      } else if (slots_[i].busy) {
        return false;
      }
    }
    return true;
  }

  void Finished() {
    cancelPending_ = false;
    shared_->ToForm(MakeMessage(QFM_SEARCH_FINISHED));
  }

  void OnPrefetch(const RequestText& request) {
    // A new request takes back an earlier cancel. The flag has to be 0 before the workers get the
    // request, or they would see it as cancelled.
    shared_->cancel.store(0);
    cancelPending_ = false;
    for (int i = 0; i < 4; ++i) {
      if (Selected(i)) {
        Append(i, QFM_RUN_PREFETCH, request);
      } else {
        slots_[i].busy = false;
        DropQueue(i);
      }
    }
  }

  void OnSearch(const RequestText& request) {
    shared_->cancel.store(0);
    cancelPending_ = false;
    for (int i = 0; i < 4; ++i) {
      // Goes behind prefetches still in the queue. Unlike a prefetch, a search leaves the queues
      // and caches of unselected workers alone.
      if (Selected(i)) Append(i, QFM_RUN_SEARCH, request);
    }
  }

  void OnCancel() {
    // A second cancel while the first is still on its way is ignored: the first
    // completes the search with its one QFM_SEARCH_FINISHED.
    if (cancelPending_) return;
    shared_->cancel.store(1);
    if (AllSelectedIdle()) {
      Finished();
    } else {
      // The end is then reported by OnPrefetched or OnSearched, once the busy workers have
      // replied.
      cancelPending_ = true;
    }
  }

  // Marks the request the worker answered as done.
  static void MarkDone(std::deque<Request>& queue) {
    for (auto& request : queue) {
      if (!request.done) {
        request.done = true;
        return;
      }
    }
  }

  void OnPrefetched(int i) {
    if (i < 0) return;
    WorkerSlot& slot = slots_[i];
    slot.busy = false;
    if (Selected(i) && !Cancelled()) {
      auto& queue = slot.queue;
      for (std::size_t k = 0; k < queue.size(); ++k) {
        if (!queue[k].done) {
          queue[k].done = true;
          // The reply to one prefetch sends the next request, which may be the search itself: for
          // "p", "pl" and a search, the reply to "pl" at k = 1 sends entry 2.
          if (k + 1 < queue.size()) Send(i, queue[k + 1]);
          break;
        }
      }
    } else {
      // Cancelled or no longer selected: what still waits here is dropped too, a queued search
      // included.
      DropQueue(i);
    }
    // A search dropped above never gets a QFM_WORKER_SEARCHED, so the end of a cancelled search
    // has to be reported from here as well.
    if (Cancelled() && cancelPending_ && AllSelectedIdle()) Finished();
  }

  void OnSearched(int i) {
    if (i < 0) return;
    WorkerSlot& slot = slots_[i];
    slot.busy = false;
    MarkDone(slot.queue);
    // An empty queue is the sign that this worker's part is over. If workers 0 and 2 have replied
    // and 1 has not, the loop below returns at k = 1; the last reply gets through to Finished.
    slot.queue.clear();
    for (int k = 0; k < 4; ++k) {
      if (Selected(k) && !slots_[k].queue.empty()) return;
      slots_[k].busy = false;
    }
    Finished();
  }

  Shared* shared_;
  std::uint32_t mask_ = kKindAll;
  // The index is the position in kWorkerSpecs and also the number a worker sends back in wParam.
  std::array<WorkerSlot, 4> slots_;
  bool cancelPending_ = false;
};

}  // namespace

SearchEngine::SearchEngine(const MatchOptions* options) : options_(options) {}

SearchEngine::~SearchEngine() {
  Stop();
}

// A second call while the engine runs returns true and keeps the first form.
bool SearchEngine::Start(FormWindow* form) {
  if (started()) return true;
  auto shared = std::make_shared<Shared>();
  shared->form = form;
  shared->displayMutex = NamedMutex::Create(kDisplayMutexName);
  // The form is told when the engine cannot start, so that it does not wait for a
  // search that can never finish.
  if (!shared->displayMutex.Valid()) {
    form->PostMessage(MakeMessage(QFM_ENGINE_FAILED));
    return false;
  }
  std::shared_ptr<Event> started = Event::Create(false);
  if (!started) {
    form->PostMessage(MakeMessage(QFM_ENGINE_FAILED));
    return false;
  }
  Shared* raw = shared.get();
  Event* startedPtr = started.get();
  Thread thread = Thread::Create(
      [raw, startedPtr] {
        Message message;
        // Makes the thread's message queue before the signal, so that QFM_START below has
        // somewhere to go.
        PeekMessage(&message, false);
        raw->coordinatorId.store(static_cast<std::uint64_t>(GetCurrentThreadId()));
        startedPtr->Set();
        return Coordinator(raw).Run();
      },
      false);
  if (!thread.Valid() || WaitForMultipleObjects({started.get(), &thread}, std::nullopt) != 0) {
    form->PostMessage(MakeMessage(QFM_ENGINE_FAILED));
    return false;
  }
  // The members are set only once the coordinator has signalled, so a failed start leaves
  // started() false.
  shared_ = std::move(shared);
  coordinator_ = std::move(thread);
  // Has to be the first message: StartWorkers fills in the specs that Selected reads for every
  // later request.
  Post(QFM_START, 0, {});
  return true;
}

// Returns false when not started, so a SetKinds before Start is lost and the mask stays kKindAll.
// One queue carries all calls, so a mask applies to the requests posted after it.
bool SearchEngine::Post(std::uint32_t message, std::uint64_t wParam, std::u16string_view text) {
  if (!started()) return false;
  Message m = MakeMessage(message, wParam);
  if (message == QFM_PREFETCH || message == QFM_SEARCH) {
    // The options are read here, on the form's thread, which is the only one that
    // changes them.
    m.payload = MakePayload(RequestText{std::u16string(text), *options_});
  }
  return PostThreadMessage(coordinator_.id(), std::move(m));
}

void SearchEngine::SetKinds(std::uint32_t mask) {
  Post(QFM_SET_KINDS, mask, {});
}

void SearchEngine::Prefetch(std::u16string_view text) {
  if (!text.empty()) Post(QFM_PREFETCH, 0, text);
}

void SearchEngine::Search(std::u16string_view text) {
  if (!text.empty()) Post(QFM_SEARCH, 0, text);
}

void SearchEngine::Cancel() {
  Post(QFM_CANCEL, 0, {});
}

void SearchEngine::Stop() {
  if (!started()) return;
  PostThreadMessage(coordinator_.id(), MakeMessage(WM_QUIT));
  coordinator_.Join();
  // The empty Thread makes started() false, so a second Stop does nothing and Start may be called
  // again. shared_ goes last because the joined threads used it through raw pointers.
  coordinator_ = Thread();
  shared_.reset();
}

}  // namespace qv::find
