// Wave output: a PCM stream device that plays the buffers a program writes to it and
// hands each one back through a completion callback, with the classic call names so that
// a sound player written against them reads like the handheld's own.
//
// The device is chosen by HKEY_LOCAL_MACHINE\Platform\Device "AudioDevice" (REG_SZ) when
// it is opened: "alsa" (the default, also for a missing or unknown value) plays on ALSA's
// "default" device and falls back to ALSA's "null" device, paced by the clock, on a
// machine without a sound card; "null" is that silent device; "capture" records
// everything (audio_capture.h) and plays nothing.
//
// Rules kept on purpose (tests pin each one):
//  1. Only PCM is played: format tag WAVE_FORMAT_PCM, 1 or 2 channels, 8 or 16 bits, a
//     rate of 1000 to 192000 per second, block alignment = channels × bits / 8 and
//     average bytes = rate × alignment. Anything else is WAVERR_BADFORMAT, also when only
//     asked about (WAVE_FORMAT_QUERY, which opens nothing). A format the ALSA device
//     refuses is WAVERR_BADFORMAT too.
//  2. Buffers play in the order written. A buffer plays its whole frames (a trailing
//     partial frame is skipped). A run of buffers from one flagged WHDR_BEGINLOOP to one
//     flagged WHDR_ENDLOOP (the same buffer may carry both) plays dwLoops times, as the
//     beginning buffer's dwLoops says (0 counts as 1); its buffers come back after the
//     last pass.
//  3. A buffer that has played gets WHDR_DONE, loses WHDR_INQUEUE and is handed to the
//     callback with WOM_DONE, on the device's own audio thread, one at a time, in order.
//     WOM_OPEN is the first message on that thread and WOM_CLOSE the last.
//  4. waveOutWrite needs a prepared header (WAVERR_UNPREPARED) that is not queued
//     (WAVERR_STILLPLAYING); it clears WHDR_DONE and sets WHDR_INQUEUE.
//     waveOutUnprepareHeader refuses a queued header (WAVERR_STILLPLAYING). Preparing a
//     prepared header, or unpreparing an unprepared one, succeeds and changes nothing.
//  5. waveOutPause stops the stream where it is (also before anything was written);
//     waveOutRestart goes on from there. Both succeed when there is nothing to change.
//  6. waveOutReset marks every queued buffer done and hands them all to the callback in
//     order, stops any loop, and leaves the device playing (not paused) and empty. When
//     it is called off the audio thread it returns after those callbacks have run.
//  7. waveOutClose fails with WAVERR_STILLPLAYING while buffers are queued, and with
//     MMSYSERR_ERROR on the audio thread itself (a callback cannot end its own thread).
//     Otherwise it delivers WOM_CLOSE, ends the audio thread and invalidates the handle:
//     every later call with it is MMSYSERR_INVALHANDLE.
//  8. Every call with a handle that is not open is MMSYSERR_INVALHANDLE; a null header or
//     a header size other than sizeof(WAVEHDR) is MMSYSERR_INVALPARAM.
//
// Threading:
//  1. Every call may be made from any thread, the callback included (except close, rule
//     7). The device's state is kept under its own lock; the callback runs with no lock
//     held.
//  2. A header belongs to the device from waveOutWrite until its WOM_DONE: the program
//     leaves its fields alone meanwhile. dwFlags is atomic so that a program may look
//     at WHDR_DONE / WHDR_INQUEUE from another thread at any time.
//  3. A device that a program leaves open is stopped, without further callbacks, when
//     the process ends.
#pragma once

#include <atomic>
#include <cstdint>

