/*
 * Runs the sound settings, the WAVE reader and the player against a capture device that logs what
 * it is told to do, and checks that log. Tests build WAVE files in memory, write them to the test
 * device's Windows folder and start the sound through StartReminderSound. Time stands still until
 * a test advances the capture clock, so the number of buffers finished at a given moment is exact.
 * The sample bytes follow a fixed pattern, which lets a test compare what the device received with
 * what the file held. Each test begins with sounds on, repeat off and an empty log.
 */
#include "notify/sound/reminder_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/audio/audio_capture.h"
#include "common/platform/clock.h"
#include "common/platform/registry/registry.h"
#include "testing/temp_device.h"

namespace qv::notify {
namespace {

using namespace std::chrono_literals;
using platform::CaptureEvent;
using platform::CaptureKind;
using platform::WAVEHDR;

// 8000 frames a second: a 4096-byte chunk of 16-bit mono plays in 256 ms.
constexpr std::uint32_t kRate = 8000;
constexpr auto kChunkTime = 256ms;
// Both flags on one header make that single buffer the start and the end of the loop.
constexpr std::uint32_t kLoopFlags = platform::WHDR_BEGINLOOP | platform::WHDR_ENDLOOP;

// The i / 251 term tells the chunks apart: 13 * 4096 is a multiple of 256, so without it each
// chunk would repeat the one before. With it, byte 0 is 0, byte 4096 is 16 and byte 8192 is 32. A
// shorter result is a prefix of a longer one.
std::vector<std::uint8_t> Samples(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // Varies within a chunk and from chunk to chunk, so that a chunk out of place shows.
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
  return bytes;
}

// A WAVE file, the plain layout unless a field says otherwise.
struct WaveFile {
  std::string riff = "RIFF";
  std::string waveFmt = "WAVEfmt ";
  std::uint32_t formatSize = 16;  // bytes past 16 are zeros
  std::uint16_t tag = platform::WAVE_FORMAT_PCM;
  std::uint16_t channels = 1;
  std::uint32_t rate = kRate;
  std::uint16_t blockAlign = 2;
  std::uint16_t bits = 16;
  std::string chunkBeforeData;  // the tag of a 4-byte chunk put before "data"
  std::string dataTag = "data";
  // Both the size written in the header and the number of sample bytes that follow it.
  std::uint32_t dataSize = 0;
  std::optional<std::size_t> cutTo;  // the file ends after this many bytes

  // Builds the file in order, then patches the RIFF size and cuts the end last. The plain layout
  // puts 44 bytes before the samples; a chunk before "data" adds 12 more.
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out;
    auto text = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
    auto u16 = [&](std::uint32_t v) {
      for (int i = 0; i < 2; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    text(riff);
    u32(0);  // patched below
    text(waveFmt);
    u32(formatSize);
    u16(tag);
    u16(channels);
    u32(rate);
    // Average bytes a second, derived from the other fields: 8000 * 2 = 16000 by default.
    u32(rate * blockAlign);
    u16(blockAlign);
    u16(bits);
    // The format size must be at least 16, as a smaller one would wrap around to a huge length.
    // With 18, two zero bytes follow the bit depth.
    out.resize(out.size() + (formatSize - 16));
    if (!chunkBeforeData.empty()) {
      text(chunkBeforeData);
      u32(4);
      text("INFO");
    }
    text(dataTag);
    u32(dataSize);
    const auto samples = Samples(dataSize);
    out.insert(out.end(), samples.begin(), samples.end());
    // The RIFF size leaves out the tag and the size field themselves: 20000 sample bytes make a
    // file of 20044 bytes and a size of 20036.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i)
      out[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    // Cut after the sizes are written, so that the header still promises the full length and the
    // reader meets a short read.
    if (cutTo) out.resize(*cutTo);
    return out;
  }
};

// 16-bit mono, so an even data size loads whole. It streams from 8194 bytes up when no repeat is
// asked for; smaller sizes serve the looping test.
WaveFile Streamable(std::uint32_t dataSize) {
  WaveFile file;
  file.dataSize = dataSize;
  return file;
}

// 8-bit mono: one byte a block, so that any data size loads whole.
WaveFile ByteSamples(std::uint32_t dataSize) {
  // With the default two-byte blocks, 8193 bytes would load as 8192 and miss the third chunk;
  // one-byte blocks keep the last byte.
  WaveFile file;
  file.blockAlign = 1;
  file.bits = 8;
  file.dataSize = dataSize;
  return file;
}

// Copies the matching events in log order. The result is a snapshot: calls made later do not show
// in it.
std::vector<CaptureEvent> Events(CaptureKind kind) {
  std::vector<CaptureEvent> found;
  for (const CaptureEvent& e : platform::CaptureLog()) {
    if (e.kind == kind) found.push_back(e);
  }
  return found;
}

std::vector<std::uint32_t> WriteSizes() {
  std::vector<std::uint32_t> sizes;
  for (const CaptureEvent& e : Events(CaptureKind::Write))
    sizes.push_back(static_cast<std::uint32_t>(e.data.size()));
  return sizes;
}

// Joins the writes in the order the device got them, so one comparison with Samples finds a chunk
// that is lost, doubled or out of place.
std::vector<std::uint8_t> WrittenBytes() {
  std::vector<std::uint8_t> bytes;
  for (const CaptureEvent& e : Events(CaptureKind::Write))
    bytes.insert(bytes.end(), e.data.begin(), e.data.end());
  return bytes;
}

// A device with audio capture, sounds switched on and a capture clock that the test moves by hand.
class ReminderSoundTest : public testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    SetDeviceValue(platform::kAudioDeviceValue, u"capture");
    // Bit 0 alone asks for one play without repeat, so a start with a count of 0 takes the
    // streaming path.
    SetSoundSettings(1, 0xFFFFFFFF, 3);
    platform::ClearCaptureLog();
    clock_.emplace();
  }
  void TearDown() override {
    // A null sound stops what sndPlaySoundW still plays. The fallback starts its sound
    // asynchronously, so it can outlast the test body; it has to end before the clock and the
    // device go.
    platform::sndPlaySoundW(nullptr, 0);
    clock_.reset();
    DeviceTest::TearDown();
  }

