/*
 * Keeps the state of an alarm note in its file name and changes that state by renaming the file.
 * BuildNotePath turns a name, a time and a handle into a path, and ReadName takes such a path
 * apart again. ArmNoteFile creates a notification first, because the handle becomes part of the
 * new name, then renames the file and only then gives the notification its final text.
 * Rescheduling passes through the unarmed name and ends in ArmNoteFile. No note is held in memory,
 * so a path or handle a caller keeps is out of date after a rename.
 */
#include "notify/store/note_files.h"

#include <cstdio>

#include "common/datetime/calendar.h"
#include "common/datetime/minute_time.h"
#include "common/files/file_names.h"
#include "common/platform/clock.h"
#include "common/platform/files.h"

namespace qv::notify {

namespace {

using platform::kNoNotification;

// The trailing blank separates the command from the path and counts towards the text's length: 14
// characters in all.
constexpr std::u16string_view kLauncherCommand = u"OpenAlarmNote ";
// The text of the notification made before the file has its armed name.
constexpr std::u16string_view kNoInfo = u"noinfo";
// The widest handle field; every handle is written with 8 digits.
constexpr NotificationHandle kWidestHandle{0xFFFFFFFFu};
constexpr std::size_t kTimeFieldLength = 12;

// A text that fits a buffer of kMaxNotePath characters with its terminator.
bool FitsBuffer(std::size_t length) {
  return length < kMaxNotePath;
}

bool IsAcceptedName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNoteName) return false;
  if (name == u"." || name == u"..") return false;
  return name.find_first_of(u"\\/") == std::u16string_view::npos;
}

// Widens each char on its own, which is right only for ASCII; BuildNotePath passes nothing but
// digits, hexadecimal letters and "]".
void AppendAscii(std::u16string& out, const char* text) {
  for (; *text != '\0'; ++text)
    out.push_back(static_cast<char16_t>(*text));
}

// The C library's reading of a decimal number: leading white space, a sign, then the
// digits up to the first other character ("0a" reads as 0, " 7" as 7, "" as 0).
long Wtol(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Cannot overflow with the fields ParseNoteTime passes, which have at most four characters.
  long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = value * 10 + (text[i] - u'0');
  return negative ? -value : value;
}

NotificationHandle ParseHandleField(std::u16string_view field) {
  std::uint32_t value = 0;
  for (char16_t c : field) {
    std::uint32_t digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = static_cast<std::uint32_t>(c - u'0');
    } else if (c >= u'a' && c <= u'f') {
      digit = static_cast<std::uint32_t>(c - u'a' + 10);
    } else if (c >= u'A' && c <= u'F') {
      digit = static_cast<std::uint32_t>(c - u'A' + 10);
    }
    // Each digit pushes the earlier ones up four bits, so with nine digits the first falls off the
    // top: "10000002A" ends as 0x2A. An empty field gives 0.
    value = (value << 4) | digit;
  }
  return NotificationHandle{value};
}

// The name part after a "]": at most 192 characters, and only up to its first ".".
std::u16string NameField(std::u16string_view text) {
  // The cut comes before the search for the dot, so 200 letters and ".pwi" give the first 192
  // letters. Without a dot, find returns npos and the whole piece is kept.
  text = text.substr(0, kMaxNoteName);
  return std::u16string(text.substr(0, text.find(u'.')));
}

std::optional<NoteFileInfo> ReadName(std::u16string_view path, bool armUnarmed) {
  if (!FitsBuffer(path.size())) return std::nullopt;
  const std::size_t slash = path.rfind(u'\\');
  // A bare file name without a folder is accepted too.
  const std::u16string_view fileName =
      slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const std::size_t first = fileName.find(u']');
  if (first == std::u16string_view::npos) return std::nullopt;
  const std::optional<SystemTime> time = ParseNoteTime(fileName.substr(0, first));
  if (!time) return std::nullopt;

  NoteFileInfo info;
  info.time = *time;
  // A second "]" marks the armed form, with the handle between the two. Any further "]" stays in
  // the name.
  const std::size_t second = fileName.find(u']', first + 1);
  if (second != std::u16string_view::npos) {
    info.handle = ParseHandleField(fileName.substr(first + 1, second - first - 1));
    info.name = NameField(fileName.substr(second + 1));
  } else {
    info.name = NameField(fileName.substr(first + 1));
    // Arming goes by name and time, not by the path given, so it looks for the file in the
    // alarm-note folder. When it fails, the handle stays kNoNotification and the note is still
    // returned.
    if (armUnarmed) info.handle = ArmNoteFile(info.name, info.time);
  }
  return info;
}

