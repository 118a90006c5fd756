// The simple file player, played on the sound file and settings that a new device gets.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/audio/audio_capture.h"
#include "common/platform/audio/wave_out.h"
#include "common/platform/clock.h"
#include "common/platform/registry/registry.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

// Needs at + 3 to lie inside `b`; the tests check the file's size before they rely on fixed
// offsets.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

class PlaySoundTest : public testing::DeviceTest {
 protected:
  // The backend is chosen when a device is opened, so the setting must be written before the first
  // sound. The capture log belongs to the process and is emptied of what earlier tests left. With
  // the clock in place, sound moves only when a test advances it.
  void SetUp() override {
    DeviceTest::SetUp();
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kDeviceClockKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, kAudioDeviceValue, u"capture"), ERROR_SUCCESS);
    RegCloseKey(key);
    ClearCaptureLog();
    clock_.emplace();
  }
  void TearDown() override {
    // The player outlives each test, so its sound is stopped and its device closed here, while the
    // test clock and the base class's set-up still stand.
    sndPlaySoundW(nullptr, 0);
    clock_.reset();
    DeviceTest::TearDown();
  }

  // Reads the file straight from the host, not through the player, so that the expected bytes do
  // not depend on the code under test. A file that cannot be opened gives an empty vector.
  std::vector<std::uint8_t> AlarmFile() const {
    std::ifstream in(HostPath("Windows/Alarm1.wav"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Optional so that SetUp and TearDown decide when the clock starts and ends, not the fixture's
  // constructor and destructor.
  std::optional<ScopedCaptureClock> clock_;
};

// The reminder player reads only the plainest layout: a 16-byte format chunk with "data"
// right behind it, whole blocks, and more than two 4096-byte chunks so that it streams.
TEST_F(PlaySoundTest, ANewDeviceHasAPlainPcmAlarmSound) {
  const auto wave = AlarmFile();
  // 44 bytes are the 12 of the RIFF header, 8 + 16 of the format chunk and 8 of the data chunk's
  // header; the samples start right behind them.
  ASSERT_GE(wave.size(), 44u);
  EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
  // The RIFF size leaves out the tag and the size field itself, hence the 8.
  EXPECT_EQ(Le32(wave, 4), wave.size() - 8);
  EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(wave, 16), 16u);
  const WAVEFORMATEX format{Le16(wave, 20),
                            Le16(wave, 22),
                            Le32(wave, 24),
                            Le32(wave, 28),
                            Le16(wave, 32),
                            Le16(wave, 34),
                            0};
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  // A query checks the format without leaving a device open, so neither a handle nor a callback is
  // needed.
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &format, nullptr, 0, WAVE_FORMAT_QUERY),
            MMSYSERR_NOERROR);
  EXPECT_EQ(std::string(wave.begin() + 36, wave.begin() + 40), "data");
  const std::uint32_t dataSize = Le32(wave, 40);
  EXPECT_EQ(dataSize, wave.size() - 44);
  EXPECT_EQ(dataSize % format.nBlockAlign, 0u);
  EXPECT_GT(dataSize, 8192u);
  // A chime, not silence, that ends quietly.
  int loudest = 0;
  // Steps by one 16-bit sample. The cast to a signed type matters: the bytes FF FF are -1, not
  // 65535.
  for (std::size_t at = 44; at + 1 < wave.size(); at += 2) {
    loudest = std::max(loudest, std::abs(static_cast<std::int16_t>(Le16(wave, at))));
  }
  EXPECT_GT(loudest, 8000);
  EXPECT_LT(std::abs(static_cast<std::int16_t>(Le16(wave, wave.size() - 2))), 100);
}

TEST_F(PlaySoundTest, ANewDeviceSoundsItsReminders) {
  HKey key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"ControlPanel\\Notifications\\Reminders", &key),
            ERROR_SUCCESS);
  // A missing value reads as 0 and fails the check, so these lines also prove that each value
  // exists.
  EXPECT_EQ(RegReadDword(key, u"Options").value_or(0) & 1u, 1u);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"ControlPanel\\Volume", &key), ERROR_SUCCESS);
  EXPECT_NE(RegReadDword(key, u"Volume").value_or(0), 0u);
  EXPECT_EQ(RegReadDword(key, u"Mute").value_or(0) & 3u, 3u);
}

