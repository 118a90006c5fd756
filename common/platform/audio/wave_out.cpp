/*
 * Plays queued PCM buffers on one audio thread per open device, behind functions in the waveOut
 * style. Each call finds its Device by handle in a process-wide table and changes it under the
 * device's lock, while Run takes frames from the queue, paces them and delivers the callbacks with
 * that lock released. Header flags show who holds a buffer: it is prepared, written, handed back
 * as done, then unprepared. Close refuses while buffers are queued, so a playing device must be
 * reset first. Capture devices have no host output; they log events, and under a
 * ScopedCaptureClock they play the frames that Advance grants.
 */
#include "common/platform/audio/wave_out.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/platform/audio/audio_capture.h"
#include "common/platform/audio/audio_internal.h"

namespace qv::platform {

using audio_internal::Backend;

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long the waits of a test's clock may take before they report a hung callback.
constexpr std::chrono::seconds kClockGuard{20};

// The test's clock of the capture devices (ScopedCaptureClock).
struct ManualClock {
  std::mutex mutex;  // taken before any device's lock
  // Atomic because the audio thread reads it with its device's lock held; taking the clock's mutex
  // there would reverse the lock order.
  std::atomic<bool> active = false;
  std::uint64_t nowMicros = 0;
};

// Never destroyed, because the threads of capture devices left open may read it until the process
// ends.
ManualClock& TheManualClock() {
  static ManualClock* clock = new ManualClock;
  return *clock;
}

// Rounds down, so callers subtract two totals instead of converting each step. At 22050 Hz, twenty
// steps of 1 ms converted singly give 20 * 22 = 440 frames, but the total at 20 ms is 441.
std::uint64_t FramesAt(std::uint64_t micros, std::uint32_t rate) {
  return micros * rate / 1000000;
}

// A written buffer and its write number, counted from 1 for each device, by which the log's events
// refer to it.
struct Queued {
  WAVEHDR* header = nullptr;
  std::uint32_t number = 0;
};

// A callback still to be made; `header` is null for WOM_OPEN and WOM_CLOSE.
struct Pending {
  std::uint32_t message;
  WAVEHDR* header;
};

class Device {
 public:
  // Starts no thread; Start does that. A chunk is 10 ms of sound, 220 frames at 22050 Hz, which
  // bounds how long a pause or reset waits for the chunk in hand.
  Device(HWAVEOUT handle, const WAVEFORMATEX& format, WaveOutProc callback, std::uintptr_t instance,
         Backend backend, std::unique_ptr<audio_internal::PcmOutput> output, bool pacedByClock,
         bool instant)
      : handle_(handle),
        format_(format),
        callback_(callback),
        instance_(instance),
        backend_(backend),
        output_(std::move(output)),
        pacedByClock_(pacedByClock),
        instant_(instant),
        chunkFrames_(std::max<std::uint32_t>(1, format.nSamplesPerSec / 100)) {}

  // After a successful Close the thread is already joined, and after a failed Start there is none.
  // Otherwise the messages must be cleared, because Run delivers whatever is pending before it
  // looks at stop_.
  ~Device() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      pending_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // WOM_OPEN is queued before the thread exists, so it is the first message the callback gets.
  // Returns false when the system cannot create a thread.
  bool Start() {
    Record(CaptureKind::Open, [&](CaptureEvent& e) {
      e.channels = format_.nChannels;
      e.rate = format_.nSamplesPerSec;
      e.bits = format_.wBitsPerSample;
    });
    {
      std::lock_guard lock(mutex_);
      Post(WOM_OPEN, nullptr);
    }
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
    audioThread_ = thread_.get_id();
    return true;
  }

