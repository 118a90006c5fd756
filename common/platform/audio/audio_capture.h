// The capture device: a wave-output device that plays nothing and records everything a
// program does with it, so that tests check the exact stream.
//
// Rules kept on purpose (tests pin each one):
//  1. One event per call or happening, in the order they happened: open, write (with a
//     copy of the bytes), loop (a pass of a looping run ended and it starts again), done
//     (a buffer came back), pause, restart, reset (with how many buffers it returned),
//     close, and sound (sndPlaySoundW was asked to play a file).
//  2. Times are the device's play clock: frames played since the device was opened, at
//     the device's rate. They do not move while the device is paused or has nothing to
//     play, so the log of a given program run is the same on every machine.
//  3. Devices number 1, 2, ... in the order they are opened in the process; buffers
//     number 1, 2, ... per device in the order they are written.
//  4. Pace: with a ScopedCaptureClock in the process, capture devices play only when the
//     test advances that clock. Otherwise HKLM "Platform\Device" "AudioCapturePace"
//     decides: "instant" plays every buffer at once, anything else (the default) at the
//     pace its length implies.
//  5. Each event is also appended as one line (FormatCaptureEvent) to the capture file:
//     the host path in HKLM "Platform\Device" "AudioCaptureFile" when set, else
//     <device root>/.system/run/audio-capture.log; so a test can read what another
//     process played. A line is written with one write call, whole.
//
// Threading: every function may be called from any thread. The clock is made and
// destroyed on the test's main thread, before the devices it paces are opened and after
// they are closed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qv::platform {

inline constexpr char16_t kAudioDeviceValue[] = u"AudioDevice";
inline constexpr char16_t kAudioCaptureFileValue[] = u"AudioCaptureFile";
inline constexpr char16_t kAudioCapturePaceValue[] = u"AudioCapturePace";

enum class CaptureKind { Open, Write, Loop, Done, Pause, Restart, Reset, Close, Sound };

struct CaptureEvent {
  CaptureKind kind = CaptureKind::Open;
  std::uint32_t device = 0;  // 0 for Sound
  std::uint32_t buffer = 0;  // Write, Loop, Done
  std::uint64_t frame = 0;   // the play clock (rule 2)
  // Open: the format.
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  // Write: the header's flags as written and its loop count, and the bytes.
  std::uint32_t flags = 0;
  std::uint32_t loops = 0;
  std::vector<std::uint8_t> data;
  // Loop: the pass that ended (1 for the first). Reset: the buffers returned.
  std::uint32_t count = 0;
  // Sound: the device path asked for.
  std::u16string path;

  bool operator==(const CaptureEvent&) const = default;
};

// Everything recorded in this process since the last ClearCaptureLog.
std::vector<CaptureEvent> CaptureLog();
void ClearCaptureLog();

// The 64-bit FNV-1a digest of `bytes`, as the capture file shows written data.
std::uint64_t CaptureDigest(std::span<const std::uint8_t> bytes);

// One line of the capture file, without the line end, e.g.
//   "2 write buffer=1 bytes=4096 flags=0x2 loops=0 fnv=cbf29ce484222325 frame=0"
std::string FormatCaptureEvent(const CaptureEvent& event);

// The capture file of the current device (rule 5).
std::filesystem::path CaptureFilePath();

// A test's clock for the capture devices (rule 4).
class ScopedCaptureClock {
 public:
  ScopedCaptureClock();
  ~ScopedCaptureClock();
  ScopedCaptureClock(const ScopedCaptureClock&) = delete;
  ScopedCaptureClock& operator=(const ScopedCaptureClock&) = delete;

  // Moves the clock on and lets every capture device play that much (each device that
  // is playing plays duration × its rate frames, whole frames counted from the clock's
  // start), then waits until each has played it or run out of buffers and every
  // callback this caused has returned. False when that did not happen within a generous
  // guard (a callback that hangs).
  bool Advance(std::chrono::microseconds duration);
};

}  // namespace qv::platform
