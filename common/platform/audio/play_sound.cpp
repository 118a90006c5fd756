// sndPlaySoundW: a whole WAVE file as one buffer on a wave-output device of its own.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "common/platform/audio/audio_internal.h"
#include "common/platform/audio/wave_out.h"
#include "common/platform/files.h"

namespace qv::platform {

namespace {

struct Wave {
  WAVEFORMATEX format;
  std::vector<std::uint8_t> data;
};

// Reads four bytes at `p`, lowest byte first, so 22 56 00 00 (hex) gives 22050. There is no bounds
// check: the caller must know that the four bytes exist. The top byte is widened before its shift
// so that it cannot run into the sign bit of an int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// An empty file counts as read, and ParseWave then turns it down for lack of a header. A short
// read is a failure, so `bytes` is never used half filled.
bool ReadWholeFile(std::u16string_view path, std::vector<std::uint8_t>* bytes) {
  FileHandle file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!file) return false;
  const auto size = GetFileSize(file);
  // A sound file is small; anything past 64 MB is not one.
  if (!size || *size > (64u << 20)) return false;
  bytes->resize(static_cast<std::size_t>(*size));
  std::uint32_t read = 0;
  return bytes->empty() ||
         (ReadFile(file, bytes->data(), static_cast<std::uint32_t>(bytes->size()), &read) &&
          read == bytes->size());
}

// Walks the chunks of a RIFF WAVE file: the format chunk and the data chunk, in any
// order among others.
bool ParseWave(const std::vector<std::uint8_t>& bytes, Wave* wave) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  bool haveFormat = false;
  bool haveData = false;
  std::size_t at = 12;
  // The loop condition leaves at least 8 bytes for a chunk header, so `available` below cannot
  // wrap around.
  while (at + 8 <= bytes.size() && !(haveFormat && haveData)) {
    const std::uint8_t* chunk = bytes.data() + at;
    const std::size_t size = Le32(chunk + 4);
    const std::size_t available = bytes.size() - at - 8;
    const std::uint8_t* body = chunk + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // A format chunk longer than 16 bytes is accepted, but its extension is not read; cbSize is
      // set to 0 to match.
      if (size < 16 || size > available) return false;
      wave->format.wFormatTag = Le16(body);
      wave->format.nChannels = Le16(body + 2);
      wave->format.nSamplesPerSec = Le32(body + 4);
      wave->format.nAvgBytesPerSec = Le32(body + 8);
      wave->format.nBlockAlign = Le16(body + 12);
      wave->format.wBitsPerSample = Le16(body + 14);
      wave->format.cbSize = 0;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // A data chunk cut short by the file's end plays what is there.
      wave->data.assign(body, body + std::min(size, available));
      haveData = true;
    }
    // A chunk that claims more than the file holds must be the last one, and stepping over it
    // would leave the buffer.
    if (size > available) break;
    // Chunks are padded to an even length: a 5-byte body moves `at` by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  // A block size of 0 has to be refused before the division below, which drops a partial last
  // block: 4103 bytes in 4-byte blocks become 4100.
  if (!haveFormat || !haveData || wave->format.nBlockAlign == 0) return false;
  wave->data.resize(wave->data.size() / wave->format.nBlockAlign * wave->format.nBlockAlign);
  return true;
}

// One sound being played: its data and header stay here until the device is closed.
struct Playing {
  HWAVEOUT device;
  std::vector<std::uint8_t> data;
  WAVEHDR header;
  std::mutex mutex;
  std::condition_variable doneChanged;
  bool done = false;
};

// Runs on the device's audio thread. It takes only the sound's own lock, never the player's,
// because StopCurrent waits for this callback while the player's lock is held.
void OnSoundDone(HWAVEOUT, std::uint32_t message, std::uintptr_t instance, WAVEHDR*) {
  if (message != WOM_DONE) return;
  auto* playing = reinterpret_cast<Playing*>(instance);
  std::lock_guard lock(playing->mutex);
  playing->done = true;
  playing->doneChanged.notify_all();
}

struct SimplePlayer {
  std::mutex mutex;  // one sndPlaySoundW at a time
  std::unique_ptr<Playing> current;
};

// Never destroyed, so a sound still playing at process exit keeps its buffer and header.
SimplePlayer& ThePlayer() {
  static SimplePlayer* player = new SimplePlayer;
  return *player;
}

// Stops and closes the sound still playing (or finished but not yet closed).
void StopCurrent(SimplePlayer& player) {
  if (!player.current) return;
  Playing& p = *player.current;
  // The order matters. The reset hands the buffer back and waits for its callback; only then can
  // the header be unprepared and the device closed, and only after the close is it certain that no
  // callback will touch `p` again.
  waveOutReset(p.device);
  waveOutUnprepareHeader(p.device, &p.header, sizeof(WAVEHDR));
  waveOutClose(p.device);
  player.current.reset();
}

}  // namespace

bool sndPlaySoundW(const char16_t* name, std::uint32_t flags) {
  SimplePlayer& player = ThePlayer();
  std::unique_lock lock(player.mutex);
  // The old sound stops before the new one is looked at, so a null name just stops it, and a name
  // that cannot be played stops it too.
  StopCurrent(player);
  if (name == nullptr) return true;
  const std::u16string_view path(name);
  // Recorded before the file is read, so the log also shows requests that are refused below.
  if (audio_internal::SelectedBackend() == audio_internal::Backend::Capture) {
    CaptureEvent event;
    event.kind = CaptureKind::Sound;
    event.path = std::u16string(path);
    audio_internal::RecordCaptureEvent(std::move(event));
  }
  std::vector<std::uint8_t> bytes;
  Wave wave;
  if (!ReadWholeFile(path, &bytes) || !ParseWave(bytes, &wave)) return false;

  // On the heap because the device keeps this address as its callback instance; moving the
  // unique_ptr into the player later does not change it.
  auto playing = std::make_unique<Playing>();
  playing->data = std::move(wave.data);
  if (waveOutOpen(&playing->device, WAVE_MAPPER, &wave.format, &OnSoundDone,
                  reinterpret_cast<std::uintptr_t>(playing.get()),
                  CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    return false;
  }
  playing->header.lpData = playing->data.data();
  playing->header.dwBufferLength = static_cast<std::uint32_t>(playing->data.size());
  if (waveOutPrepareHeader(playing->device, &playing->header, sizeof(WAVEHDR)) !=
          MMSYSERR_NOERROR ||
      waveOutWrite(playing->device, &playing->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    waveOutUnprepareHeader(playing->device, &playing->header, sizeof(WAVEHDR));
    waveOutClose(playing->device);
    return false;
  }
  player.current = std::move(playing);
  // A synchronous call waits for WOM_DONE with the player's lock held, so other callers queue
  // behind it. The device stays open afterwards until the next call closes it.
  if ((flags & SND_ASYNC) == 0) {
    Playing& p = *player.current;
    std::unique_lock doneLock(p.mutex);
    p.doneChanged.wait(doneLock, [&] { return p.done; });
  }
  return true;
}

}  // namespace qv::platform
