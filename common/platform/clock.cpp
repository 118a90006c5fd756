/*
 * Computes the device's date and time and stores the offset that moves it. A reading uses the
 * process-wide override when one is set; otherwise it adds the offset parsed from the registry to
 * the host's UTC time, and the calendar forms are converted from that result. The setters change
 * the registry value first and signal the timer change afterwards. Readings that go through the
 * registry or a conversion put back the caller's last error.
 */
#include "common/platform/clock.h"

#include <charconv>
#include <chrono>
#include <mutex>
#include <string>

#include "common/platform/device/device.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr std::uint64_t kFileTimeAt1970 = 116'444'736'000'000'000ULL;

struct OverrideState {
  std::mutex mutex;
  // Guarded by the mutex; nullopt means that no override is set.
  std::optional<FileTime> now;
};

OverrideState& Override() {
  static OverrideState state;
  return state;
}

// Reading the clock is not an operation that fails: the caller's last error survives it.
class KeepLastError {
 public:
  KeepLastError() : code_(GetLastError()), text_(LastErrorText()) {}
  ~KeepLastError() { SetLastError(code_, text_); }
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

 private:
  ErrorCode code_;
  std::string text_;
};

// The whole text must be one decimal number: "-3600" gives -3600, while "60s", a leading space or
// "+", and a value beyond 64 bits give nullopt.
std::optional<std::int64_t> ParseSeconds(std::u16string_view text) {
  const std::string digits = ToUtf8(text);
  std::int64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (ec != std::errc() || ptr != end || digits.empty()) return std::nullopt;
  return value;
}

FileTime AddSeconds(FileTime t, std::int64_t seconds) {
  // A negative count wraps and the addition wraps back: -1 becomes 2^64 minus one second of units,
  // so the sum is one second earlier.
  const auto units = static_cast<std::uint64_t>(seconds) * kFileTimePerSecond;  // wraps
  return FileTime{t.value + units};
}

}  // namespace

FileTime HostSystemTimeAsFileTime() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto units =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
          sinceEpoch);
  return FileTime{kFileTimeAt1970 + static_cast<std::uint64_t>(units.count())};
}

std::int64_t DeviceClockOffsetSeconds() {
  // Declared first so that it is destroyed last, after the registry calls, which may set a last
  // error of their own.
  KeepLastError keep;
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDeviceClockKey, &key) != ERROR_SUCCESS) return 0;
  const std::optional<std::u16string> text = RegReadString(key, kClockOffsetValue);
  RegCloseKey(key);
  if (!text) return 0;
  return ParseSeconds(*text).value_or(0);
}

ErrorCode SetDeviceClockOffsetSeconds(std::int64_t seconds) {
  HKey key;
  ErrorCode rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, kDeviceClockKey, &key);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegWriteString(key, kClockOffsetValue, ToUtf16(std::to_string(seconds)));
  RegCloseKey(key);
  // Signalled only after the value is written, so that a watcher woken by it reads the new offset.
  if (rc == ERROR_SUCCESS) MarkTimersChanged();
  return rc;
}

// Measures against the host clock, not the device clock, so an offset already stored is replaced
// and not added to.
ErrorCode SetDeviceLocalTime(const SystemTime& local) {
  FileTime localFileTime;
  FileTime utc;
  if (!SystemTimeToFileTime(local, &localFileTime) ||
      !LocalFileTimeToFileTime(localFileTime, &utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  // Whole seconds, rounded up: the device's clock then reads `local` plus less than a
  // second, never the second before it.
  const auto difference = static_cast<std::int64_t>(utc.value - HostSystemTimeAsFileTime().value);
  const auto perSecond = static_cast<std::int64_t>(kFileTimePerSecond);
  // Division truncates toward zero, which already rounds a negative difference up, so only a
  // positive remainder adds one: 2.5 s gives 2 + 1 = 3, -2.5 s gives -2.
  const std::int64_t seconds = difference / perSecond + (difference % perSecond > 0 ? 1 : 0);
  return SetDeviceClockOffsetSeconds(seconds);
}

ErrorCode ResetDeviceClock() {
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDeviceClockKey, &key) != ERROR_SUCCESS) {
    return ERROR_SUCCESS;  // no key, no offset
  }
  ErrorCode rc = RegDeleteValue(key, kClockOffsetValue);
  RegCloseKey(key);
  // A value that is already gone counts as success, so a second reset does no harm.
  if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
  if (rc == ERROR_SUCCESS) MarkTimersChanged();
  return rc;
}

void SetClockOverride(std::optional<FileTime> utcNow) {
  OverrideState& state = Override();
  std::lock_guard lock(state.mutex);
  state.now = utcNow;
}

std::optional<FileTime> ClockOverride() {
  OverrideState& state = Override();
  std::lock_guard lock(state.mutex);
  return state.now;
}

FileTime GetSystemTimeAsFileTime() {
  if (const std::optional<FileTime> pinned = ClockOverride()) return *pinned;
  return AddSeconds(HostSystemTimeAsFileTime(), DeviceClockOffsetSeconds());
}

void GetSystemTime(SystemTime* systemTime) {
  if (systemTime == nullptr) return;
  KeepLastError keep;
  FileTimeToSystemTime(GetSystemTimeAsFileTime(), systemTime);
}

void GetLocalTime(SystemTime* systemTime) {
  if (systemTime == nullptr) return;
  KeepLastError keep;
  FileTime local;
  // When the zone conversion fails, the caller's structure keeps its old contents.
  if (FileTimeToLocalFileTime(GetSystemTimeAsFileTime(), &local)) {
    FileTimeToSystemTime(local, systemTime);
  }
}

}  // namespace qv::platform
