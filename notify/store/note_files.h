// Note files: one file per alarm note in the alarm-note folder, its name carrying the
// alarm time and, while an alarm is pending, the notification handle:
//   "<folder>\YYYYMMDDhhmm]<HANDLE8>]<name>.pwi"   armed
//   "<folder>\YYYYMMDDhhmm]<name>.pwi"             not armed
// Arming, snoozing and dismissing a note are renames of its file.
//
// Rules kept on purpose (tests pin each one):
//  1. A name longer than 192 characters builds no path, and so does an empty name or
//     one that holds "\" or "/" or is "." or "..": a note file always lies in the
//     alarm-note folder. A path or launcher argument text that does not fit a
//     260-character buffer with its terminator (260 characters or more) is refused as
//     well: no file is moved and no notification is made; nothing is ever cut short.
//     The launcher's text "OpenAlarmNote <armed path>" is the longest, so a name of more
//     than 186 characters builds paths but cannot be armed.
//  2. ParseNotePath reads only the file name after the last "\"; the name stops at its
//     first "." (so "a.b" reads as "a"), and an unarmed name whose time lies ahead is
//     armed as a side effect of being read.
//  3. A failed rename while arming clears the notification just made, so no
//     notification names a file that does not exist.
//  4. DeleteNoteFile does not arm an unarmed note before deleting it.
//  5. A handle field is read as 32 bits: a character that is not a hexadecimal digit
//     counts as 0, and of more than 8 digits only the last 8 count.
//
// Threading: any thread; the alarm-note folder's path is computed once per process (it
// is the same device path on every device).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/notifications/notifications.h"
#include "common/platform/time.h"

namespace qv::notify {

using platform::NotificationHandle;
using platform::SystemTime;

inline constexpr std::size_t kMaxNoteName = 192;
inline constexpr std::size_t kMaxNotePath = 260;
inline constexpr char16_t kNoteFolderName[] = u"QuorvaneAlarmNotes";
inline constexpr char16_t kNoteExtension[] = u".pwi";
// The launcher the notification starts, found by the platform's search rules.
inline constexpr char16_t kNotesLauncherName[] = u"QuorvaneNotesLauncher.exe";

// What a note file's name tells.
struct NoteFileInfo {
  std::u16string name;
  SystemTime time{4501, 1, 0, 1, 0, 0, 0, 0};  // rejected by every validity test
  NotificationHandle handle{};
};

// The personal folder followed by "\QuorvaneAlarmNotes". Nothing is created.
const std::u16string& NoteFolderPath();
// Makes the alarm-note folder when it is missing; true when it exists afterwards.
bool CreateNoteFolder();

// The full path of the note file; nullopt when the name is refused (rule 1).
std::optional<std::u16string> BuildNotePath(std::u16string_view name, const SystemTime& time,
                                            NotificationHandle handle);

// The note file's name read back; nullopt when it is not a note file name (or the path
// is too long, rule 1). An unarmed name whose time lies ahead is armed (rule 2).
std::optional<NoteFileInfo> ParseNotePath(std::u16string_view path);
// The same without arming: what the name says, nothing changed.
std::optional<NoteFileInfo> ReadNotePath(std::u16string_view path);

// The 12-character time field "YYYYMMDDhhmm".
std::optional<SystemTime> ParseNoteTime(std::u16string_view field);

// Sets (handle 0: creates) the notification that starts the launcher with
// "OpenAlarmNote <text>" at `time`; its handle, or 0.
NotificationHandle SetLauncherNotification(NotificationHandle handle, std::u16string_view text,
                                           const SystemTime& time);

// True when the note's armed path and its launcher text fit their buffers (rule 1).
bool ArmedNoteFits(std::u16string_view name, const SystemTime& time);
// Arms the unarmed note file (name, time); the new handle, or 0 when nothing was armed:
// the time is not valid or lies before the device's local time now, the name is refused,
// or the file cannot be renamed.
NotificationHandle ArmNoteFile(std::u16string_view name, const SystemTime& time);
// Moves the note to `newTime` and arms it again (snooze). False, changing nothing, when
// a time is not valid, the new time lies before now or equals the old one, or the name
// cannot be armed; false after the move when arming fails. The old notification is left
// for the caller.
bool RescheduleNoteFile(std::u16string_view name, const SystemTime& oldTime,
                        NotificationHandle oldHandle, const SystemTime& newTime);
// Renames the note to its unarmed name, made unique (dismiss); the rename's result is
// not reported, and the notification is left for the caller. Always true.
bool DisarmNoteFile(std::u16string_view name, const SystemTime& time, NotificationHandle handle);
// Clears the note's notification (when armed) and deletes the file.
void DeleteNoteFile(std::u16string_view path);

// Time helpers shared with the reminder window.
bool IsValidNoteTime(const SystemTime& time);  // year 1900 to 2999
SystemTime AddMinutes(const SystemTime& time, std::int64_t minutes);
SystemTime AddDays(const SystemTime& time, int days);
// <0, 0, >0 as a is before, equal to, after b.
int CompareTimes(const SystemTime& a, const SystemTime& b);

}  // namespace qv::notify
