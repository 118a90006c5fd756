// The reminder sound: the settings that decide whether it plays, and the player.
#include "notify/sound/reminder_sound.h"

#include <algorithm>
#include <array>

#include "common/platform/registry/registry.h"

namespace qv::notify {

namespace {

using platform::HWAVEOUT;
using platform::MMRESULT;
using platform::MMSYSERR_NOERROR;
using platform::WAVEHDR;

constexpr char16_t kRemindersKey[] = u"ControlPanel\\Notifications\\Reminders";
constexpr char16_t kVolumeKey[] = u"ControlPanel\\Volume";

constexpr std::uint32_t kPlayOption = 0x01;
constexpr std::uint32_t kRepeatOption = 0x10;
// Both bits must be set for sounds to be on.
constexpr std::uint32_t kMuteSoundsOn = 0x03;
// How often a repeated sound plays when the notes settings give no count.
constexpr std::uint32_t kDefaultLoops = 5;

constexpr std::uint32_t kHeaderSize = sizeof(WAVEHDR);
constexpr int kFirstSlot = 2;  // so that the first header used is 0

// A 32-bit value of HKEY_CURRENT_USER; a missing key or value, or one too long to be a
// 32-bit number, is 0. A shorter value fills the low bytes.
std::uint32_t ReadUserNumber(std::u16string_view keyPath, std::u16string_view name) {
  platform::HKey key;
  if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, keyPath, &key) !=
      platform::ERROR_SUCCESS) {
    return 0;
  }
  std::array<std::uint8_t, 4> b{};
  std::uint32_t size = static_cast<std::uint32_t>(b.size());
  const platform::ErrorCode result = platform::RegQueryValueEx(key, name, nullptr, b.data(), &size);
  platform::RegCloseKey(key);
  if (result != platform::ERROR_SUCCESS) return 0;
  return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
}

bool Check(SoundPlayer& player, MMRESULT result) {
  player.lastResult = result;
  return result == MMSYSERR_NOERROR;
}

// Hands the device `length` bytes from the position in the header after the current
// slot. Needs queueLock. The results of the clean-up after a failed write are not kept:
// the write's own error is the one worth seeing.
bool QueueLocked(SoundPlayer& player, std::uint32_t length, std::uint32_t flags,
                 std::uint32_t loops) {
  if (length == 0) return false;
  const int previous = player.slot.load();
  const int slot = previous == 2 ? 0 : previous + 1;
  WAVEHDR& header = player.headers[static_cast<std::size_t>(slot)];
  // Three headers in turn never catch up with one still queued; should a caller break
  // that, the queued header is left alone rather than taken from the device.
  if ((header.dwFlags.load() & platform::WHDR_INQUEUE) != 0) return false;
  player.slot = slot;
  header.lpData = player.sound.data.data() + player.position.load();
  header.dwBufferLength = length;
  header.dwFlags = flags;
  header.dwLoops = loops;
  header.dwUser = reinterpret_cast<std::uintptr_t>(&player);
  if (!Check(player, platform::waveOutPrepareHeader(player.device, &header, kHeaderSize))) {
    return false;
  }
  if (!Check(player, platform::waveOutWrite(player.device, &header, kHeaderSize))) {
    platform::waveOutUnprepareHeader(player.device, &header, kHeaderSize);
    header.lpData = nullptr;
    header.dwBufferLength = 0;
    header.dwFlags = 0;
    header.dwUser = 0;
    player.slot = previous;
    return false;
  }
  player.position += length;
  return true;
}

// The next streamed chunk: at most the chunk size, never past the end. Needs queueLock.
bool QueueChunkLocked(SoundPlayer& player) {
  const std::uint32_t position = player.position.load();
  const std::uint32_t end = player.end.load();
  const std::uint32_t left = position < end ? end - position : 0;
  return QueueLocked(player, std::min(player.chunkSize, left), 0, 0);
}

// Ends the current stream: the position goes to the end first, so that no callback
// queues more (Threading 3), then the device hands every buffer back.
bool ResetDevice(SoundPlayer& player) {
  player.position = player.end.load();
  // A refill that read the old position finishes its write before the reset, which
  // then returns that buffer too.
  { std::lock_guard barrier(player.queueLock); }
  return Check(player, platform::waveOutReset(player.device));
}

}  // namespace

SoundPlayer::~SoundPlayer() {
  ClosePlayer(*this);
}

SoundSettings ReadSoundSettings() {
  SoundSettings settings;
  settings.options = ReadUserNumber(kRemindersKey, u"Options");
  settings.volume = ReadUserNumber(kVolumeKey, u"Volume");
  settings.mute = ReadUserNumber(kVolumeKey, u"Mute");
  return settings;
}