  // A failed ASSERT leaves this helper but not the test that called it; the failure is recorded
  // and the test goes on.
  static void SetDeviceValue(std::u16string_view name, std::u16string_view text) {
    platform::HKey key;
    ASSERT_EQ(
        platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, platform::kDeviceClockKey, &key),
        platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::RegWriteString(key, name, text), platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
  }

  static void SetUserNumber(std::u16string_view keyPath, std::u16string_view name,
                            std::uint32_t value) {
    platform::HKey key;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, keyPath, &key),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::RegWriteDword(key, name, value), platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
  }

  static void SetSoundSettings(std::uint32_t options, std::uint32_t volume, std::uint32_t mute) {
    SetUserNumber(u"ControlPanel\\Notifications\\Reminders", u"Options", options);
    SetUserNumber(u"ControlPanel\\Volume", u"Volume", volume);
    SetUserNumber(u"ControlPanel\\Volume", u"Mute", mute);
  }

  // Writes \Windows\<name> and returns its device path.
  std::u16string WriteWave(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // A file of the same name is replaced, which lets the table tests reuse one name. The stream
    // is closed on return, before the caller loads the path. Each character of the name is widened
    // as it is, so names must be ASCII.
    std::ofstream out(HostPath("Windows/" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good());
    return u"\\Windows\\" + std::u16string(name.begin(), name.end());
  }

  // Needs the capture clock: a test that has reset clock_ must wait in real time instead.
  bool Advance(std::chrono::microseconds duration) { return clock_->Advance(duration); }

  // Optional, so that a test can drop the clock early and let the device run at its own pace.
  std::optional<platform::ScopedCaptureClock> clock_;
};

TEST_F(ReminderSoundTest, PlaysOnlyWithPlayOptionVolumeAndBothMuteBits) {
  struct Row {
    std::uint32_t options, volume, mute;
    bool plays;
  };
  std::vector<Row> rows;
  // Every combination of the bits that decide; exactly one of them plays.
  for (std::uint32_t options : {0u, 1u}) {
    for (std::uint32_t volume : {0u, 0x8000u}) {
      for (std::uint32_t mute : {0u, 1u, 2u, 3u})
        rows.push_back({options, volume, mute, options == 1 && volume != 0 && mute == 3});
    }
  }
  // The other bits do not matter.
  rows.push_back({0xFFFFFFEF, 1, 0xFFFFFFFF, true});
  // These rows leave bit 4 clear, because with the repeat bit the playing row would come back as
  // Looped, not Streamed. 0xFFFFFFEE clears the play bit as well, and 0xFFFFFFFC clears the two
  // mute bits that count.
  rows.push_back({0xFFFFFFEE, 0xFFFFFFFF, 0xFFFFFFFF, false});
  rows.push_back({0xFFFFFFEF, 0xFFFFFFFF, 0xFFFFFFFC, false});

  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << "options " << row.options << " volume " << row.volume << " mute " << row.mute);
    SetSoundSettings(row.options, row.volume, row.mute);
    // The previous row's player closed its device when it went out of scope; those events must not
    // count for this row.
    platform::ClearCaptureLog();
    const SoundSettings settings = ReadSoundSettings();
    EXPECT_EQ(settings.options, row.options);
    EXPECT_EQ(settings.volume, row.volume);
    EXPECT_EQ(settings.mute, row.mute);
    EXPECT_EQ(ShouldPlay(settings), row.plays);

