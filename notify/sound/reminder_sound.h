// The reminder sound: whether to play (the user's sound settings), the WAVE file reader,
// and the player that streams the sound in 4096-byte chunks from the device's completion
// callback or hands it over as one looping buffer. When the player cannot start, the file
// goes to sndPlaySoundW instead.
//
// Rules kept on purpose (tests pin each one):
//  1. Only the plain layout is read: "RIFF", size, "WAVEfmt ", a 16-byte format chunk
//     and "data" right after it; anything else (a longer format chunk, any chunk before
//     "data", a block alignment of 0, a short read) loads nothing.
//  2. A trailing partial block of the data is dropped.
//  3. Streaming needs three chunks: a sound of 8192 bytes or less fails to stream and is
//     played by the fallback.
//  4. Stopping sets the position to the end before resetting the device, so a callback
//     that runs afterwards queues nothing.
//  5. Starting the reminder sound closes a player that is still open, also one whose
//     sound has ended, so that no device is left behind.
//
// Threading:
//  1. The completion callback runs on the audio thread while the UI thread may pause,
//     stop or close the player; they share position, end, slot and headers. Position,
//     end, slot and the last result are atomic; a header's fields other than its flags
//     are touched only while queueing or retiring it.
//  2. Queueing and retiring headers hold `queueLock`, on either thread. With a device
//     that takes its first buffer at once, the callback refills while the UI thread is
//     still queueing the first three chunks; the lock keeps the slots and the stream in
//     order. No device call that waits for callbacks (reset, close) is made under it.
//  3. After stopping, nothing is queued until the next play: the stop waits for a
//     refill in progress to finish before it resets the device.
//  4. The UI thread owns everything else: the sound, the device handle, the chunk size.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/audio/wave_out.h"

namespace qv::notify {

struct Sound {
  platform::WAVEFORMATEX format{};
  std::uint32_t blockCount = 0;
  std::uint32_t blockSize = 0;
  std::vector<std::uint8_t> data;  // blockCount * blockSize bytes
  std::uint32_t ByteLength() const { return blockCount * blockSize; }
};

struct SoundDevice {
  std::uint32_t id = platform::WAVE_MAPPER;
};

struct SoundPlayer {
  std::atomic<std::uint32_t> end{0};
  std::atomic<std::uint32_t> position{0};
  std::uint32_t chunkSize = 4096;
  platform::HWAVEOUT device;
  std::atomic<std::uint32_t> lastResult{0};
  std::atomic<int> slot{2};
  std::array<platform::WAVEHDR, 3> headers{};
  Sound sound;
  SoundDevice soundDevice;
  std::mutex queueLock;  // Threading 2
  ~SoundPlayer();        // closes the device
};

// The settings that decide whether the reminder sound plays.
struct SoundSettings {
  std::uint32_t options = 0;  // bit 0: play, bit 4: repeat
  std::uint32_t volume = 0;
  std::uint32_t mute = 0;
};
SoundSettings ReadSoundSettings();
bool ShouldPlay(const SoundSettings& settings);

bool LoadSound(std::u16string_view path, Sound& sound);
bool CanPlay(const SoundDevice& device, const Sound& sound);
bool OpenPlayer(SoundPlayer& player);
bool PlayLooped(SoundPlayer& player, std::uint32_t loops);
bool PlayStreamed(SoundPlayer& player);
bool PausePlayer(SoundPlayer& player);
bool StopPlayer(SoundPlayer& player);
bool ClosePlayer(SoundPlayer& player);
bool IsPlaying(const SoundPlayer& player);

// The completion callback that OpenPlayer registers: on WOM_DONE it retires the finished
// header and queues the next chunk of the player named by the header's user value.
void SoundPlayerCallback(platform::HWAVEOUT device, std::uint32_t message, std::uintptr_t instance,
                         platform::WAVEHDR* header);

// Starts the reminder sound for the window that just opened: `repeatCount` is the
// notes settings' count (0: none set). What it did, for tests and logs.
enum class SoundStart { Silent, Streamed, Looped, Fallback };
SoundStart StartReminderSound(SoundPlayer& player, std::u16string_view soundPath,
                              std::uint16_t repeatCount);

}  // namespace qv::notify
