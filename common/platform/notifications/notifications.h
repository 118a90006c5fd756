// Timed notifications: a program to start with an argument text at a local time, kept in
// the device's notification table until it fires or is cleared. NotificationService
// (notification_service.h) starts them; qvdevice notify lists and fires them.
//
// Rules kept on purpose (tests pin each one):
//  1. Handles are never 0 and never reused while the device lives: not after a clear,
//     not after a notification fired, not by another process. They fit 32 bits (note
//     file names carry them as 8 hexadecimal digits).
//  2. CeSetUserNotificationEx with kNoNotification makes a new notification; with a
//     handle it changes that notification in place (time, program, arguments) and
//     returns the same handle. A handle that was cleared, has fired or never was is
//     refused (kNoNotification, ERROR_INVALID_HANDLE).
//  3. Only CNT_TIME triggers are kept. The start time is the device's local time as its
//     clock reads it (offset and zone included), milliseconds kept; a time in the past is
//     accepted and fires at the next look. dwEvent and stEndTime are not used.
//  4. The program is a device path or a bare "NAME.exe", started through CreateProcess
//     (process.h) with the argument text as its whole command line. It is not looked up
//     when the notification is made: a missing program fails only when it fires.
//  5. FireDueNotifications claims what is due and removes it in one transaction, and
//     only then starts the programs: each notification is started at most once, even with
//     several callers in several processes; a crash between the two loses it rather than
//     starting it twice.
//  6. Every change is committed when the call returns and seen by every process.
//
// Threading: every call may be made from any thread. The calls of one process share one
// connection to the table (a file of its own in `.system/`, SQLite in WAL mode) and take
// turns on it; FireDueNotifications lets go of it before it starts the programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/time.h"

namespace qv::platform {

// A notification's handle; kNoNotification (0) is none.
enum class NotificationHandle : std::uint32_t {};
inline constexpr NotificationHandle kNoNotification{};
constexpr std::uint32_t ToUint(NotificationHandle handle) {
  return static_cast<std::uint32_t>(handle);
}

// Trigger types; only CNT_TIME is kept (rule 3).
inline constexpr std::uint32_t CNT_EVENT = 1;
inline constexpr std::uint32_t CNT_TIME = 2;
inline constexpr std::uint32_t CNT_PERIOD = 3;
inline constexpr std::uint32_t CNT_CLASSICTIME = 4;

struct CeNotificationTrigger {
  std::uint32_t dwType = CNT_TIME;
  std::uint32_t dwEvent = 0;
  std::u16string lpszApplication;  // device path or bare "NAME.exe"
  std::u16string lpszArguments;    // the started program's whole command line
  SystemTime stStartTime;          // local device time
  SystemTime stEndTime;            // not used by CNT_TIME
};

// Makes (existing == kNoNotification) or changes a notification (rule 2). The handle, or
// kNoNotification with the last error set: ERROR_INVALID_PARAMETER for a null trigger,
// another trigger type, an empty program, a text holding NUL or an invalid start time;
// ERROR_INVALID_HANDLE (rule 2); the table's error when it cannot be written.
NotificationHandle CeSetUserNotificationEx(NotificationHandle existing,
                                           const CeNotificationTrigger* trigger);

// Removes a notification. False, with ERROR_INVALID_HANDLE, when there is none by that
// handle (cleared, fired, never made); false with the table's error when it cannot be
// written.
bool CeClearUserNotification(NotificationHandle handle);

// One notification of the table.
struct NotificationInfo {
  NotificationHandle handle = kNoNotification;
  SystemTime time;  // local device time
  std::u16string program;
  std::u16string arguments;
  bool operator==(const NotificationInfo&) const = default;
};

// All notifications, by time, then handle. Nothing (last error set) when the table cannot
// be read; an empty list when there are none.
std::optional<std::vector<NotificationInfo>> ListNotifications();

// A notification that FireDueNotifications claimed, and whether its program started.
struct FiredNotification {
  NotificationInfo info;
  bool started = false;
  std::string error;  // why it did not start
};

// Claims every notification due at the device's local time now (time <= now), removes
// them, then starts their programs in the order of ListNotifications (rule 5). Nothing
// (last error set) when the table cannot be written; what was claimed is then untouched.
std::optional<std::vector<FiredNotification>> FireDueNotifications();

// The time of the first notification (local device time), or nothing when there is
// none or the table cannot be read.
std::optional<SystemTime> NextNotificationTime();
// The same as a local file time, to the 100 ns the table keeps (a timer set to the
// millisecond before it would find nothing due).
std::optional<FileTime> NextNotificationLocalFileTime();

// The host file of the current device's table (in `.system/`), for those that watch it.
std::filesystem::path NotificationTableFile(const std::filesystem::path& root);

// Makes the table's file of the current device when it is missing; false, with the last
// error set, when it cannot be made or is not ours. Every call above does it on first use.
bool OpenNotificationTable();

}  // namespace qv::platform