    SoundPlayer player;
    // The device's own alarm sound, as the reminder window names it.
    EXPECT_EQ(StartReminderSound(player, u"\\Windows\\Alarm1.wav", 0),
              row.plays ? SoundStart::Streamed : SoundStart::Silent);
    // An empty log shows that the settings are judged before a device is opened.
    if (!row.plays) {
      EXPECT_TRUE(platform::CaptureLog().empty());
    }
  }
}

TEST_F(ReminderSoundTest, MissingSettingsCountAsZero) {
  platform::HKey volume;
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, u"ControlPanel\\Volume", &volume),
            platform::ERROR_SUCCESS);
  // First a missing value under a key that exists, further down a missing key: the two ways a
  // number is read as 0. Options and mute still allow the sound here, so the volume alone makes it
  // silent.
  ASSERT_EQ(platform::RegDeleteValue(volume, u"Volume"), platform::ERROR_SUCCESS);
  platform::RegCloseKey(volume);
  const SoundSettings noVolume = ReadSoundSettings();
  EXPECT_EQ(noVolume.volume, 0u);
  EXPECT_EQ(noVolume.options, 1u);
  EXPECT_EQ(noVolume.mute, 3u);
  SoundPlayer player;
  EXPECT_EQ(StartReminderSound(player, u"\\Windows\\Alarm1.wav", 0), SoundStart::Silent);

  ASSERT_EQ(platform::RegDeleteKey(platform::HKEY_CURRENT_USER, u"ControlPanel"),
            platform::ERROR_SUCCESS);
  // With the parent key gone, neither of the two keys below it can be opened, and all three
  // numbers fall back to 0.
  const SoundSettings none = ReadSoundSettings();
  EXPECT_EQ(none.options, 0u);
  EXPECT_EQ(none.volume, 0u);
  EXPECT_EQ(none.mute, 0u);
  EXPECT_TRUE(platform::CaptureLog().empty());
}

TEST_F(ReminderSoundTest, RepeatPlaysTheWholeSoundAsOneLoopingBuffer) {
  struct Row {
    std::uint32_t options;
    std::uint16_t repeatCount;
    std::uint32_t dataSize;
    std::uint32_t loops;
  };
  const Row rows[] = {
      {0x01, 3, 20000, 3},
      {0x11, 0, 20000, 5},  // repeat wanted, no count set
      {0x11, 2, 20000, 2},  // a count set wins
      {0x01, 2, 1000, 2},   // a short sound loops too: it is not streamed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "options " << row.options << " count " << row.repeatCount
                                      << " bytes " << row.dataSize);
    SetSoundSettings(row.options, 0xFFFFFFFF, 3);
    const auto path = WriteWave("loop.wav", Streamable(row.dataSize).Bytes());
    // Also drops the events of the player from the row before, which closed at the end of its
    // scope.
    platform::ClearCaptureLog();
    SoundPlayer player;
    ASSERT_EQ(StartReminderSound(player, path, row.repeatCount), SoundStart::Looped);
    auto writes = Events(CaptureKind::Write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].loops, row.loops);
    EXPECT_EQ(writes[0].flags & kLoopFlags, kLoopFlags);
    EXPECT_EQ(writes[0].data, Samples(row.dataSize));
    EXPECT_TRUE(IsPlaying(player));

    // Every pass plays; when the buffer comes back nothing more is queued.
    ASSERT_TRUE(Advance(20s));
    // The first pass is not logged as a loop: five loops give four Loop events, then one Done. A
    // pass of 20000 bytes lasts 1.25 s, so five take 6.25 s and end well within the 20 s.
    EXPECT_EQ(Events(CaptureKind::Loop).size(), row.loops - 1);
    EXPECT_EQ(Events(CaptureKind::Done).size(), 1u);
    // Queueing the whole sound moved the position to the end, so the callback finds nothing left
    // to send.
    EXPECT_EQ(Events(CaptureKind::Write).size(), 1u);
    EXPECT_FALSE(IsPlaying(player));
    EXPECT_TRUE(Events(CaptureKind::Close).empty());
  }
}