bool IsBeforeNow(const SystemTime& time) {
  SystemTime now;
  platform::GetLocalTime(&now);
  return CompareTimes(time, now) < 0;
}

}  // namespace

const std::u16string& NoteFolderPath() {
  // Built on the first call and kept for the life of the process, so the reference stays valid. It
  // has no trailing backslash; callers add their own.
  static const std::u16string folder =
      std::u16string(platform::kPersonalFolder) + u"\\" + kNoteFolderName;
  return folder;
}

bool CreateNoteFolder() {
  if (platform::DirectoryExists(NoteFolderPath())) return true;
  // The second look covers a folder made by someone else after the first check: creating it then
  // fails, yet the folder is there.
  return platform::CreateDirectory(NoteFolderPath()) || platform::DirectoryExists(NoteFolderPath());
}

std::optional<std::u16string> BuildNotePath(std::u16string_view name, const SystemTime& time,
                                            NotificationHandle handle) {
  if (!IsAcceptedName(name)) return std::nullopt;
  // The widths below are minimums. Five 16-bit values of up to 5 digits, the handle and two
  // brackets take at most 35 characters, so 64 is enough.
  char fields[64];
  if (handle != kNoNotification) {
    std::snprintf(fields, sizeof fields, "%04d%02d%02d%02d%02d]%08X]", int{time.wYear},
                  int{time.wMonth}, int{time.wDay}, int{time.wHour}, int{time.wMinute},
                  unsigned{platform::ToUint(handle)});
  } else {
    std::snprintf(fields, sizeof fields, "%04d%02d%02d%02d%02d]", int{time.wYear}, int{time.wMonth},
                  int{time.wDay}, int{time.wHour}, int{time.wMinute});
  }
  std::u16string path = NoteFolderPath();
  path += u'\\';
  AppendAscii(path, fields);
  path += name;
  path += kNoteExtension;
  if (!FitsBuffer(path.size())) return std::nullopt;
  return path;
}

std::optional<NoteFileInfo> ParseNotePath(std::u16string_view path) {
  return ReadName(path, true);
}

std::optional<NoteFileInfo> ReadNotePath(std::u16string_view path) {
  return ReadName(path, false);
}

std::optional<SystemTime> ParseNoteTime(std::u16string_view field) {
  // The exact length lets the parts below be cut at fixed positions.
  if (field.size() != kTimeFieldLength) return std::nullopt;
  const long year = Wtol(field.substr(0, 4));
  const long month = Wtol(field.substr(4, 2));
  const long day = Wtol(field.substr(6, 2));
  const long hour = Wtol(field.substr(8, 2));
  const long minute = Wtol(field.substr(10, 2));
  // The checks also keep negative values away from the unsigned casts below. The day is held only
  // to 31, whatever the month.
  if (year < 1900 || year > 2999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59) {
    return std::nullopt;
  }
  SystemTime time;
  time.wYear = static_cast<std::uint16_t>(year);
  time.wMonth = static_cast<std::uint16_t>(month);
  time.wDay = static_cast<std::uint16_t>(day);
  time.wHour = static_cast<std::uint16_t>(hour);
  time.wMinute = static_cast<std::uint16_t>(minute);
  // The name carries no day of the week, so it is worked out from the date, which must be filled
  // in first.
  time.wDayOfWeek = static_cast<std::uint16_t>(datetime::DayOfWeek(time));
  return time;
}

NotificationHandle SetLauncherNotification(NotificationHandle handle, std::u16string_view text,
                                           const SystemTime& time) {
  if (!FitsBuffer(kLauncherCommand.size() + text.size())) return kNoNotification;
  platform::CeNotificationTrigger trigger;
  trigger.dwType = platform::CNT_TIME;
  trigger.dwEvent = 0;
  trigger.lpszApplication = kNotesLauncherName;
  trigger.lpszArguments = std::u16string(kLauncherCommand) + std::u16string(text);
  trigger.stStartTime = time;
  trigger.stEndTime = SystemTime{};
  return platform::CeSetUserNotificationEx(handle, &trigger);
}

