/*
 * Registers the notes commands with CLI11, then makes an alarm note or prints a line for each note
 * file. A new note passes through fixed steps: check the arguments, write the file under its
 * unarmed name, arm it, which gives a notification handle and a new file name, and store a record
 * with that handle in a transaction. A step that fails undoes the ones before it, so the order of
 * steps decides what must be cleaned up.
 */
#include "devtools/qvdevice/notes_command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "common/pim/pim_schema.h"
#include "common/platform/clock.h"
#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/ink/ink.h"
#include "common/platform/notifications/notifications.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/notify_command.h"
#include "devtools/qvdevice/qvdevice.h"
#include "devtools/qvdevice/value_text.h"
#include "notify/store/alarm_note_store.h"
#include "notify/store/note_files.h"

namespace qv::devtools {

using namespace qv::platform;
using notify::NoteFileInfo;

namespace {

int Fail(std::ostream& err, const std::string& what, const std::string& reason) {
  err << "qvdevice: " << what << ": " << reason << "\n";
  return kExitFailure;
}

// The trailing space makes the word eight characters wide, to line up with handles of that width.
std::string HandleText(NotificationHandle handle) {
  return handle == kNoNotification ? "unarmed " : NotificationHandleText(handle);
}

// Writes the note file (its unarmed name) with the note's bytes; it must not exist yet.
bool WriteNoteFile(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
  // CREATE_NEW refuses a name that is taken, and Add turns that error into its own message. An
  // existing note is never overwritten.
  FileHandle file = CreateFile(path, GENERIC_WRITE, 0, CREATE_NEW);
  if (!file) return false;
  const bool written =
      WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr) &&
      file.Close();
  if (!written) {
    // Closing and deleting can replace the last error, so it is saved and put back for Add to
    // report. The file is closed first because it was opened without sharing, which would block
    // the deletion.
    const ErrorCode error = GetLastError();
    file.Close();
    DeleteFile(path);
    SetLastError(error);
  }
  return written;
}

// Makes the record `number` carry `handle`, the note file's notification.
bool SetRecordHandle(std::uint32_t number, NotificationHandle handle) {
  Oid database = kNoOid;
  // Opened in order of note number, because the seek by value below searches along that order.
  DbHandle db = OpenDatabase(&database, pim::kAlarmNotesDbName, pim::kPropAlarmNoteNumber, 0);
  if (!db) return false;
  const Oid record =
      SeekDatabase(db, SeekType::ValueFirstEqual,
                   MakeProp(pim::kPropAlarmNoteNumber, static_cast<std::int32_t>(number)));
  if (record == kNoOid) return false;
  const PropVal props[] = {MakeProp(pim::kPropAlarmNoteNotification, ToUint(handle))};
  return WriteRecordProps(db, record, props) != kNoOid;
}

}  // namespace

// CLI11 keeps references to the bound members and fills them while parsing, so this object must
// stay in place until then.
NotesCommands::NotesCommands(CLI::App& app) {
  auto* notes = app.add_subcommand("notes", "the alarm notes: note files and their records");
  notes->require_subcommand(1);
  add_ = notes->add_subcommand("add", "make an alarm note as the main application does");
  atOption_ = add_->add_option("--at", at_, "alarm time, the device's local \"YYYY-MM-DD hh:mm\"");
  nameOption_ = add_->add_option("--name", name_, "the note's name (1 to 186 characters)");
  add_->add_option("--text", text_, "the note's text (default: none)");
  list_ = notes->add_subcommand("list", "one line per note file, by name");
  list_->add_flag("--json", json_, "one JSON object per line");
}

bool NotesCommands::Parsed() const {
  return add_->parsed() || list_->parsed();
}

int NotesCommands::Run(std::ostream& out, std::ostream& err) {
  if (add_->parsed()) return Add(out, err);
  if (list_->parsed()) return List(out, err);
  return kExitUsage;
}