TEST_F(ReminderSoundTest, StreamsInChunksRefilledFromTheCallback) {
  // 21480 bytes: five full chunks and a sixth of 1000. Three are queued at the start and three
  // more must come from the callback, so each of the three headers is used twice.
  const std::uint32_t length = 5 * 4096 + 1000;
  const auto path = WriteWave("long.wav", Streamable(length).Bytes());
  SoundPlayer player;
  ASSERT_EQ(StartReminderSound(player, path, 0), SoundStart::Streamed);
  EXPECT_EQ(WriteSizes(), (std::vector<std::uint32_t>{4096, 4096, 4096}));
  EXPECT_TRUE(Events(CaptureKind::Done).empty());
  EXPECT_TRUE(IsPlaying(player));

  // Each buffer that comes back is refilled with the next chunk.
  ASSERT_TRUE(Advance(kChunkTime));
  EXPECT_EQ(Events(CaptureKind::Done).size(), 1u);
  EXPECT_EQ(WriteSizes(), (std::vector<std::uint32_t>{4096, 4096, 4096, 4096}));
  // IsPlaying looks at the header queued last, so the return of the first buffer does not end the
  // playing state.
  EXPECT_TRUE(IsPlaying(player));

  // The whole sound lasts about 1.34 s, so this runs past its end.
  ASSERT_TRUE(Advance(10s));
  EXPECT_EQ(WriteSizes(), (std::vector<std::uint32_t>{4096, 4096, 4096, 4096, 4096, 1000}));
  EXPECT_EQ(WrittenBytes(), Samples(length));
  EXPECT_EQ(Events(CaptureKind::Done).size(), 6u);
  EXPECT_EQ(player.position.load(), length);
  EXPECT_FALSE(IsPlaying(player));
  // The device stays open when the sound has ended.
  EXPECT_TRUE(Events(CaptureKind::Close).empty());
}

// A device that hands buffers back as soon as they are written calls back while the
// first chunks are still being queued.
TEST_F(ReminderSoundTest, StreamsInOrderWhenBuffersComeBackAtOnce) {
  // Without the capture clock the device works in real time on its own thread, so this test polls
  // and does not call Advance.
  clock_.reset();
  SetDeviceValue(platform::kAudioCapturePaceValue, u"instant");
  // Twelve full chunks and one of 100 bytes, which makes 13 buffers to wait for.
  const std::uint32_t length = 12 * 4096 + 100;
  const auto path = WriteWave("instant.wav", Streamable(length).Bytes());
  // The order in which the two threads reach the queue can differ from run to run, so one pass
  // would prove little.
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    platform::ClearCaptureLog();
    SoundPlayer player;
    ASSERT_EQ(StartReminderSound(player, path, 0), SoundStart::Streamed);
    // Ends a hang only; the loop stops as soon as the last buffer is back.
    const auto guard = std::chrono::steady_clock::now() + 20s;
    while (Events(CaptureKind::Done).size() < 13 && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(1ms);
    // A buffer is done after it was written, so 13 finished buffers mean that the whole stream is
    // in the log and can be compared.
    ASSERT_EQ(Events(CaptureKind::Done).size(), 13u);
    EXPECT_EQ(WrittenBytes(), Samples(length));
  }
}

