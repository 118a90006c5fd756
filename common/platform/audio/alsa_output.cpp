// PCM output over ALSA.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <mutex>

#include "common/platform/audio/audio_internal.h"

namespace qv::platform::audio_internal {

namespace {

// A buffer of a tenth of a second: short enough that a reset is heard at once, long
// enough that a busy desktop does not starve it.
constexpr unsigned kLatencyMicroseconds = 100000;

// ALSA prints its configuration errors (no card, no "default") to stderr; a machine
// without sound is a normal case here, so they are kept quiet.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaOnce() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsaError); });
}

class AlsaOutput final : public PcmOutput {
 public:
  AlsaOutput(snd_pcm_t* pcm, std::uint32_t frameBytes) : pcm_(pcm), frameBytes_(frameBytes) {}
  ~AlsaOutput() override {
    // The last buffers written are still in the device: let them sound out.
    if (!discarded_) snd_pcm_drain(pcm_);
    snd_pcm_close(pcm_);
  }
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  bool Write(const std::uint8_t* data, std::uint32_t frames) override {
    discarded_ = false;
    while (frames > 0) {
      snd_pcm_sframes_t written = snd_pcm_writei(pcm_, data, frames);
      if (written < 0) {
        // An underrun after a pause, or a suspend: recover and go on.
        if (snd_pcm_recover(pcm_, static_cast<int>(written), 1) < 0) return false;
        continue;
      }
      data += static_cast<std::size_t>(written) * frameBytes_;
      frames -= static_cast<std::uint32_t>(written);
    }
    return true;
  }

  void Discard() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    discarded_ = true;
  }

 private:
  snd_pcm_t* pcm_;
  std::uint32_t frameBytes_;
  bool discarded_ = false;
};

}  // namespace

AlsaOpen OpenAlsaOutput(const WAVEFORMATEX& format, bool nullOnly) {
  QuietAlsaOnce();
  AlsaOpen open;
  snd_pcm_t* pcm = nullptr;
  open.pacesItself = true;
  if (nullOnly || snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
    pcm = nullptr;
    open.pacesItself = false;
    if (snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
      open.result = MMSYSERR_NODRIVER;
      return open;
    }
  }
  const snd_pcm_format_t sampleFormat =
      format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                         format.nSamplesPerSec, 1, kLatencyMicroseconds) < 0) {
    snd_pcm_close(pcm);
    open.result = WAVERR_BADFORMAT;
    return open;
  }
  open.output = std::make_unique<AlsaOutput>(pcm, format.nBlockAlign);
  return open;
}

}  // namespace qv::platform::audio_internal
