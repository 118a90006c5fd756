// What the files of the audio service share: the PCM outputs behind a device, the device
// setting, and the capture log's writer. Not for use outside common/platform/audio.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/platform/audio/audio_capture.h"
#include "common/platform/audio/wave_out.h"

namespace qv::platform::audio_internal {

enum class Backend { Alsa, Null, Capture };

// The device setting of the current device ("alsa" when missing or unknown).
Backend SelectedBackend();
// "instant" in the capture pace setting.
bool CapturePaceInstant();

// Appends to the in-process log and to the capture file.
void RecordCaptureEvent(CaptureEvent event);

// A PCM stream on the host. Used by the device's audio thread only.
class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  // Hands `frames` frames to the host device, waiting while its buffer is full. False on
  // an error the device did not recover from.
  virtual bool Write(const std::uint8_t* data, std::uint32_t frames) = 0;
  // Drops what the host device still holds (a reset).
  virtual void Discard() = 0;
};

struct AlsaOpen {
  std::unique_ptr<PcmOutput> output;
  MMRESULT result = MMSYSERR_NOERROR;
  // False for ALSA's "null" device, which takes data as fast as it is given.
  bool pacesItself = false;
};

// Opens ALSA's "default" device for `format`, or its "null" device when "default"
// cannot be opened (no sound card); `nullOnly` goes straight to "null".
// WAVERR_BADFORMAT when the device opened but refused the format, MMSYSERR_NODRIVER
// when neither could be opened.
AlsaOpen OpenAlsaOutput(const WAVEFORMATEX& format, bool nullOnly);

}  // namespace qv::platform::audio_internal