TEST_F(ReminderSoundTest, SoundsOfTwoChunksOrLessGoToTheSimplePlayer) {
  struct Row {
    std::uint32_t dataSize;
    SoundStart expected;
  };
  // The start needs three chunks that are not empty. 8192 bytes fill two and leave 0 for the
  // third, which fails; 8193 leave one byte, which is enough.
  const Row rows[] = {
      {1, SoundStart::Fallback},
      {4096, SoundStart::Fallback},
      {8192, SoundStart::Fallback},
      {8193, SoundStart::Streamed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dataSize);
    const auto path = WriteWave("short.wav", ByteSamples(row.dataSize).Bytes());
    platform::ClearCaptureLog();
    SoundPlayer player;
    ASSERT_EQ(StartReminderSound(player, path, 0), row.expected);
    const auto log = platform::CaptureLog();
    ASSERT_FALSE(log.empty());
    // The player tries its own device before the fallback runs, so the first event carries that
    // device's number.
    const std::uint32_t device = log.front().device;
    auto sounds = Events(CaptureKind::Sound);
    if (row.expected == SoundStart::Streamed) {
      EXPECT_TRUE(sounds.empty());
      // The three chunks of 4096, 4096 and 1 bytes are all written during the start, so the sound
      // is complete without moving the clock.
      EXPECT_EQ(WrittenBytes(), Samples(row.dataSize));
      continue;
    }
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].path, path);
    // The player's own device is closed before the file is handed on.
    const auto close = std::find_if(log.begin(), log.end(), [&](const CaptureEvent& e) {
      return e.kind == CaptureKind::Close && e.device == device;
    });
    const auto sound = std::find_if(
        log.begin(), log.end(), [](const CaptureEvent& e) { return e.kind == CaptureKind::Sound; });
    // A close that is missing fails here too: its iterator is then the end of the log, which lies
    // behind the sound event.
    EXPECT_LT(close - log.begin(), sound - log.begin());
    EXPECT_FALSE(player.device);
  }
}