namespace qv::platform {

using MMRESULT = std::uint32_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Callback messages.
inline constexpr std::uint32_t WOM_OPEN = 0x3BB;
inline constexpr std::uint32_t WOM_CLOSE = 0x3BC;
inline constexpr std::uint32_t WOM_DONE = 0x3BD;

// Header flags.
inline constexpr std::uint32_t WHDR_DONE = 0x01;
inline constexpr std::uint32_t WHDR_PREPARED = 0x02;
inline constexpr std::uint32_t WHDR_BEGINLOOP = 0x04;
inline constexpr std::uint32_t WHDR_ENDLOOP = 0x08;
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;

// waveOutOpen flags.
inline constexpr std::uint32_t WAVE_FORMAT_QUERY = 0x0001;
inline constexpr std::uint32_t CALLBACK_NULL = 0x00000;
inline constexpr std::uint32_t CALLBACK_FUNCTION = 0x30000;
inline constexpr std::uint32_t CALLBACK_TYPEMASK = 0x70000;

// Device identifiers: the one device there is, and the mapper that picks it.
inline constexpr std::uint32_t WAVE_MAPPER = 0xFFFFFFFF;

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
  std::uint16_t wFormatTag = 0;
  std::uint16_t nChannels = 0;
  std::uint32_t nSamplesPerSec = 0;
  std::uint32_t nAvgBytesPerSec = 0;
  std::uint16_t nBlockAlign = 0;
  std::uint16_t wBitsPerSample = 0;
  std::uint16_t cbSize = 0;
};

// One buffer handed to the device (Threading 2). On the handheld this is 32 bytes of
// 32-bit fields; the set of fields is the same here.
struct WAVEHDR {
  const std::uint8_t* lpData = nullptr;
  std::uint32_t dwBufferLength = 0;
  std::uint32_t dwBytesRecorded = 0;
  std::uintptr_t dwUser = 0;
  std::atomic<std::uint32_t> dwFlags = 0;
  std::uint32_t dwLoops = 0;
  WAVEHDR* lpNext = nullptr;  // the device's own; unused here
  std::uintptr_t reserved = 0;
};

// An open device: a number in the process's table of devices. It holds no resource of
// its own; waveOutClose ends the device it names.
class HWAVEOUT {
 public:
  constexpr HWAVEOUT() = default;
  constexpr explicit HWAVEOUT(std::uint32_t id) : id_(id) {}
  constexpr std::uint32_t id() const { return id_; }
  constexpr explicit operator bool() const { return id_ != 0; }
  constexpr bool operator==(const HWAVEOUT&) const = default;

 private:
  std::uint32_t id_ = 0;
};

// The completion callback: WOM_OPEN, WOM_DONE (with the finished header) and WOM_CLOSE
// (header null), with the instance value given to waveOutOpen.
using WaveOutProc = void (*)(HWAVEOUT device, std::uint32_t message, std::uintptr_t instance,
                             WAVEHDR* header);

// The number of output devices: always 1.
std::uint32_t waveOutGetNumDevs();

// Opens the device (deviceId 0 or WAVE_MAPPER, else MMSYSERR_BADDEVICEID) for `format`.
// `flags`: CALLBACK_FUNCTION with a callback, or CALLBACK_NULL; with WAVE_FORMAT_QUERY
// it only checks the format and opens nothing (`handle` may then be null).
// MMSYSERR_INVALFLAG for other callback kinds, MMSYSERR_INVALPARAM for a null format
// or handle or a missing callback, WAVERR_BADFORMAT (rule 1), MMSYSERR_NODRIVER when no
// device at all can be opened, MMSYSERR_NOMEM when the audio thread cannot start.
MMRESULT waveOutOpen(HWAVEOUT* handle, std::uint32_t deviceId, const WAVEFORMATEX* format,
                     WaveOutProc callback, std::uintptr_t instance, std::uint32_t flags);
MMRESULT waveOutClose(HWAVEOUT handle);

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, std::uint32_t size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, std::uint32_t size);
MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, std::uint32_t size);

MMRESULT waveOutPause(HWAVEOUT handle);
MMRESULT waveOutRestart(HWAVEOUT handle);
MMRESULT waveOutReset(HWAVEOUT handle);

// ---- The simple file player ----

inline constexpr std::uint32_t SND_SYNC = 0x0000;
inline constexpr std::uint32_t SND_ASYNC = 0x0001;
inline constexpr std::uint32_t SND_NODEFAULT = 0x0002;
inline constexpr std::uint32_t SND_FILENAME = 0x00020000;

// Plays the RIFF WAVE file at the device path `name` (PCM, rule 1; its chunks are
// walked, so extra chunks are fine). With SND_ASYNC it returns once the sound has
// started; otherwise when it has ended. A new sound stops the one still playing; a null
// name only stops it. False when the file cannot be read or played. SND_FILENAME is
// accepted and changes nothing (the name is always a file); other flags are ignored.
bool sndPlaySoundW(const char16_t* name, std::uint32_t flags);

}  // namespace qv::platform
