/*
 * Drives the wave output through its public calls and checks the order, timing and flags of what
 * comes back. Most tests run on the capture device under a scoped clock, so a test advances time
 * itself and can compare exact frame numbers. Registry settings must be written before a device is
 * opened, because the open picks the backend. From there a buffer is queued, time is advanced, and
 * the result is read from the header flags, from the messages the callback recorded and from the
 * process-wide capture log. The host-device and instant-pace tests do not advance the clock and
 * wait on the recorder instead.
 */
#include "common/platform/audio/wave_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/audio/audio_capture.h"
#include "common/platform/clock.h"
#include "common/platform/registry/registry.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// 8000 frames a second of 2 bytes: 1 ms is 8 frames, a buffer of 800 bytes is 50 ms.
constexpr WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
// The header calls refuse a size other than this one with MMSYSERR_INVALPARAM.
constexpr std::uint32_t kHdr = sizeof(WAVEHDR);

// What the callback saw, in order, and on which thread.
struct Recorder {
  // The flags are a snapshot taken inside the callback, so a test can tell what the header looked
  // like on delivery even if it changes later. They are 0 for messages without a header.
  struct Call {
    std::uint32_t message;
    WAVEHDR* header;
    std::uint32_t flags;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
  std::vector<std::thread::id> threads;

  // Runs on the audio thread, so the lock guards both vectors against the test thread. The
  // instance value is the Recorder's address, which means the recorder has to outlive the open
  // device.
  static void Callback(HWAVEOUT, std::uint32_t message, std::uintptr_t instance, WAVEHDR* header) {
    auto* self = reinterpret_cast<Recorder*>(instance);
    std::lock_guard lock(self->mutex);
    self->calls.push_back({message, header, header != nullptr ? header->dwFlags.load() : 0});
    self->threads.push_back(std::this_thread::get_id());
    self->changed.notify_all();
  }

  // Returns a copy made under the lock, so a test can index it while the audio thread keeps adding
  // calls.
  std::vector<Call> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  // Waits, with a generous guard, until `count` calls have come.
  bool WaitFor(std::size_t count) {
    // The count includes WOM_OPEN: waiting for two finished buffers means waiting for 3. Gives
    // false if the calls have not come within ten seconds.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return calls.size() >= count; });
  }
};

// The pattern wraps at 256: seed 1 gives 1, 8, 15 and so on up to 253, then 4. Different seeds
// give different contents, so the digests in the log can tell buffers of equal size apart.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// A buffer the test owns, with its header.
struct Buffer {
  // The header points into the vector's storage, so the data must not be resized, nor the Buffer
  // destroyed, while the device holds the header. The atomic flags make the struct impossible to
  // copy or move, which keeps the header's address fixed.
  explicit Buffer(std::size_t size, std::uint8_t seed = 1) : data(Bytes(size, seed)) {
    header.lpData = data.data();
    header.dwBufferLength = static_cast<std::uint32_t>(data.size());
  }
  std::vector<std::uint8_t> data;
  WAVEHDR header;
};

// Zero-padded to 16 hex digits, which with the terminator fit the 20 characters.
std::string Fnv(const std::vector<std::uint8_t>& data) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(CaptureDigest(data)));
  return text;
}

class WaveOutTest : public testing::DeviceTest {
 protected:
  // The log is shared by the whole process, so events left by an earlier test are cleared before
  // this one starts.
  void SetUp() override {
    DeviceTest::SetUp();
    SetDeviceSetting(kAudioDeviceValue, u"capture");
    ClearCaptureLog();
    clock_.emplace();
  }
  void TearDown() override {
    clock_.reset();
    DeviceTest::TearDown();
  }

  // A failed assertion here returns from this helper alone; the calling test carries on.
  static void SetDeviceSetting(std::u16string_view name, std::u16string_view text) {
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kDeviceClockKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, name, text), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Uses a non-fatal check because the function returns a value. After a failed open the handle
  // keeps its default id 0, which later calls refuse.
  HWAVEOUT Open(Recorder& recorder) {
    HWAVEOUT device;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &kFormat, &Recorder::Callback,
                          reinterpret_cast<std::uintptr_t>(&recorder), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return device;
  }