TEST_F(ReminderSoundTest, AnythingButThePlainPcmLayoutIsSilent) {
  // Changes one thing in a file that would otherwise load and stream, so a refusal can be laid to
  // that change.
  auto with = [](auto change) {
    WaveFile file = Streamable(20000);
    change(file);
    return std::optional<WaveFile>(file);
  };
  struct Row {
    const char* name;
    std::optional<WaveFile> file;  // none: no file at all
    bool loads;
  };
  // The format fields take bytes 20 to 35, so a cut at 30 falls among them; 44 + 19999 is one byte
  // short of the promised data. The last two rows do load: the reader does not judge the format,
  // and it is the device's format query that keeps them silent.
  const Row rows[] = {
      {"missing file", std::nullopt, false},
      {"empty file", with([](WaveFile& f) { f.cutTo = 0; }), false},
      {"cut inside the format", with([](WaveFile& f) { f.cutTo = 30; }), false},
      {"cut inside the data", with([](WaveFile& f) { f.cutTo = 44 + 19999; }), false},
      {"18-byte format chunk", with([](WaveFile& f) { f.formatSize = 18; }), false},
      {"LIST chunk before data", with([](WaveFile& f) { f.chunkBeforeData = "LIST"; }), false},
      {"fact chunk before data", with([](WaveFile& f) { f.chunkBeforeData = "fact"; }), false},
      {"RIFF tag", with([](WaveFile& f) { f.riff = "RIFX"; }), false},
      {"form type", with([](WaveFile& f) { f.waveFmt = "WAVEfmt\t"; }), false},
      {"data tag", with([](WaveFile& f) { f.dataTag = "DATA"; }), false},
      {"block alignment 0", with([](WaveFile& f) { f.blockAlign = 0; }), false},
      {"not PCM", with([](WaveFile& f) { f.tag = 2; }), true},
      {"three channels", with([](WaveFile& f) { f.channels = 3; }), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::u16string path =
        row.file ? WriteWave("odd.wav", row.file->Bytes()) : u"\\Windows\\none.wav";
    Sound sound;
    // A good sound goes in first, so that a failed load has something to clear.
    ASSERT_TRUE(LoadSound(u"\\Windows\\Alarm1.wav", sound));
    EXPECT_EQ(LoadSound(path, sound), row.loads);
    if (!row.loads) {
      // Nothing of the sound loaded before is left.
      EXPECT_TRUE(sound.data.empty());
      EXPECT_EQ(sound.blockCount, 0u);
      EXPECT_EQ(sound.blockSize, 0u);
      EXPECT_EQ(sound.format.wFormatTag, 0u);
      EXPECT_EQ(sound.format.nSamplesPerSec, 0u);
    }
    platform::ClearCaptureLog();
    SoundPlayer player;
    // Silent for the rows that load as well: CanPlay turns them down before the player opens a
    // device, so the log stays empty.
    EXPECT_EQ(StartReminderSound(player, path, 0), SoundStart::Silent);
    EXPECT_TRUE(platform::CaptureLog().empty());
  }
}

TEST_F(ReminderSoundTest, LoadsTheFormatFieldByFieldAndWholeBlocksOnly) {
  WaveFile file;
  file.channels = 2;
  file.rate = 96000;  // three bytes wide: a field read short shows
  file.blockAlign = 4;
  // 1001 bytes in blocks of 4 are 250 whole blocks, 1000 bytes; the odd last byte is dropped.
  file.dataSize = 1001;
  const auto path = WriteWave("stereo.wav", file.Bytes());
  Sound sound;
  ASSERT_TRUE(LoadSound(path, sound));
  EXPECT_EQ(sound.format.wFormatTag, platform::WAVE_FORMAT_PCM);
  EXPECT_EQ(sound.format.nChannels, 2u);
  EXPECT_EQ(sound.format.nSamplesPerSec, 96000u);
  EXPECT_EQ(sound.format.nAvgBytesPerSec, 384000u);
  EXPECT_EQ(sound.format.nBlockAlign, 4u);
  EXPECT_EQ(sound.format.wBitsPerSample, 16u);
  // The 16-byte format chunk ends before this field, so it keeps its zero.
  EXPECT_EQ(sound.format.cbSize, 0u);
  EXPECT_EQ(sound.blockCount, 250u);
  EXPECT_EQ(sound.blockSize, 4u);
  EXPECT_EQ(sound.ByteLength(), 1000u);
  auto expected = Samples(1001);
  expected.resize(1000);
  EXPECT_EQ(sound.data, expected);
  EXPECT_TRUE(CanPlay(SoundDevice{}, sound));
}

TEST_F(ReminderSoundTest, StopLeavesNothingForALateCallback) {
  // Six chunks with three queued leave half the sound unsent, so a callback that ignored the stop
  // would have something to write.
  const auto path = WriteWave("long.wav", Streamable(6 * 4096).Bytes());
  SoundPlayer player;
  ASSERT_EQ(StartReminderSound(player, path, 0), SoundStart::Streamed);
  ASSERT_EQ(Events(CaptureKind::Write).size(), 3u);
  // From here on the log holds just what the stop and the later calls cause.
  platform::ClearCaptureLog();
  ASSERT_TRUE(StopPlayer(player));
  // The reset hands all three buffers back; their callbacks queue nothing.
  const auto resets = Events(CaptureKind::Reset);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].count, 3u);
  EXPECT_EQ(Events(CaptureKind::Done).size(), 3u);
  EXPECT_TRUE(Events(CaptureKind::Write).empty());
  // The stop moves the position to the end before the reset, and that is what makes the returning
  // buffers queue nothing.
  EXPECT_EQ(player.position.load(), player.end.load());
  EXPECT_FALSE(IsPlaying(player));

  // A callback that comes later still retires its header, and queues nothing either.
  WAVEHDR late;
  // A header outside the player's own three will do, since the callback finds the player through
  // this value.
  late.dwUser = reinterpret_cast<std::uintptr_t>(&player);
  late.dwFlags = platform::WHDR_DONE;
  SoundPlayerCallback(player.device, platform::WOM_DONE, reinterpret_cast<std::uintptr_t>(&player),
                      &late);
  EXPECT_EQ(late.dwFlags.load(), 0u);
  // Would play out a chunk queued by mistake, so the empty write list also holds later on.
  ASSERT_TRUE(Advance(10s));
  EXPECT_TRUE(Events(CaptureKind::Write).empty());

  // Closing stops the player once more, which is harmless after a stop, and then clears the
  // handle.
  EXPECT_TRUE(ClosePlayer(player));
  EXPECT_EQ(Events(CaptureKind::Close).size(), 1u);
  EXPECT_FALSE(player.device);
}