int NotesCommands::Add(std::ostream& out, std::ostream& err) {
  const std::string what = "notes add";
  // Every argument is checked before anything is made.
  if (atOption_->count() == 0)
    return Fail(err, what, "give the alarm time: --at \"YYYY-MM-DD hh:mm\"");
  if (nameOption_->count() == 0) return Fail(err, what, "give the note's name: --name NAME");
  const std::optional<SystemTime> at = ParseLocalMinute(at_);
  if (!at) {
    return Fail(err, what,
                "bad time \"" + ClipForMessage(at_) +
                    "\": write the device's local time as \"YYYY-MM-DD hh:mm\"");
  }
  if (!notify::IsValidNoteTime(*at))
    return Fail(err, what,
                "time " + LocalMinuteText(*at) + ": alarm notes lie in the years 1900 to 2999");
  SystemTime now;
  GetLocalTime(&now);
  // An equal time is refused, too. The argument has no seconds, so "10:30" given at 10:30:20 is
  // already past.
  if (notify::CompareTimes(*at, now) <= 0) {
    return Fail(err, what,
                "time " + LocalMinuteText(*at) + " is not ahead of the device's clock (" +
                    LocalMinuteText(now) + "): the alarm could never ring");
  }
  if (!IsValidUtf8(name_) || !IsValidUtf8(text_))
    return Fail(err, what, "the name and the text must be UTF-8");
  const std::u16string name = ToUtf16(name_);
  // Also serves as the check of the name: there is no path for a name that cannot be a file name.
  const std::optional<std::u16string> unarmedPath =
      notify::BuildNotePath(name, *at, kNoNotification);
  if (!unarmedPath) {
    return Fail(err, what,
                "name \"" + ClipForMessage(name_) +
                    "\": a note name is 1 to 192 characters without \\ or / and is not . or ..");
  }
  // The name is read back only up to its first ".": such a note could never be snoozed
  // or dismissed, as its file would not be found by the name read.
  if (name.find(u'.') != std::u16string::npos) {
    return Fail(err, what,
                "name \"" + ClipForMessage(name_) +
                    "\": a note name cannot hold \".\" (it is read back only up to the first)");
  }
  // A tighter limit than the path's: a name of 190 characters gets through BuildNotePath and is
  // stopped here.
  if (!notify::ArmedNoteFits(name, *at)) {
    return Fail(err, what,
                "name \"" + ClipForMessage(name_) + "\" of " + std::to_string(name.size()) +
                    " characters: the armed note's launcher text would not fit its 260 "
                    "characters (a name may have at most 186)");
  }
  // A note without text still yields bytes; an empty result means the text was refused.
  const std::vector<std::uint8_t> ink = MakeInkNote(ToUtf16(text_));
  if (ink.empty()) return Fail(err, what, "the text cannot be saved as a note (it holds NUL)");

  if (!notify::CreateNoteFolder()) {
    return Fail(err, what,
                ToUtf8(notify::NoteFolderPath()) + ": cannot make the folder: " + LastErrorText());
  }
  if (!WriteNoteFile(*unarmedPath, ink)) {
    return Fail(err, what,
                ClipForMessage(*unarmedPath, kMessagePathChars) + ": " +
                    (GetLastError() == ERROR_FILE_EXISTS ? "a note file of this name exists"
                                                         : LastErrorText()));
  }
  // Arming also renames the file, so from here on it is found under armedPath. If arming fails,
  // the unarmed name is the one to delete.
  const NotificationHandle fileHandle = notify::ArmNoteFile(name, *at);
  if (fileHandle == kNoNotification) {
    // Read before DeleteFile, which can set an error of its own.
    const std::string reason = LastErrorText();
    DeleteFile(*unarmedPath);
    return Fail(err, what, "cannot arm the note file: " + reason);
  }
  const std::u16string armedPath = notify::BuildNotePath(name, *at, fileHandle).value_or(u"");

  // The record and its handle land together or not at all; the alarm that WriteNote
  // schedules for the writing program is cleared before the commit.
  bool recorded = false;
  // Declared outside the block because the cleanup needs it after the transaction has ended.
  NotificationHandle strayHandle = kNoNotification;
  {
    StoreTransaction transaction;
    if (transaction.ok()) {
      notify::AlarmNoteStore store;
      notify::AlarmNoteRecord record;
      record.data = ink;
      record.alarmTime = *at;
      // Also fills in record.number, which SetRecordHandle needs to find the record.
      strayHandle = store.WriteNote(record);
      // The chain stops at the first failure, and Commit comes last. Leaving the block without it
      // drops the record.
      recorded = strayHandle != kNoNotification && CeClearUserNotification(strayHandle) &&
                 SetRecordHandle(record.number, fileHandle) && transaction.Commit();
    }
  }
  if (!recorded) {
    // Taken before the cleanup calls below, which can change the last error.
    const std::string reason = LastErrorText();
    if (strayHandle != kNoNotification) CeClearUserNotification(strayHandle);
    // The transaction does not cover the armed file and its notification, so they are removed by
    // hand.
    CeClearUserNotification(fileHandle);
    DeleteFile(armedPath);
    return Fail(err, what, "cannot write the note's record: " + reason);
  }
  out << ToUtf8(armedPath) << "\n";
  return kExitOk;
}

int NotesCommands::List(std::ostream& out, std::ostream& err) {
  const std::u16string& folder = notify::NoteFolderPath();
  // Cleared first, so that an error left by an earlier call is not taken for a failed search when
  // nothing is found.
  SetLastError(ERROR_SUCCESS);
  const std::vector<FindData> found = FindFiles(folder + u"\\*.pwi");
  // A missing folder or no matching file just means there are no notes: nothing is printed and the
  // status is success.
  if (found.empty() && GetLastError() != ERROR_FILE_NOT_FOUND &&
      GetLastError() != ERROR_PATH_NOT_FOUND && GetLastError() != ERROR_SUCCESS) {
    return Fail(err, "notes list", ToUtf8(folder) + ": " + LastErrorText());
  }
  for (const FindData& entry : found) {
    if (entry.isDirectory) continue;
    const std::optional<NoteFileInfo> info = notify::ReadNotePath(entry.fileName);
    // A file whose name does not read as a note's is passed over without a message.
    if (!info) continue;
    const std::string path = ToUtf8(folder + u"\\" + entry.fileName);
    if (json_) {
      const nlohmann::json line = {{"path", path},
                                   {"name", ToUtf8(info->name)},
                                   {"time", LocalMinuteText(info->time)},
                                   {"handle", ToUint(info->handle)}};
      // An indent of -1 keeps each object on one line. Invalid UTF-8 is replaced, where the
      // default handler would throw.
      out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
      out << LocalMinuteText(info->time) << "  " << HandleText(info->handle) << "  " << path
          << "\n";
    }
  }
  return kExitOk;
}

}  // namespace qv::devtools