bool ArmedNoteFits(std::u16string_view name, const SystemTime& time) {
  // The real handle is not known yet, but any handle takes 8 digits, so this path is exactly as
  // long as the final one.
  const std::optional<std::u16string> armed = BuildNotePath(name, time, kWidestHandle);
  return armed && FitsBuffer(kLauncherCommand.size() + armed->size());
}

NotificationHandle ArmNoteFile(std::u16string_view name, const SystemTime& time) {
  // An alarm for exactly the current time is not before now and passes.
  if (!IsValidNoteTime(time) || IsBeforeNow(time) || name.empty()) return kNoNotification;
  const std::optional<std::u16string> unarmed = BuildNotePath(name, time, kNoNotification);
  // Checked before anything is made: a notification whose text could not name the file
  // would be left pointing nowhere.
  if (!unarmed || !ArmedNoteFits(name, time)) return kNoNotification;

  // The final text needs the handle and the handle needs a notification, so one is made with a
  // placeholder text.
  const NotificationHandle handle = SetLauncherNotification(kNoNotification, kNoInfo, time);
  if (handle == kNoNotification) return kNoNotification;
  const std::optional<std::u16string> armed = BuildNotePath(name, time, handle);
  if (!armed || !platform::MoveFile(*unarmed, *armed)) {
    platform::CeClearUserNotification(handle);
    return kNoNotification;
  }
  // Passing the handle updates the same notification instead of making a second one. It follows
  // the rename, so the text names a file that is already there.
  SetLauncherNotification(handle, *armed, time);
  return handle;
}

bool RescheduleNoteFile(std::u16string_view name, const SystemTime& oldTime,
                        NotificationHandle oldHandle, const SystemTime& newTime) {
  if (!IsValidNoteTime(oldTime) || !IsValidNoteTime(newTime) || IsBeforeNow(newTime) ||
      CompareTimes(oldTime, newTime) == 0) {
    return false;
  }
  // The old handle serves only to find the file; kNoNotification finds an unarmed note.
  const std::optional<std::u16string> from = BuildNotePath(name, oldTime, oldHandle);
  const std::optional<std::u16string> to = BuildNotePath(name, newTime, kNoNotification);
  if (!from || !to || !ArmedNoteFits(name, newTime)) return false;
  // ArmNoteFile expects the unarmed name, so the handle is dropped from the name here.
  if (!platform::MoveFile(*from, *to)) return false;
  return ArmNoteFile(name, newTime) != kNoNotification;
}

bool DisarmNoteFile(std::u16string_view name, const SystemTime& time, NotificationHandle handle) {
  const std::optional<std::u16string> from = BuildNotePath(name, time, handle);
  std::optional<std::u16string> to = BuildNotePath(name, time, kNoNotification);
  if (from && to) {
    // Another note may already hold the unarmed name, so a free one is chosen before the rename.
    files::MakeUniqueFileName(*to, nullptr);
    platform::MoveFile(*from, *to);
  }
  return true;
}

void DeleteNoteFile(std::u16string_view path) {
  // Read without arming: arming a note only to delete it would rename the file away from
  // the path given.
  const std::optional<NoteFileInfo> info = ReadNotePath(path);
  if (!info) return;
  if (info->handle != kNoNotification) platform::CeClearUserNotification(info->handle);
  // Deletes the path as given, not one rebuilt from the parsed name, which may have been
  // shortened.
  platform::DeleteFile(path);
}

bool IsValidNoteTime(const SystemTime& time) {
  // Looks at the year alone; month, day and time of day are not checked.
  return time.wYear >= 1900 && time.wYear < 3000;
}

SystemTime AddMinutes(const SystemTime& time, std::int64_t minutes) {
  return datetime::AddMinutes(time, minutes);
}

SystemTime AddDays(const SystemTime& time, int days) {
  return datetime::AddDays(time, days);
}

int CompareTimes(const SystemTime& a, const SystemTime& b) {
  return datetime::CompareTimes(a, b);
}

}  // namespace qv::notify
