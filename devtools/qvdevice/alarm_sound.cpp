#include "devtools/qvdevice/alarm_sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace qv::devtools {

namespace {

constexpr std::uint32_t kRate = 22050;
constexpr std::uint32_t kFrames = kRate * 6 / 10;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, std::string_view tag) {
  out.insert(out.end(), tag.begin(), tag.end());
}

// One struck note: a fast attack, an exponential fall, a soft octave above.
double Note(double t, double start, double frequency) {
  if (t < start) return 0.0;
  const double s = t - start;
  const double attack = std::min(1.0, s / 0.004);
  const double decay = std::exp(-s * 7.0);
  const double phase = 2.0 * std::numbers::pi * frequency * s;
  return attack * decay * (std::sin(phase) + 0.25 * std::sin(2.0 * phase));
}

}  // namespace

std::vector<std::uint8_t> MakeAlarmWave() {
  constexpr std::uint32_t dataBytes = kFrames * 2;
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVEfmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // E6 then C6, the second struck while the first still rings; the last 20 ms fade
    // to silence so that the end does not click.
    const double fade = std::min(1.0, static_cast<double>(kFrames - i) / (kRate / 50));
    const double v = 0.35 * fade * (Note(t, 0.0, 1318.51) + Note(t, 0.18, 1046.50));
    const auto sample = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
    Put16(out, static_cast<std::uint16_t>(sample));
  }
  return out;
}

}  // namespace qv::devtools