TEST_F(PlaySoundTest, AnAsynchronousSoundStartsAndPlaysTheFileToItsEnd) {
  const auto wave = AlarmFile();
  // The path is spelled in a different case from the file's name on the host, so the lookup must
  // ignore case. The log keeps the spelling of the caller.
  ASSERT_TRUE(sndPlaySoundW(u"\\WINDOWS\\alarm1.wav", SND_ASYNC | SND_FILENAME));
  // It has started and waits for the clock: nothing has come back yet.
  auto log = CaptureLog();
  // These three events are recorded on the calling thread before sndPlaySoundW returns, so no
  // waiting is needed. A Done cannot be among them, because the clock has not moved.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].kind, CaptureKind::Sound);
  EXPECT_EQ(log[0].path, u"\\WINDOWS\\alarm1.wav");
  EXPECT_EQ(log[1].kind, CaptureKind::Open);
  EXPECT_EQ(log[1].rate, Le32(wave, 24));
  EXPECT_EQ(log[2].kind, CaptureKind::Write);
  EXPECT_EQ(log[2].data, std::vector<std::uint8_t>(wave.begin() + 44, wave.end()));
  // Two seconds have to cover the whole file. Advance returns once the callback has been
  // delivered, so the log can be read at once.
  ASSERT_TRUE(clock_->Advance(2s));
  log = CaptureLog();
  // There is no Close event: a finished sound keeps its device open until the next call or
  // TearDown.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3].kind, CaptureKind::Done);
  // Frames, not bytes: the sound is taken to be mono with 16 bits, 2 bytes a frame.
  EXPECT_EQ(log[3].frame, (wave.size() - 44) / 2);
}

TEST_F(PlaySoundTest, ANewSoundStopsTheOneStillPlaying) {
  ASSERT_TRUE(sndPlaySoundW(u"\\Windows\\Alarm1.wav", SND_ASYNC));
  ASSERT_TRUE(clock_->Advance(100ms));
  ASSERT_TRUE(sndPlaySoundW(u"\\Windows\\Alarm1.wav", SND_ASYNC));
  std::vector<std::string> kinds;
  for (const auto& e : CaptureLog()) {
    // The kind is the second word of the formatted line, cut out between its first and second
    // space. If no second space follows, the length is huge and substr takes the rest.
    const std::string line = FormatCaptureEvent(e);
    kinds.push_back(
        line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"sound", "open", "write", "reset", "done", "close",
                                             "sound", "open", "write"}));
  // Entry 3 is the reset. 100 ms at 22050 frames a second is 2205 frames, so the first sound was
  // stopped exactly where the clock stood.
  EXPECT_EQ(CaptureLog()[3].frame, 2205u);
}

TEST_F(PlaySoundTest, AFileThatIsNoPlayableWaveIsRefused) {
  const auto wave = AlarmFile();
  auto write = [&](const char* name, std::vector<std::uint8_t> bytes) {
    std::ofstream out(HostPath(std::string("Windows/") + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  };
  // Byte 20 is the low byte of the format tag. With 2 there the file still parses, and it is
  // waveOutOpen that refuses it.
  auto adpcm = wave;
  adpcm[20] = 2;
  write("adpcm.wav", adpcm);
  // Cut at 30 bytes, the format chunk promises 16 bytes but only 30 - 12 - 8 = 10 are left.
  write("cut.wav", std::vector<std::uint8_t>(wave.begin(), wave.begin() + 30));
  auto riff = wave;
  riff[0] = 'X';
  write("riff.wav", riff);
  for (const char16_t* name : {u"\\Windows\\Missing.wav", u"\\Windows\\adpcm.wav",
                               u"\\Windows\\cut.wav", u"\\Windows\\riff.wav"}) {
    EXPECT_FALSE(sndPlaySoundW(name, SND_ASYNC));
  }
  // No Open event may appear: each of the four files has to fail before a device exists.
  for (const auto& e : CaptureLog())
    EXPECT_EQ(e.kind, CaptureKind::Sound);
}

}  // namespace
}  // namespace qv::platform