  // Only the pointer is queued, so the header and its samples must stay in place until WHDR_DONE
  // is set. A header that is not prepared or is still queued is refused unchanged. Writing to a
  // paused device works; the buffer waits.
  MMRESULT Write(WAVEHDR* header) {
    std::lock_guard lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    const std::uint32_t flags = header->dwFlags.load();
    if ((flags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if ((flags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    header->dwFlags = (flags & ~WHDR_DONE) | WHDR_INQUEUE;
    const std::uint32_t number = ++writes_;
    queue_.push_back({header, number});
    Record(CaptureKind::Write, [&](CaptureEvent& e) {
      e.buffer = number;
      // The flags as the caller passed them, before the device changed the queue bits.
      e.flags = flags;
      e.loops = header->dwLoops;
      if (header->lpData != nullptr) {
        e.data.assign(header->lpData, header->lpData + header->dwBufferLength);
      }
    });
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  // A chunk that Run has already taken still counts as played. The clock budget is dropped so that
  // time from before the pause is not played after the restart. A second pause changes and logs
  // nothing.
  MMRESULT Pause() {
    std::lock_guard lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    if (!paused_) {
      paused_ = true;
      budgetFrames_ = 0;
      Record(CaptureKind::Pause);
      wake_.notify_all();
    }
    return MMSYSERR_NOERROR;
  }

  MMRESULT Restart() {
    std::lock_guard lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    if (paused_) {
      paused_ = false;
      Record(CaptureKind::Restart);
      wake_.notify_all();
    }
    return MMSYSERR_NOERROR;
  }

  // Hands back all buffers, marked done, and also ends a pause. The event is recorded first
  // because its count is the queue's length before it is emptied.
  MMRESULT Reset() {
    std::unique_lock lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    Record(CaptureKind::Reset,
           [&](CaptureEvent& e) { e.count = static_cast<std::uint32_t>(queue_.size()); });
    CompleteFront(queue_.size());
    loopStart_.reset();
    paused_ = false;
    budgetFrames_ = 0;
    // Tells Run that the chunk in its hands belongs to a cancelled buffer, so it must not be
    // counted.
    ++generation_;
    // Only a request: the host output belongs to the audio thread, which does the discarding
    // itself.
    discard_ = true;
    wake_.notify_all();
    // Waits until the callbacks posted so far have returned, after which the caller may free its
    // buffers. The audio thread skips this, since it would wait for itself. Other callers must not
    // hold a lock that their callback needs.
    if (std::this_thread::get_id() != audioThread_) {
      const std::uint64_t target = posted_;
      changed_.wait(lock, [&] { return delivered_ >= target; });
    }
    return MMSYSERR_NOERROR;
  }

  MMRESULT Close() {
    // The audio thread cannot join itself, so a close from inside a callback is refused.
    if (std::this_thread::get_id() == audioThread_) return MMSYSERR_ERROR;
    {
      std::unique_lock lock(mutex_);
      if (closed_) return MMSYSERR_INVALHANDLE;
      // Buffers that came back just now are handed over first: their callbacks may
      // still use the handle.
      changed_.wait(lock, [&] { return delivered_ >= posted_; });
      // Checked again because the wait releases the lock, and another thread may have closed the
      // device meanwhile.
      if (closed_) return MMSYSERR_INVALHANDLE;
      if (!queue_.empty()) return WAVERR_STILLPLAYING;
      closed_ = true;
      Record(CaptureKind::Close);
      // Run empties the message list before it obeys stop_, so WOM_CLOSE is delivered before the
      // join below returns. The join comes after the lock is released, because the thread needs
      // the lock to finish.
      Post(WOM_CLOSE, nullptr);
      stop_ = true;
      wake_.notify_all();
    }
    thread_.join();
    return MMSYSERR_NOERROR;
  }

  // For the header calls, which check the device under its lock.
  std::mutex& mutex() { return mutex_; }
  // The caller must hold mutex().
  bool closedLocked() const { return closed_; }

  bool IsCapture() const { return backend_ == Backend::Capture; }

  // ---- The test's clock ----

  void AddTimeLocked(std::uint64_t fromMicros, std::uint64_t toMicros) {
    // Time that passes while nothing can play is lost, not saved for the next buffer.
    if (paused_ || queue_.empty() || closed_) return;
    const std::uint32_t rate = format_.nSamplesPerSec;
    budgetFrames_ += FramesAt(toMicros, rate) - FramesAt(fromMicros, rate);
    wake_.notify_all();
  }

  // Waits until all callbacks have returned and the device can play no further: closed, paused,
  // out of buffers or out of budget. False means that this did not happen within kClockGuard.
  bool WaitSettled() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kClockGuard, [&] {
      return delivered_ >= posted_ && (closed_ || paused_ || queue_.empty() || budgetFrames_ == 0);
    });
  }

 private:
  // Does nothing for other backends. Apart from Start, which runs before the thread exists,
  // callers hold the lock, so a device's events are logged in the order its state changed. `fill`
  // adds the fields special to one kind.
  template <class Fill>
  void Record(CaptureKind kind, Fill fill) {
    if (backend_ != Backend::Capture) return;
    CaptureEvent event;
    event.kind = kind;
    event.device = handle_.id();
    event.frame = framesPlayed_;
    fill(event);
    audio_internal::RecordCaptureEvent(std::move(event));
  }
  void Record(CaptureKind kind) {
    Record(kind, [](CaptureEvent&) {});
  }

  // Called with the lock held. The callback is not made here but by Run, which can release the
  // lock for it.
  void Post(std::uint32_t message, WAVEHDR* header) {
    pending_.push_back({message, header});
    ++posted_;
    wake_.notify_all();
  }

  // Hands back the first `count` queued buffers, in order.
  void CompleteFront(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const Queued q = queue_.front();
      queue_.pop_front();
      // The flags change before the message is posted, so the callback can write the same header
      // again or unprepare it.
      q.header->dwFlags = (q.header->dwFlags.load() & ~WHDR_INQUEUE) | WHDR_DONE;
      Record(CaptureKind::Done, [&](CaptureEvent& e) { e.buffer = q.number; });
      Post(WOM_DONE, q.header);
    }
    // The buffers in front are gone, so play goes on at the start of the new front buffer.
    playIndex_ = 0;
    offsetFrames_ = 0;
  }

  bool ManualPace() const {
    if (backend_ != Backend::Capture) return false;
    return TheManualClock().active.load();
  }

  // The end of the buffer at playIndex_: loop back, move on inside a loop, or hand back.
  void FinishBuffer() {
    const Queued q = queue_[playIndex_];
    const std::uint32_t flags = q.header->dwFlags.load();
    // With buffers A (begin, dwLoops 3) and B (end), A B plays three times: passesDone_ reaches 1
    // and 2 with a jump back, and at 3 both buffers are handed back together. The loopStart_ test
    // keeps the count from starting over each time A ends. A dwLoops of 0 plays once.
    if ((flags & WHDR_BEGINLOOP) != 0 && !loopStart_) {
      loopStart_ = playIndex_;
      loopPasses_ = std::max<std::uint32_t>(1, q.header->dwLoops);
      passesDone_ = 0;
    }
    offsetFrames_ = 0;
    if (loopStart_ && (flags & WHDR_ENDLOOP) != 0) {
      ++passesDone_;
      if (passesDone_ < loopPasses_) {
        Record(CaptureKind::Loop, [&](CaptureEvent& e) {
          e.buffer = q.number;
          e.count = passesDone_;
        });
        playIndex_ = *loopStart_;
        return;
      }
      loopStart_.reset();
      CompleteFront(playIndex_ + 1);
    } else if (loopStart_) {
      // Inside a loop a finished buffer stays queued, since a later pass needs it again.
      ++playIndex_;
    } else {
      CompleteFront(playIndex_ + 1);
    }
  }

  void Run() {
    std::unique_lock lock(mutex_);
    std::vector<std::uint8_t> chunk;
    for (;;) {
      // Messages come before everything else and are delivered without the lock, so a callback may
      // call the device. A buffer it writes is queued before the idle check below and can still
      // use the budget left over from the one that ended.
      if (!pending_.empty()) {
        const Pending p = pending_.front();
        pending_.pop_front();
        inCallback_ = true;
        lock.unlock();
        if (callback_ != nullptr) callback_(handle_, p.message, instance_, p.header);
        lock.lock();
        inCallback_ = false;
        // Counted only after the callback has returned; Reset, Close and WaitSettled rely on that.
        ++delivered_;
        changed_.notify_all();
        continue;
      }
      if (stop_) break;
      if (discard_) {
        discard_ = false;
        if (output_) {
          lock.unlock();
          output_->Discard();
          lock.lock();
        }
        continue;
      }
      const bool manual = ManualPace();
      const bool idle = paused_ || playIndex_ >= queue_.size();
      const Queued q = idle ? Queued{} : queue_[playIndex_];
      const std::uint32_t frameBytes = format_.nBlockAlign;
      // A partial block at the end is ignored: 10 bytes in 4-byte blocks are 2 frames. A buffer
      // without data has 0 frames.
      const std::uint32_t totalFrames =
          idle || q.header->lpData == nullptr ? 0 : q.header->dwBufferLength / frameBytes;
      // A buffer with no frames left passes even without budget, so that an empty one still
      // finishes.
      if (idle || (manual && budgetFrames_ == 0 && offsetFrames_ < totalFrames)) {
        // Idle time is not stored up for later.
        if (idle) budgetFrames_ = 0;
        changed_.notify_all();
        // Needs no condition of its own: the loop starts over and looks at the whole state again.
        wake_.wait(lock);
        continue;
      }
      std::uint64_t frames = std::min<std::uint64_t>(totalFrames - offsetFrames_, chunkFrames_);
      if (manual) frames = std::min(frames, budgetFrames_);
      if (frames > 0) {
        const std::uint64_t generation = generation_;
        if (output_) {
          // A copy: a reset may hand the header back while the host device takes it.
          const std::uint8_t* start =
              q.header->lpData + static_cast<std::size_t>(offsetFrames_) * frameBytes;
          chunk.assign(start, start + frames * frameBytes);
          lock.unlock();
          const bool written = output_->Write(chunk.data(), static_cast<std::uint32_t>(frames));
          lock.lock();
          if (!written) {
            // The host device failed: keep the pace with the clock from here on.
            output_.reset();
            pacedByClock_ = true;
          }
        }
        // Without a host device to set the pace, each chunk takes its playing time: 220 frames at
        // 22050 Hz wait 9977 microseconds. A pause, reset or stop cuts the wait short.
        if (!manual && pacedByClock_ && !instant_) {
          const auto duration =
              std::chrono::microseconds(frames * 1000000 / format_.nSamplesPerSec);
          wake_.wait_until(lock, SteadyClock::now() + duration,
                           [&] { return stop_ || paused_ || generation_ != generation; });
        }
        // After a reset `q` has been handed back and the positions are already cleared, so neither
        // may be touched. Start over instead.
        if (generation_ != generation || stop_) continue;
        framesPlayed_ += frames;
        offsetFrames_ += static_cast<std::uint32_t>(frames);
        if (manual) budgetFrames_ -= frames;
      }
      if (offsetFrames_ >= totalFrames) FinishBuffer();
    }
  }

  const HWAVEOUT handle_;
  const WAVEFORMATEX format_;
  const WaveOutProc callback_;
  const std::uintptr_t instance_;
  const Backend backend_;

  std::mutex mutex_;
  std::condition_variable wake_;     // the audio thread waits on it
  std::condition_variable changed_;  // callers wait on it for the audio thread
  // Null for capture devices, and after the host device has failed.
  std::unique_ptr<audio_internal::PcmOutput> output_;
  bool pacedByClock_;
  const bool instant_;
  const std::uint32_t chunkFrames_;

  std::deque<Queued> queue_;
  // 0 except inside a loop, because finished buffers leave the front of the queue.
  std::size_t playIndex_ = 0;
  std::uint32_t offsetFrames_ = 0;  // into the buffer at playIndex_
  std::optional<std::size_t> loopStart_;
  std::uint32_t loopPasses_ = 0;
  std::uint32_t passesDone_ = 0;
  std::uint32_t writes_ = 0;
  // Counted since the device was opened; a reset does not set it back. It is the frame number in
  // the log.
  std::uint64_t framesPlayed_ = 0;
  // Frames the test's clock has granted and that are not yet played.
  std::uint64_t budgetFrames_ = 0;
  std::uint64_t generation_ = 0;  // moves at each reset
  bool paused_ = false;
  bool discard_ = false;
  bool closed_ = false;
  bool stop_ = false;
  std::deque<Pending> pending_;
  // Posted and delivered messages, both only counted up; when they are equal no callback is
  // outstanding.
  std::uint64_t posted_ = 0;
  std::uint64_t delivered_ = 0;
  bool inCallback_ = false;
  std::thread thread_;
  std::thread::id audioThread_;  // set before the device is in the table
};

// Ids count up from 1. Shared ownership keeps a device alive for a call that found it just before
// another thread closed it.
struct Table {
  std::mutex mutex;
  std::uint32_t lastId = 0;
  std::map<std::uint32_t, std::shared_ptr<Device>> devices;
};

// Never destroyed: a device left open keeps its thread until the process ends.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

// The table's lock is released on return, so a call that then waits on its device, such as a
// reset, does not hold up the others.
std::shared_ptr<Device> Find(HWAVEOUT handle) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto it = table.devices.find(handle.id());
  return it != table.devices.end() ? it->second : nullptr;
}

// The derived fields must agree with the rest: 22050 Hz, mono, 16 bits needs a block of 2 bytes
// and 44100 bytes a second.
bool IsPlayableFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= 1000 &&
         f.nSamplesPerSec <= 192000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
         f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

MMRESULT CheckHeader(const WAVEHDR* header, std::uint32_t size) {
  return header == nullptr || size != sizeof(WAVEHDR) ? MMSYSERR_INVALPARAM : MMSYSERR_NOERROR;
}

}  // namespace

// The one device has id 0; waveOutOpen takes that or WAVE_MAPPER.
std::uint32_t waveOutGetNumDevs() {
  return 1;
}

MMRESULT waveOutOpen(HWAVEOUT* handle, std::uint32_t deviceId, const WAVEFORMATEX* format,
                     WaveOutProc callback, std::uintptr_t instance, std::uint32_t flags) {
  const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
  const std::uint32_t callbackKind = flags & CALLBACK_TYPEMASK;
  if ((flags & ~(WAVE_FORMAT_QUERY | CALLBACK_TYPEMASK)) != 0 ||
      (callbackKind != CALLBACK_NULL && callbackKind != CALLBACK_FUNCTION)) {
    return MMSYSERR_INVALFLAG;
  }
  if (deviceId != 0 && deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  // A query hands nothing back, so it may leave out the handle and the callback.
  if (format == nullptr || (!query && handle == nullptr) ||
      (!query && callbackKind == CALLBACK_FUNCTION && callback == nullptr)) {
    return MMSYSERR_INVALPARAM;
  }
  if (!IsPlayableFormat(*format)) return WAVERR_BADFORMAT;

  const Backend backend = audio_internal::SelectedBackend();
  std::unique_ptr<audio_internal::PcmOutput> output;
  bool pacedByClock = true;
  if (backend != Backend::Capture) {
    // A query really opens the host device to test the format; that output is released when `open`
    // goes out of scope.
    auto open = audio_internal::OpenAlsaOutput(*format, backend == Backend::Null);
    if (open.result != MMSYSERR_NOERROR) return open.result;
    if (query) return MMSYSERR_NOERROR;
    output = std::move(open.output);
    // An output that takes data without waiting would swallow a sound at once, so the clock must
    // set the pace for it.
    pacedByClock = !open.pacesItself;
  } else if (query) {
    return MMSYSERR_NOERROR;
  }

  Table& table = TheTable();
  HWAVEOUT id;
  {
    std::lock_guard lock(table.mutex);
    id = HWAVEOUT(++table.lastId);
  }
  auto device =
      std::make_shared<Device>(id, *format, callbackKind == CALLBACK_FUNCTION ? callback : nullptr,
                               instance, backend, std::move(output), pacedByClock,
                               backend == Backend::Capture && audio_internal::CapturePaceInstant());
  if (!device->Start()) return MMSYSERR_NOMEM;
  {
    std::lock_guard lock(table.mutex);
    table.devices.emplace(id.id(), device);
  }
  *handle = id;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle) {
  auto device = Find(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  const MMRESULT result = device->Close();
  // A device that refused to close stays in the table, so the caller can reset it and try again.
  if (result == MMSYSERR_NOERROR) {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    table.devices.erase(handle.id());
  }
  return result;
}

namespace {

// Prepares or unprepares a header: only its WHDR_PREPARED bit changes, and never while
// the device still holds it.
MMRESULT SetPrepared(HWAVEOUT handle, WAVEHDR* header, std::uint32_t size, bool prepared) {
  auto device = Find(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  if (MMRESULT r = CheckHeader(header, size); r != MMSYSERR_NOERROR) return r;
  // The same lock guards the queue bits in Write and CompleteFront, so a header cannot become
  // queued between the test and the change.
  std::lock_guard lock(device->mutex());
  if (device->closedLocked()) return MMSYSERR_INVALHANDLE;
  const std::uint32_t flags = header->dwFlags.load();
  if ((flags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags = prepared ? flags | WHDR_PREPARED : flags & ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, std::uint32_t size) {
  return SetPrepared(handle, header, size, true);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, std::uint32_t size) {
  return SetPrepared(handle, header, size, false);
}

MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, std::uint32_t size) {
  auto device = Find(handle);
  if (!device) return MMSYSERR_INVALHANDLE;
  // Checked here because Device::Write reads the header without testing it for null.
  if (MMRESULT r = CheckHeader(header, size); r != MMSYSERR_NOERROR) return r;
  return device->Write(header);
}

MMRESULT waveOutPause(HWAVEOUT handle) {
  auto device = Find(handle);
  return device ? device->Pause() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutRestart(HWAVEOUT handle) {
  auto device = Find(handle);
  return device ? device->Restart() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutReset(HWAVEOUT handle) {
  auto device = Find(handle);
  return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

// ---- The test's clock ----

ScopedCaptureClock::ScopedCaptureClock() {
  ManualClock& clock = TheManualClock();
  std::lock_guard lock(clock.mutex);
  clock.active = true;
  // Each clock starts at 0; only differences between two times are used.
  clock.nowMicros = 0;
}

ScopedCaptureClock::~ScopedCaptureClock() {
  ManualClock& clock = TheManualClock();
  std::lock_guard lock(clock.mutex);
  clock.active = false;
}

// Moves the test's time forward and returns when the capture devices have played it. For 100 ms at
// 22050 Hz a device gets 2205 frames, which Run plays as ten chunks of 220 and one of 5.
bool ScopedCaptureClock::Advance(std::chrono::microseconds duration) {
  ManualClock& clock = TheManualClock();
  std::vector<std::shared_ptr<Device>> devices;
  {
    // The table's lock is held only while the list is copied; the shared pointers keep the devices
    // alive for the steps below.
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    for (const auto& [id, device] : table.devices) {
      if (device->IsCapture()) devices.push_back(device);
    }
  }
  {
    // The clock's lock comes before each device's, and both are released before the waiting
    // starts, because the audio threads need their device's lock to play.
    std::lock_guard clockLock(clock.mutex);
    const std::uint64_t from = clock.nowMicros;
    clock.nowMicros += static_cast<std::uint64_t>(duration.count());
    for (const auto& device : devices) {
      std::lock_guard lock(device->mutex());
      device->AddTimeLocked(from, clock.nowMicros);
    }
  }
  // WaitSettled stands to the left of &&, so each device is waited for even after an earlier one
  // has timed out.
  bool settled = true;
  for (const auto& device : devices)
    settled = device->WaitSettled() && settled;
  return settled;
}

}  // namespace qv::platform