TEST_F(ReminderSoundTest, CallbackActsOnlyOnAFinishedBufferOfAPlayer) {
  const auto path = WriteWave("long.wav", Streamable(6 * 4096).Bytes());
  SoundPlayer player;
  ASSERT_EQ(StartReminderSound(player, path, 0), SoundStart::Streamed);
  const auto instance = reinterpret_cast<std::uintptr_t>(&player);
  struct Row {
    const char* name;
    std::uint32_t message;
    bool device;
    bool user;
  };
  // Each row breaks one condition of the callback and keeps the others. The last one still passes
  // the player as the instance, which shows that the header's user value decides.
  const Row rows[] = {
      {"open", platform::WOM_OPEN, true, true},
      {"close", platform::WOM_CLOSE, true, true},
      {"no device", platform::WOM_DONE, false, true},
      {"no player in the header", platform::WOM_DONE, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WAVEHDR stray;
    stray.dwUser = row.user ? instance : 0;
    // A callback that acted would clear this flag, so finding it unchanged proves an early return.
    stray.dwFlags = platform::WHDR_DONE;
    SoundPlayerCallback(row.device ? player.device : platform::HWAVEOUT{}, row.message, instance,
                        &stray);
    EXPECT_EQ(stray.dwFlags.load(), platform::WHDR_DONE);
  }
  SoundPlayerCallback(player.device, platform::WOM_DONE, instance, nullptr);
  EXPECT_EQ(Events(CaptureKind::Write).size(), 3u);
  // Still the 12288 bytes of the first three chunks; one refill would have made it 16384.
  EXPECT_EQ(player.position.load(), 3 * 4096u);
}

TEST_F(ReminderSoundTest, PauseHoldsTheSoundAndTheEndClosesTheDevice) {
  const auto path = WriteWave("long.wav", Streamable(6 * 4096).Bytes());
  {
    SoundPlayer player;
    ASSERT_EQ(StartReminderSound(player, path, 0), SoundStart::Streamed);
    ASSERT_TRUE(PausePlayer(player));
    EXPECT_EQ(Events(CaptureKind::Pause).size(), 1u);
    // Far longer than the 1.5 s the whole sound takes, so a device that was not held would have
    // finished.
    ASSERT_TRUE(Advance(10s));
    EXPECT_TRUE(Events(CaptureKind::Done).empty());
    // A paused buffer is prepared and not done, so a paused player counts as playing.
    EXPECT_TRUE(IsPlaying(player));
    EXPECT_TRUE(Events(CaptureKind::Close).empty());
  }
  const auto log = platform::CaptureLog();
  // Keeps the index of the last event but one from wrapping below zero.
  ASSERT_GE(log.size(), 2u);
  // The destructor resets the device, which hands back the held buffers, and closes it afterwards;
  // the last Done therefore stands right before the Close.
  EXPECT_EQ(log[log.size() - 2].kind, CaptureKind::Done);
  EXPECT_EQ(log.back().kind, CaptureKind::Close);
  // The returned buffers were not refilled while the player was going away.
  EXPECT_EQ(Events(CaptureKind::Write).size(), 3u);
}

TEST_F(ReminderSoundTest, StartingAgainClosesTheDeviceOpenBefore) {
  const auto path = WriteWave("long.wav", Streamable(4 * 4096).Bytes());
  SoundPlayer player;
  ASSERT_EQ(StartReminderSound(player, path, 0), SoundStart::Streamed);
  // One of four chunks has played and the last has just been queued, so the next start meets a
  // busy player; the one after it meets a player whose sound has ended.
  ASSERT_TRUE(Advance(kChunkTime));  // still playing
  ASSERT_EQ(StartReminderSound(player, path, 0), SoundStart::Streamed);
  ASSERT_TRUE(Advance(10s));  // played to the end
  ASSERT_EQ(StartReminderSound(player, path, 0), SoundStart::Streamed);

  const auto opens = Events(CaptureKind::Open);
  const auto closes = Events(CaptureKind::Close);
  ASSERT_EQ(opens.size(), 3u);
  // The third device is still open here, as the player closes it when it goes out of scope.
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[0].device, opens[0].device);
  EXPECT_EQ(closes[1].device, opens[1].device);
}

TEST_F(ReminderSoundTest, APlayerThatIsNotOpenPlaysNothing) {
  SoundPlayer player;
  // With a sound loaded, the failures below come from the missing device and not from an empty
  // sound.
  ASSERT_TRUE(LoadSound(u"\\Windows\\Alarm1.wav", player.sound));
  // With no device open, pausing, stopping and closing have nothing to do and report success, so
  // callers need not check first.
  EXPECT_TRUE(PausePlayer(player));
  EXPECT_TRUE(StopPlayer(player));
  EXPECT_TRUE(ClosePlayer(player));
  // The stop inside succeeds without a device, so this fails while queueing the first chunk;
  // PlayLooped fails earlier, at its reset.
  EXPECT_FALSE(PlayStreamed(player));
  EXPECT_FALSE(PlayLooped(player, 2));
  EXPECT_FALSE(IsPlaying(player));
  EXPECT_TRUE(platform::CaptureLog().empty());
}

}  // namespace
}  // namespace qv::notify