  // The flags are assigned before preparing, because the assignment overwrites the whole word and
  // would wipe WHDR_PREPARED. It also drops a WHDR_DONE from earlier use. Loop flags and count
  // have to be in place before the write, when the header passes to the device.
  static void Queue(HWAVEOUT device, Buffer& buffer, std::uint32_t flags = 0,
                    std::uint32_t loops = 0) {
    buffer.header.dwFlags = flags;
    buffer.header.dwLoops = loops;
    ASSERT_EQ(waveOutPrepareHeader(device, &buffer.header, kHdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &buffer.header, kHdr), MMSYSERR_NOERROR);
  }

  // Tests read flags and recorded calls straight after this with no further wait, so they rely on
  // the callbacks that fell due having run by the time it returns. It must not be called after
  // ReleaseClock, when the optional is empty.
  bool Advance(std::chrono::microseconds duration) { return clock_->Advance(duration); }
  // Lets a test run without the scoped clock; the reset in TearDown then finds an empty optional
  // and does nothing.
  void ReleaseClock() { clock_.reset(); }

  // The capture log as lines, without the open line and with "D" for the device.
  static Lines Log() {
    // Device ids differ from one open to the next, so the text before the first space is replaced:
    // an id of 3 turns "3 close frame=800" into "D close frame=800".
    Lines lines;
    for (const CaptureEvent& e : CaptureLog()) {
      if (e.kind == CaptureKind::Open) continue;
      std::string line = FormatCaptureEvent(e);
      line.replace(0, line.find(' '), "D");
      lines.push_back(line);
    }
    return lines;
  }

  // The flags expected are those the header had before the write added WHDR_INQUEUE: 0x2 for a
  // plain prepared buffer, 0xe for one that also begins and ends a loop. The size is the full byte
  // count, including a trailing partial frame, and the frame is the stream position at the time of
  // writing.
  static std::string Write(std::uint32_t number, const Buffer& b, std::uint32_t flags,
                           std::uint32_t loops, std::uint64_t frame) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "D write buffer=%u bytes=%zu flags=0x%x loops=%u fnv=%s frame=%llu", number,
                  b.data.size(), flags, loops, Fnv(b.data).c_str(),
                  static_cast<unsigned long long>(frame));
    return text;
  }

 private:
  std::optional<ScopedCaptureClock> clock_;
};

