// The WAVE reader: the plain layout only, read field by field from the file.
#include <array>
#include <cstring>

#include "common/platform/files.h"
#include "notify/sound/reminder_sound.h"

namespace qv::notify {

namespace {

// The fixed head of the file: everything up to the first sample.
constexpr std::uint64_t kHeadSize = 44;

// Reads the fields in order; the first failed or short read fails every later one.
class FieldReader {
 public:
  explicit FieldReader(const platform::FileHandle& file) : file_(file) {}

  bool ok() const { return ok_; }

  void Read(void* buffer, std::uint32_t count) {
    std::uint32_t got = 0;
    ok_ = ok_ && platform::ReadFile(file_, buffer, count, &got) && got == count;
  }
  void Expect(const char* tag, std::uint32_t count) {
    std::array<char, 8> bytes{};
    Read(bytes.data(), count);
    ok_ = ok_ && std::memcmp(bytes.data(), tag, count) == 0;
  }
  std::uint16_t U16() {
    std::array<std::uint8_t, 2> b{};
    Read(b.data(), 2);
    return ok_ ? static_cast<std::uint16_t>(b[0] | (b[1] << 8)) : 0;
  }
  std::uint32_t U32() {
    std::array<std::uint8_t, 4> b{};
    Read(b.data(), 4);
    return ok_ ? b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24) : 0;
  }

 private:
  const platform::FileHandle& file_;
  bool ok_ = true;
};

}  // namespace

bool LoadSound(std::u16string_view path, Sound& sound) {
  sound = Sound{};
  platform::FileHandle file = platform::CreateFile(
      path, platform::GENERIC_READ, platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
  if (!file) return false;

  FieldReader in(file);
  Sound loaded;
  in.Expect("RIFF", 4);
  in.U32();  // RIFF size
  // The form type and the format chunk's tag together: a format chunk anywhere else
  // is not read.
  in.Expect("WAVEfmt ", 8);
  in.U32();  // format chunk size: 16 is assumed, a longer chunk fails at "data"
  platform::WAVEFORMATEX& format = loaded.format;
  format.wFormatTag = in.U16();
  format.nChannels = in.U16();
  format.nSamplesPerSec = in.U32();
  format.nAvgBytesPerSec = in.U32();
  format.nBlockAlign = in.U16();
  format.wBitsPerSample = in.U16();
  format.cbSize = 0;
  in.Expect("data", 4);
  const std::uint32_t dataSize = in.U32();
  if (!in.ok() || format.nBlockAlign == 0) return false;

  loaded.blockSize = format.nBlockAlign;
  loaded.blockCount = dataSize / format.nBlockAlign;
  const std::uint32_t length = loaded.ByteLength();
  // A size that the file cannot hold is a short read: refused before the buffer is made.
  const auto fileSize = platform::GetFileSize(file);
  if (!fileSize || *fileSize < kHeadSize + length) return false;
  loaded.data.resize(length);
  if (length > 0) in.Read(loaded.data.data(), length);
  if (!in.ok()) return false;
  sound = std::move(loaded);
  return true;
}

}  // namespace qv::notify
