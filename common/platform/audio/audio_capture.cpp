/*
 * Records what the capture device is asked to do, both in a process-wide list and as text lines in
 * a file other processes can read. RecordCaptureEvent is the way in: it formats an event, then
 * appends the line and stores the event under one mutex, which CaptureLog and ClearCaptureLog also
 * take. The backend, the pace and the file path come from registry values that are read again on
 * each call, so a changed setting applies from the next call on.
 */
#include "common/platform/audio/audio_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

#include "common/platform/audio/audio_internal.h"
#include "common/platform/clock.h"
#include "common/platform/device/device.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"

namespace qv::platform {

namespace {

struct Log {
  std::mutex mutex;
  std::vector<CaptureEvent> events;
};

// Never destroyed: audio threads of devices left open may still record while the
// process ends.
Log& TheLog() {
  static Log* log = new Log;
  return *log;
}

// Gives nullopt when the key cannot be opened, so callers treat a missing key like a missing value
// and use their defaults.
std::optional<std::u16string> DeviceSetting(std::u16string_view name) {
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDeviceClockKey, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  auto value = RegReadString(key, name);
  RegCloseKey(key);
  return value;
}

const char* KindName(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::Open:
      return "open";
    case CaptureKind::Write:
      return "write";
    case CaptureKind::Loop:
      return "loop";
    case CaptureKind::Done:
      return "done";
    case CaptureKind::Pause:
      return "pause";
    case CaptureKind::Restart:
      return "restart";
    case CaptureKind::Reset:
      return "reset";
    case CaptureKind::Close:
      return "close";
    case CaptureKind::Sound:
      return "sound";
  }
  return "?";
}

// Failures are dropped: if the file cannot be opened or written, the event still reaches the
// in-memory log.
void AppendToFile(const std::string& line) {
  const std::filesystem::path path = CaptureFilePath();
  // O_APPEND moves each write to the current end of the file, so processes sharing it do not
  // overwrite each other.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // One write per line, so that lines of several processes never mix.
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

namespace audio_internal {

Backend SelectedBackend() {
  const auto value = DeviceSetting(kAudioDeviceValue);
  if (value && EqualsNoCase(*value, u"capture")) return Backend::Capture;
  if (value && EqualsNoCase(*value, u"null")) return Backend::Null;
  return Backend::Alsa;
}

bool CapturePaceInstant() {
  const auto value = DeviceSetting(kAudioCapturePaceValue);
  return value && EqualsNoCase(*value, u"instant");
}

void RecordCaptureEvent(CaptureEvent event) {
  // Formatted before the lock, so hashing a large buffer does not hold up other threads, and
  // before the move below empties the event.
  const std::string line = FormatCaptureEvent(event) + "\n";
  Log& log = TheLog();
  // The mutex is not recursive: nothing called while it is held may record an event or read the
  // log.
  std::lock_guard lock(log.mutex);
  // The file is written under the log's lock too, so both hold the same order.
  AppendToFile(line);
  log.events.push_back(std::move(event));
}

}  // namespace audio_internal

std::vector<CaptureEvent> CaptureLog() {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  return log.events;
}

// Empties only the list in memory; lines already in the capture file stay.
void ClearCaptureLog() {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.events.clear();
}

// Multiplication wraps modulo 2^64. An empty span skips the loop and returns the starting value,
// cbf29ce484222325.
std::uint64_t CaptureDigest(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// A Loop event with device 2, buffer 3, count 1 and frame 4410 gives "2 loop buffer=3 pass=1
// frame=4410".
std::string FormatCaptureEvent(const CaptureEvent& e) {
  // The longest use, a Write with every number at its widest, needs about 100 characters.
  char buffer[200];
  std::string line = std::to_string(e.device) + " " + KindName(e.kind);
  switch (e.kind) {
    case CaptureKind::Open:
      std::snprintf(buffer, sizeof buffer, " channels=%u rate=%" PRIu32 " bits=%u",
                    unsigned{e.channels}, e.rate, unsigned{e.bits});
      line += buffer;
      break;
    case CaptureKind::Write:
      std::snprintf(buffer, sizeof buffer,
                    " buffer=%" PRIu32 " bytes=%zu flags=0x%" PRIx32 " loops=%" PRIu32
                    " fnv=%016" PRIx64,
                    e.buffer, e.data.size(), e.flags, e.loops, CaptureDigest(e.data));
      line += buffer;
      break;
    case CaptureKind::Loop:
      std::snprintf(buffer, sizeof buffer, " buffer=%" PRIu32 " pass=%" PRIu32, e.buffer, e.count);
      line += buffer;
      break;
    case CaptureKind::Done:
      std::snprintf(buffer, sizeof buffer, " buffer=%" PRIu32, e.buffer);
      line += buffer;
      break;
    case CaptureKind::Reset:
      std::snprintf(buffer, sizeof buffer, " returned=%" PRIu32, e.count);
      line += buffer;
      break;
    case CaptureKind::Sound:
      // A path has no fixed length, so it is appended directly instead of going through the
      // buffer.
      line += " path=" + ToUtf8(e.path);
      break;
    case CaptureKind::Pause:
    case CaptureKind::Restart:
    case CaptureKind::Close:
      break;
  }
  if (e.kind != CaptureKind::Sound) line += " frame=" + std::to_string(e.frame);
  return line;
}

std::filesystem::path CaptureFilePath() {
  // An empty value counts as unset and falls through to the default path.
  if (auto value = DeviceSetting(kAudioCaptureFileValue); value && !value->empty()) {
    return std::filesystem::path(ToUtf8(*value));
  }
  return RunFolder(DeviceRoot()) / "audio-capture.log";
}

}  // namespace qv::platform
