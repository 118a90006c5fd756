// The device clock: the host's clock moved by an offset kept in the device registry, so
// that a device can live at another date than the host without touching the host.
//
// Rules kept on purpose (tests pin each one):
//  1. Device UTC now = host UTC now + the offset in seconds stored as REG_SZ decimal text
//     in HKEY_LOCAL_MACHINE\Platform\Device, value "ClockOffsetSeconds". A missing or
//     unreadable value means no offset. The value is read at every call, so a change made
//     by qvdevice is seen at once by every program.
//  2. A clock override (for tests) replaces the device UTC now entirely: the offset is
//     not applied to it. Nothing else in the suite reads the host clock for the date.
//  3. Local time is the device UTC now converted with FileTimeToLocalFileTime (the zone's
//     offset at that moment).
//
// Threading: every call may be made from any thread. The override is process-wide; a
// test sets it before it starts threads that read the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/platform/errors.h"
#include "common/platform/time.h"

namespace qv::platform {

inline constexpr std::u16string_view kDeviceClockKey = u"Platform\\Device";
inline constexpr std::u16string_view kClockOffsetValue = u"ClockOffsetSeconds";

// The device clock (rules 1 to 3).
FileTime GetSystemTimeAsFileTime();
void GetSystemTime(SystemTime* systemTime);
void GetLocalTime(SystemTime* systemTime);

// The host's own clock, without offset or override.
FileTime HostSystemTimeAsFileTime();

// The stored offset in seconds (0 when none).
std::int64_t DeviceClockOffsetSeconds();
// Stores the offset; ERROR_SUCCESS or the registry's error.
ErrorCode SetDeviceClockOffsetSeconds(std::int64_t seconds);
// Sets the offset so that the device's local time is `local` now (whole seconds, rounded
// up: the clock reads `local` plus less than a second);
// ERROR_INVALID_PARAMETER for a time that is not valid.
ErrorCode SetDeviceLocalTime(const SystemTime& local);
// Removes the offset: the device follows the host again.
ErrorCode ResetDeviceClock();

// Replaces the device's UTC now for this process (nullopt: back to the real clock).
void SetClockOverride(std::optional<FileTime> utcNow);
std::optional<FileTime> ClockOverride();

// A test's clock: pins the device's UTC now while it lives, moves only when told, and
// puts back the override it found.
class ScopedClockOverride {
 public:
  explicit ScopedClockOverride(FileTime utcNow) : previous_(ClockOverride()), now_(utcNow) {
    SetClockOverride(now_);
  }
  ScopedClockOverride(const ScopedClockOverride&) = delete;
  ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;
  ~ScopedClockOverride() { SetClockOverride(previous_); }

  FileTime Now() const { return now_; }
  void Set(FileTime utcNow) {
    now_ = utcNow;
    SetClockOverride(now_);
  }
  void AdvanceSeconds(std::int64_t seconds) {
    now_.value +=
        static_cast<std::uint64_t>(seconds * static_cast<std::int64_t>(kFileTimePerSecond));
    SetClockOverride(now_);
  }

 private:
  std::optional<FileTime> previous_;
  FileTime now_;
};

}  // namespace qv::platform