// Both buffers hold 400 whole frames, as 801 bytes are 400 frames and one spare byte. They
// therefore end at frames 400 and 800, that is after 50 and 100 ms.
TEST_F(WaveOutTest, BuffersComeBackInOrderOnTheAudioThreadAtThePaceOfTheirLength) {
  Recorder recorder;
  HWAVEOUT device = Open(recorder);
  Buffer first(800, 1);
  Buffer second(801, 2);  // a trailing byte that is no whole frame is skipped
  Queue(device, first);
  Queue(device, second);
  EXPECT_EQ(second.header.dwFlags.load(), WHDR_PREPARED | WHDR_INQUEUE);

  // 49 ms is 392 frames, 8 short of the first buffer's end; the next millisecond completes it.
  ASSERT_TRUE(Advance(49ms));
  EXPECT_EQ(first.header.dwFlags.load(), WHDR_PREPARED | WHDR_INQUEUE);
  ASSERT_TRUE(Advance(1ms));
  EXPECT_EQ(first.header.dwFlags.load(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(second.header.dwFlags.load(), WHDR_PREPARED | WHDR_INQUEUE);
  ASSERT_TRUE(Advance(50ms));
  EXPECT_EQ(second.header.dwFlags.load(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveOutUnprepareHeader(device, &first.header, kHdr), MMSYSERR_NOERROR);
  EXPECT_EQ(first.header.dwFlags.load(), WHDR_DONE);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);

  // No wait is needed, since WOM_CLOSE has been delivered when waveOutClose returns.
  const auto calls = recorder.Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].message, WOM_OPEN);
  EXPECT_EQ(calls[1].message, WOM_DONE);
  EXPECT_EQ(calls[1].header, &first.header);
  EXPECT_EQ(calls[1].flags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(calls[2].header, &second.header);
  EXPECT_EQ(calls[3].message, WOM_CLOSE);
  EXPECT_EQ(calls[3].header, nullptr);
  // The vector is read without the lock because the close has ended the audio thread that wrote
  // it.
  for (const auto& thread : recorder.threads) {
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(thread, recorder.threads.front());
  }

  EXPECT_EQ(Log(),
            (Lines{Write(1, first, WHDR_PREPARED, 0, 0), Write(2, second, WHDR_PREPARED, 0, 0),
                   "D done buffer=1 frame=400", "D done buffer=2 frame=800", "D close frame=800"}));
  const auto events = CaptureLog();
  // Open, two writes, two completions and close.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, CaptureKind::Open);
  EXPECT_EQ(events[0].rate, 8000u);
  EXPECT_EQ(events[0].device, device.id());
  EXPECT_EQ(events[1].data, first.data);
}

// The log holds the lines expected after the write line, which the test builds itself.
struct LoopCase {
  const char* name;
  std::uint32_t loops;
  Lines log;
};

// A loop line appears between passes, so n passes give n - 1 loop lines and then one done line.
// With 400 frames a pass, three passes log loops at 400 and 800 and finish at 1200.
TEST_F(WaveOutTest, ALoopingBufferPlaysItsLoopCount) {
  const LoopCase cases[] = {
      {"three",
       3,
       {"D loop buffer=1 pass=1 frame=400", "D loop buffer=1 pass=2 frame=800",
        "D done buffer=1 frame=1200"}},
      {"five",
       5,
       {"D loop buffer=1 pass=1 frame=400", "D loop buffer=1 pass=2 frame=800",
        "D loop buffer=1 pass=3 frame=1200", "D loop buffer=1 pass=4 frame=1600",
        "D done buffer=1 frame=2000"}},
      {"one", 1, {"D done buffer=1 frame=400"}},
      {"zero counts as one", 0, {"D done buffer=1 frame=400"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens a new device, whose buffer numbers start at 1 again, so the old lines have
    // to go first.
    ClearCaptureLog();
    Recorder recorder;
    HWAVEOUT device = Open(recorder);
    Buffer buffer(800);
    Queue(device, buffer, WHDR_BEGINLOOP | WHDR_ENDLOOP, c.loops);
    // Enough for the longest case: five passes take 250 ms. The log is compared before the close,
    // so no close line is expected.
    ASSERT_TRUE(Advance(1s));
    Lines want{Write(1, buffer, WHDR_PREPARED | WHDR_BEGINLOOP | WHDR_ENDLOOP, c.loops, 0)};
    want.insert(want.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(recorder.Calls().size(), 2u);  // open and one done
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  }
}

// One pass is 400 + 200 = 600 frames, so two passes end at 1200 and the buffer after the loop at
// 1400. The first buffer is held back through both passes even though its own data ends earlier.
TEST_F(WaveOutTest, ALoopOverSeveralBuffersReturnsThemAfterTheLastPass) {
  Recorder recorder;
  HWAVEOUT device = Open(recorder);
  Buffer a(800, 1), b(400, 2), after(400, 3);
  Queue(device, a, WHDR_BEGINLOOP, 2);
  Queue(device, b, WHDR_ENDLOOP);
  Queue(device, after);
  // 149 ms is 1192 frames, 8 short of the end of the second pass.
  ASSERT_TRUE(Advance(149ms));
  EXPECT_EQ(a.header.dwFlags.load() & WHDR_DONE, 0u);  // 1200 frames into the second pass
  ASSERT_TRUE(Advance(1s));
  const Lines log = Log();
  // Skips the three write lines. The loop line names buffer 2, the one that carries WHDR_ENDLOOP,
  // since the pass ends there.
  EXPECT_EQ(Lines(log.begin() + 3, log.end()),
            (Lines{"D loop buffer=2 pass=1 frame=600", "D done buffer=1 frame=1200",
                   "D done buffer=2 frame=1200", "D done buffer=3 frame=1400"}));
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// 25 ms play 200 of the 400 frames. The paused second adds nothing to the position, so exactly 25
// ms more are needed after the restart.
TEST_F(WaveOutTest, PauseHoldsTheStreamWhereItIsAndRestartGoesOn) {
  Recorder recorder;
  HWAVEOUT device = Open(recorder);
  Buffer buffer(800);
  Queue(device, buffer);
  ASSERT_TRUE(Advance(25ms));
  EXPECT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutPause(device), MMSYSERR_NOERROR);  // no second event
  ASSERT_TRUE(Advance(1s));
  EXPECT_EQ(buffer.header.dwFlags.load(), WHDR_PREPARED | WHDR_INQUEUE);
  EXPECT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  ASSERT_TRUE(Advance(24ms));
  EXPECT_EQ(buffer.header.dwFlags.load() & WHDR_DONE, 0u);
  ASSERT_TRUE(Advance(1ms));
  EXPECT_EQ(buffer.header.dwFlags.load(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(Log(),
            (Lines{Write(1, buffer, WHDR_PREPARED, 0, 0), "D pause frame=200",
                   "D restart frame=200", "D done buffer=1 frame=400", "D close frame=400"}));
}

// The second spent paused must not count towards the buffer, which still needs its full 50 ms
// after the restart.
TEST_F(WaveOutTest, APausedDeviceTakesBuffersWithoutPlayingThem) {
  Recorder recorder;
  HWAVEOUT device = Open(recorder);
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  Buffer buffer(800);
  Queue(device, buffer);
  ASSERT_TRUE(Advance(1s));
  EXPECT_EQ(buffer.header.dwFlags.load(), WHDR_PREPARED | WHDR_INQUEUE);
  ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  ASSERT_TRUE(Advance(50ms));
  EXPECT_EQ(buffer.header.dwFlags.load(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// Combines a running loop, a pause and two waiting buffers, so that one reset has to undo all
// three. At 75 ms the stream stands at frame 600: one pass of 400 and half of the second.
TEST_F(WaveOutTest, ResetReturnsEveryQueuedBufferBeforeItReturns) {
  Recorder recorder;
  HWAVEOUT device = Open(recorder);
  Buffer a(800, 1), b(800, 2), c(800, 3);
  Queue(device, a, WHDR_BEGINLOOP | WHDR_ENDLOOP, 4);
  Queue(device, b);
  Queue(device, c);
  ASSERT_TRUE(Advance(75ms));  // into the second pass of the loop
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  // The callbacks have all run when reset returns.
  const auto calls = recorder.Calls();
  // WOM_OPEN and three completions; the looping buffer comes back once although its passes were
  // cut short.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].header, &a.header);
  EXPECT_EQ(calls[2].header, &b.header);
  EXPECT_EQ(calls[3].header, &c.header);
  for (Buffer* buffer : {&a, &b, &c}) {
    // Multiplying by the comparison keeps the loop flags in the expected value for the first
    // buffer alone. A reset leaves those flags in the header.
    EXPECT_EQ(buffer->header.dwFlags.load(), WHDR_PREPARED | WHDR_DONE |
                                                 WHDR_BEGINLOOP * (buffer == &a) |
                                                 WHDR_ENDLOOP * (buffer == &a));
  }
  // Not paused after a reset, and the loop is gone: a new buffer plays once.
  Buffer d(800, 4);
  Queue(device, d);
  ASSERT_TRUE(Advance(50ms));
  EXPECT_EQ(d.header.dwFlags.load(), WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  // The first three write lines are dropped. Neither the frame position nor the buffer numbering
  // restarts at a reset: the new buffer is number 4, written at frame 600 and done at 1000.
  const Lines log = Log();
  EXPECT_EQ(
      Lines(log.begin() + 3, log.end()),
      (Lines{
          "D loop buffer=1 pass=1 frame=400", "D pause frame=600", "D reset returned=3 frame=600",
          "D done buffer=1 frame=600", "D done buffer=2 frame=600", "D done buffer=3 frame=600",
          Write(4, d, WHDR_PREPARED, 0, 600), "D done buffer=4 frame=1000", "D close frame=1000"}));
}

TEST_F(WaveOutTest, CloseWaitsForAnEmptyQueueAndThenTheHandleIsGone) {
  Recorder recorder;
  HWAVEOUT device = Open(recorder);
  Buffer buffer(800);
  Queue(device, buffer);
  // A refused close leaves the device open and the buffer queued, so the reset and the second
  // close below still work on the same handle.
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(device, &buffer.header, kHdr), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(recorder.Calls().back().message, WOM_CLOSE);

  // The header is still valid and prepared here, so the refusals come from the handle alone. A
  // default handle, id 0, is refused in the same way.
  EXPECT_EQ(waveOutPrepareHeader(device, &buffer.header, kHdr), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutUnprepareHeader(device, &buffer.header, kHdr), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutWrite(device, &buffer.header, kHdr), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutPause(device), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutRestart(device), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutReset(device), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(HWAVEOUT{}), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, HeaderCallsRefuseWhatTheDeviceCannotTake) {
  Recorder recorder;
  HWAVEOUT device = Open(recorder);
  Buffer buffer(800);
  EXPECT_EQ(waveOutWrite(device, &buffer.header, kHdr), WAVERR_UNPREPARED);
  // Unpreparing a header that was never prepared succeeds and changes nothing.
  EXPECT_EQ(waveOutUnprepareHeader(device, &buffer.header, kHdr), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutPrepareHeader(device, &buffer.header, kHdr - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutPrepareHeader(device, nullptr, kHdr), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveOutWrite(device, nullptr, kHdr), MMSYSERR_INVALPARAM);
  // None of the calls so far, refused or not, touched the flags.
  EXPECT_EQ(buffer.header.dwFlags.load(), 0u);
  Queue(device, buffer);
  EXPECT_EQ(waveOutWrite(device, &buffer.header, kHdr), WAVERR_STILLPLAYING);
  // Preparing an already prepared header normally succeeds, but being queued takes precedence and
  // makes it fail.
  EXPECT_EQ(waveOutPrepareHeader(device, &buffer.header, kHdr), WAVERR_STILLPLAYING);
  ASSERT_TRUE(Advance(50ms));
  // Written once: the refused writes queued nothing.
  EXPECT_EQ(Log(), (Lines{Write(1, buffer, WHDR_PREPARED, 0, 0), "D done buffer=1 frame=400"}));
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// A player that refills the device from its callback, as the reminder sound streams.
struct Streamer {
  // The callback uses this field and not its own argument. It ignores WOM_OPEN, so it first reads
  // the field after a buffer has been queued, when waveOutOpen has already filled it in.
  HWAVEOUT device;
  // Five pieces of 800 bytes, 400 frames each.
  std::vector<std::uint8_t> sound = Bytes(4000, 9);
  // Position and slot have no lock. The test thread queues the first three pieces before it
  // advances the clock, and from then on the callback alone uses them.
  std::size_t position = 0;
  // Three headers used in rotation. Buffers return in the order written, so the next slot is the
  // one that has just come back.
  WAVEHDR headers[3];
  // Starts at the last slot so that the first step wraps round to 0.
  int slot = 2;
  std::vector<MMRESULT> closeFromCallback;

  // False at the end of the sound or when the device refuses the header. The position moves on
  // after an accepted write, so a refused piece is not skipped.
  bool QueueNext() {
    const std::size_t length = std::min<std::size_t>(800, sound.size() - position);
    if (length == 0) return false;
    slot = (slot + 1) % 3;
    WAVEHDR& h = headers[slot];
    h.lpData = sound.data() + position;
    h.dwBufferLength = static_cast<std::uint32_t>(length);
    h.dwFlags = 0;
    if (waveOutPrepareHeader(device, &h, kHdr) != MMSYSERR_NOERROR) return false;
    if (waveOutWrite(device, &h, kHdr) != MMSYSERR_NOERROR) return false;
    position += length;
    return true;
  }

  static void Callback(HWAVEOUT, std::uint32_t message, std::uintptr_t instance, WAVEHDR* header) {
    if (message != WOM_DONE) return;
    auto* self = reinterpret_cast<Streamer*>(instance);
    // Tries to close from the audio thread at each completion and keeps the answer for the test to
    // check.
    self->closeFromCallback.push_back(waveOutClose(self->device));
    // The header is the program's again once WOM_DONE arrives, so its flags may be overwritten.
    // With WHDR_PREPARED gone, the unprepare below has nothing to change and must still succeed.
    header->dwFlags = 0;
    if (waveOutUnprepareHeader(self->device, header, kHdr) != MMSYSERR_NOERROR) return;
    header->lpData = nullptr;
    if (self->position < self->sound.size()) self->QueueNext();
  }
};

TEST_F(WaveOutTest, ACallbackRefillsTheDeviceWithoutAGap) {
  Streamer streamer;
  ASSERT_EQ(waveOutOpen(&streamer.device, 0, &kFormat, &Streamer::Callback,
                        reinterpret_cast<std::uintptr_t>(&streamer), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  // Three pieces are queued here and the callback adds the other two.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(streamer.QueueNext());
  // The whole sound takes 250 ms, so the refills happen within this one advance. A gap would show
  // as a completion later than an exact multiple of 400 frames.
  ASSERT_TRUE(Advance(1s));
  EXPECT_EQ(streamer.position, streamer.sound.size());
  Lines done;
  std::vector<std::uint8_t> played;
  for (const CaptureEvent& e : CaptureLog()) {
    // Cuts the device id and the space after it: two characters for ids up to 9, three for ids
    // from 10 to 99.
    if (e.kind == CaptureKind::Done)
      done.push_back(FormatCaptureEvent(e).substr(e.device > 9 ? 3 : 2));
    if (e.kind == CaptureKind::Write) played.insert(played.end(), e.data.begin(), e.data.end());
  }
  EXPECT_EQ(done,
            (Lines{"done buffer=1 frame=400", "done buffer=2 frame=800", "done buffer=3 frame=1200",
                   "done buffer=4 frame=1600", "done buffer=5 frame=2000"}));
  EXPECT_EQ(played, streamer.sound);
  // The answer is MMSYSERR_ERROR even while other buffers are queued, so the thread is checked
  // ahead of the WAVERR_STILLPLAYING case.
  EXPECT_EQ(streamer.closeFromCallback, std::vector<MMRESULT>(5, MMSYSERR_ERROR));
  EXPECT_EQ(waveOutClose(streamer.device), MMSYSERR_NOERROR);
}

struct FormatCase {
  const char* name;
  WAVEFORMATEX format;
};

// The same checks run on each backend, because the format and argument rules do not depend on the
// device chosen.
TEST_F(WaveOutTest, OnlyPcmThatTheDeviceCanPlayIsAccepted) {
  const FormatCase bad[] = {
      {"not PCM", {2, 1, 8000, 16000, 2, 16, 0}},
      {"no channels", {1, 0, 8000, 0, 0, 16, 0}},
      {"three channels", {1, 3, 8000, 48000, 6, 16, 0}},
      {"12 bits", {1, 1, 8000, 16000, 2, 12, 0}},
      {"alignment wrong", {1, 2, 8000, 16000, 2, 16, 0}},
      {"average wrong", {1, 1, 8000, 8000, 2, 16, 0}},
      {"rate 0", {1, 1, 0, 0, 2, 16, 0}},
  };
  // Consistent 8-bit stereo: the alignment is 2 × 8 / 8 = 2 and the average 22050 × 2 = 44100.
  const WAVEFORMATEX good8{WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
  for (const char16_t* backend : {u"capture", u"null", u"alsa"}) {
    // Narrows the first four characters for the trace, giving "capt", "null" or "alsa".
    SCOPED_TRACE(std::string(backend, backend + 4));
    SetDeviceSetting(kAudioDeviceValue, backend);
    ClearCaptureLog();
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &kFormat, nullptr, 0, WAVE_FORMAT_QUERY),
              MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &good8, nullptr, 0, WAVE_FORMAT_QUERY),
              MMSYSERR_NOERROR);
    for (const auto& c : bad) {
      SCOPED_TRACE(c.name);
      // An arbitrary id that shows whether a failed open writes to the caller's handle; it must
      // not.
      HWAVEOUT device(77);
      EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.format, nullptr, 0, WAVE_FORMAT_QUERY),
                WAVERR_BADFORMAT);
      EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &c.format, nullptr, 0, CALLBACK_NULL),
                WAVERR_BADFORMAT);
      EXPECT_EQ(device, HWAVEOUT(77));
    }
    HWAVEOUT device;
    // There is one device, so id 1 is out of range. The value 0x50000 lies within
    // CALLBACK_TYPEMASK but is neither CALLBACK_NULL nor CALLBACK_FUNCTION.
    EXPECT_EQ(waveOutOpen(&device, 1, &kFormat, nullptr, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&device, 0, &kFormat, nullptr, 0, 0x50000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveOutOpen(&device, 0, &kFormat, nullptr, 0, CALLBACK_FUNCTION),
              MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&device, 0, nullptr, nullptr, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    EXPECT_FALSE(device);
    // A query opens nothing.
    EXPECT_TRUE(CaptureLog().empty());
  }
}

// ALSA's default device, or its silent one on a machine without a sound card, plays at
// the pace of the clock; only the end is waited for.
TEST_F(WaveOutTest, HostDevicesPlayAndReturnTheirBuffers) {
  for (const char16_t* backend : {u"alsa", u"null"}) {
    SCOPED_TRACE(std::string(backend, backend + 4));
    SetDeviceSetting(kAudioDeviceValue, backend);
    Recorder recorder;
    HWAVEOUT device = Open(recorder);
    Buffer first(320), second(320);  // 20 ms each
    Queue(device, first);
    Queue(device, second);
    // WOM_OPEN and the two completions.
    ASSERT_TRUE(recorder.WaitFor(3));
    EXPECT_EQ(recorder.Calls()[1].header, &first.header);
    EXPECT_EQ(recorder.Calls()[2].header, &second.header);
    Buffer third(16000);  // a second: reset returns it long before it has played
    Queue(device, third);
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    // Read without waiting, since reset returns after the buffer has been marked and its callback
    // has run.
    EXPECT_EQ(third.header.dwFlags.load(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_TRUE(CaptureLog().empty());
  }
}

TEST_F(WaveOutTest, CaptureFileHoldsTheSameLinesForOtherProcesses) {
  // The default path is checked before the setting below replaces it.
  const std::string defaultFile = (root() / ".system" / "run" / "audio-capture.log").string();
  EXPECT_EQ(CaptureFilePath().string(), defaultFile);
  const auto chosen = root() / "capture.txt";
  SetDeviceSetting(kAudioCaptureFileValue, chosen.u16string());
  EXPECT_EQ(CaptureFilePath(), chosen);

  Recorder recorder;
  HWAVEOUT device = Open(recorder);
  Buffer buffer(800);
  Queue(device, buffer);
  ASSERT_TRUE(Advance(50ms));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  std::string want;
  for (const CaptureEvent& e : CaptureLog())
    want += FormatCaptureEvent(e) + "\n";
  // Read after the close, so that the close line is expected in the file too.
  std::ifstream in(chosen);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, want);
  // The text is spelled out here because the comparison above builds its expectation with the same
  // formatter and would not notice a change of format.
  EXPECT_EQ(want.substr(0, want.find('\n')),
            std::to_string(device.id()) + " open channels=1 rate=8000 bits=16 frame=0");
}

TEST_F(WaveOutTest, InstantPaceReturnsBuffersWithoutTheClock) {
  ReleaseClock();
  SetDeviceSetting(kAudioCapturePaceValue, u"instant");
  Recorder recorder;
  HWAVEOUT device = Open(recorder);
  Buffer first(800), second(8000000);                 // the second would take over eight minutes
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);  // both queued before either plays
  Queue(device, first);
  Queue(device, second);
  ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  // With the clock released there is nothing to advance, so the test waits for WOM_OPEN and both
  // completions.
  ASSERT_TRUE(recorder.WaitFor(3));
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  const Lines log = Log();
  // Drops the write, pause and restart lines. Positions still count whole buffers at this pace:
  // 400 + 4000000 = 4000400.
  EXPECT_EQ(Lines(log.end() - 3, log.end()),
            (Lines{"D done buffer=1 frame=400", "D done buffer=2 frame=4000400",
                   "D close frame=4000400"}));
}

}  // namespace
}  // namespace qv::platform