bool ShouldPlay(const SoundSettings& settings) {
  return settings.volume != 0 && (settings.mute & kMuteSoundsOn) == kMuteSoundsOn &&
         (settings.options & kPlayOption) != 0;
}

bool CanPlay(const SoundDevice& device, const Sound& sound) {
  return platform::waveOutOpen(nullptr, device.id, &sound.format, nullptr, 0,
                               platform::WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
}

bool OpenPlayer(SoundPlayer& player) {
  return Check(
      player, platform::waveOutOpen(&player.device, player.soundDevice.id, &player.sound.format,
                                    &SoundPlayerCallback, reinterpret_cast<std::uintptr_t>(&player),
                                    platform::CALLBACK_FUNCTION));
}

bool PlayLooped(SoundPlayer& player, std::uint32_t loops) {
  // The whole sound goes as one header, so the chunk size is not involved.
  if (!ResetDevice(player)) return false;
  std::lock_guard lock(player.queueLock);
  player.position = 0;
  player.end = player.sound.ByteLength();
  player.slot = kFirstSlot;
  return QueueLocked(player, player.end - player.position,
                     platform::WHDR_BEGINLOOP | platform::WHDR_ENDLOOP, loops);
}

bool PlayStreamed(SoundPlayer& player) {
  if (!StopPlayer(player)) return false;
  std::lock_guard lock(player.queueLock);
  player.position = 0;
  player.end = player.sound.ByteLength();
  player.slot = kFirstSlot;
  // All three must go: a sound of two chunks or less is left to the fallback.
  for (int i = 0; i < 3; ++i) {
    if (!QueueChunkLocked(player)) return false;
  }
  return true;
}

bool PausePlayer(SoundPlayer& player) {
  if (!player.device) return true;
  return Check(player, platform::waveOutPause(player.device));
}

bool StopPlayer(SoundPlayer& player) {
  if (!player.device) return true;
  return ResetDevice(player);
}

bool ClosePlayer(SoundPlayer& player) {
  if (!player.device) return true;
  const bool stopped = StopPlayer(player);
  if (!Check(player, platform::waveOutClose(player.device))) return false;
  player.device = HWAVEOUT{};
  return stopped;
}

bool IsPlaying(const SoundPlayer& player) {
  const std::uint32_t flags =
      player.headers[static_cast<std::size_t>(player.slot.load())].dwFlags.load();
  return (flags & platform::WHDR_PREPARED) != 0 && (flags & platform::WHDR_DONE) == 0;
}

void SoundPlayerCallback(HWAVEOUT device, std::uint32_t message, std::uintptr_t /*instance*/,
                         WAVEHDR* header) {
  if (message != platform::WOM_DONE || header == nullptr || !device || header->dwUser == 0) {
    return;
  }
  SoundPlayer& player = *reinterpret_cast<SoundPlayer*>(header->dwUser);
  std::lock_guard lock(player.queueLock);
  if ((header->dwFlags.load() & platform::WHDR_DONE) != 0) {
    header->dwFlags = 0;
    if (!Check(player, platform::waveOutUnprepareHeader(device, header, kHeaderSize))) return;
    header->lpData = nullptr;
  }
  if (player.position.load() >= player.end.load()) return;
  QueueChunkLocked(player);
}

SoundStart StartReminderSound(SoundPlayer& player, std::u16string_view soundPath,
                              std::uint16_t repeatCount) {
  // An open player is closed even when its sound has ended: opening it again would
  // leave the old device running.
  if (player.device && !ClosePlayer(player)) return SoundStart::Silent;
  const SoundSettings settings = ReadSoundSettings();
  if (!ShouldPlay(settings)) return SoundStart::Silent;
  Sound sound;
  if (!LoadSound(soundPath, sound)) return SoundStart::Silent;
  if (!CanPlay(player.soundDevice, sound)) return SoundStart::Silent;
  player.sound = std::move(sound);
  if (!OpenPlayer(player)) return SoundStart::Silent;

  bool started = false;
  SoundStart way = SoundStart::Streamed;
  if (repeatCount != 0 || (settings.options & kRepeatOption) != 0) {
    way = SoundStart::Looped;
    started = PlayLooped(player, repeatCount != 0 ? repeatCount : kDefaultLoops);
  } else {
    started = PlayStreamed(player);
  }
  if (started) return way;
  ClosePlayer(player);
  // Its result is not looked at: there is nothing left to try.
  platform::sndPlaySoundW(std::u16string(soundPath).c_str(), platform::SND_ASYNC);
  return SoundStart::Fallback;
}

}  // namespace qv::notify
