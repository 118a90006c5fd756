// The alarm sound that a new device gets as \Windows\Alarm1.wav: a short two-note chime
// made here, so that the device needs no sound file from elsewhere.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::devtools {

inline constexpr char16_t kAlarmSoundPath[] = u"\\Windows\\Alarm1.wav";

// A RIFF WAVE file, 16-bit mono PCM at 22050 per second, about 0.6 s: the 16-byte
// format chunk followed directly by the data chunk, as the plainest readers expect.
std::vector<std::uint8_t> MakeAlarmWave();

}  // namespace qv::devtools
