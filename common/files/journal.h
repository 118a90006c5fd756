// The journal: the suite's log of the user's activity, a file of fixed-layout entries
// (docs/journal.md gives the bytes), and its export as a plain text file.
//
// Rules kept on purpose (tests pin each one):
//  1. A journal is usable when its file opened and either held a valid signature or was
//     empty and got a fresh header. Nothing is ever written to an unusable one.
//  2. An append writes the entry at the end first and the raised count after it. When
//     either write fails the file is cut back to its old size, so the file is left
//     exactly as it was and stays readable.
//  3. An entry without text is written and counted, but its append reports false.
//  4. No failure reaches the user; the last platform error is kept in the Journal. The
//     export shows one notice, on success only.
//
// Threading: a Journal belongs to the one caller that opened it. The file is shared for
// reading only, so a second writer at the same moment fails to open it and its event is
// lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/handles.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/time.h"

namespace qv::settings {
struct Settings;
}

namespace qv::files {

inline constexpr std::uint32_t kJournalSignature = 0x00C42001;
inline constexpr std::size_t kJournalHeaderSize = 8;
inline constexpr std::size_t kJournalEntryHeadSize = 32;

// Entry kinds.
inline constexpr std::uint32_t kJournalItemEvent = 1;
inline constexpr std::uint32_t kJournalTaskEvent = 2;
inline constexpr std::uint32_t kJournalContactEvent = 3;
inline constexpr std::uint32_t kJournalAppointmentEvent = 4;
inline constexpr std::uint32_t kJournalTaskCreated = 5;
inline constexpr std::uint32_t kJournalTextEntry = 7;

// Bit 0 of the journal flags switches journaling on.
inline constexpr std::uint32_t kJournalOn = 0x01;
// The flag bit a kind needs besides kJournalOn; 0 for a kind that needs none, or for one
// that is not an item event.
std::uint32_t JournalKindFlag(std::uint32_t kind);

// True when journaling is on and, for an item event, the kind's own bit as well.
bool JournalKindEnabled(const settings::Settings& settings, std::uint32_t kind);

// Texts of the suite's resource library used here.
inline constexpr std::uint32_t kStrJournalCaption = 10000;
inline constexpr std::uint32_t kStrJournalItemEvent = 53000;     // %s: the item's label
inline constexpr std::uint32_t kStrJournalTaskEvent = 53001;     // %s: the task's label
inline constexpr std::uint32_t kStrJournalCreatedEvent = 53002;  // %s: the item's label
inline constexpr std::uint32_t kStrJournalView = 53007;
inline constexpr std::uint32_t kStrJournalExport = 53008;
inline constexpr std::uint32_t kStrJournalMenu = 53009;
inline constexpr std::uint32_t kStrJournalExported = 63017;  // %s: the text file's path

// Where the device names its ANSI code page (REG_DWORD under HKLM).
inline constexpr char16_t kCodePageValue[] = u"CodePage";
inline constexpr std::uint32_t kDefaultCodePage = 1252;

struct JournalEntry {
  platform::SystemTime time;  // local time of the event
  std::uint32_t kind = 0;
  std::uint32_t reserved = 0;
  platform::Oid record = platform::kNoOid;
  // The text without its terminator; nothing for an entry without text (length 0).
  std::optional<std::u16string> text;
  bool operator==(const JournalEntry&) const = default;
};

struct Journal {
  std::u16string path;
  platform::FileHandle file;
  platform::ErrorCode lastError = platform::ERROR_SUCCESS;
  bool usable = false;
  std::uint32_t count = 0;
  std::vector<JournalEntry> entries;
};

// Opens the journal file, creating it when missing (rule 1).
Journal JournalOpen(std::u16string_view path);
// Closes the file and frees the entries.
void JournalClose(Journal& journal);
// Appends one entry (rules 2 and 3); true when head and text were written.
bool JournalAppend(Journal& journal, const JournalEntry& entry);
// Reads every entry into journal.entries; false at the first failed read, keeping the
// entries read so far.
bool JournalReadAll(Journal& journal);
// Writes the file anew from the entries in memory; false when the file could not be
// made or an entry could not be written.
bool JournalRewrite(Journal& journal);
// The path of the text export: the journal's file-name extension replaced by ".txt"
// (".txt" appended without one, or when that would name the journal itself).
std::u16string JournalExportPath(std::u16string_view journalPath);
// The device's ANSI code page ("CodePage" under HKLM\Platform\Device, default 1252).
std::uint32_t DeviceCodePage();
// `text` in the code page; characters it lacks become "?". An unknown code page is
// taken as 1252.
std::string ToCodePage(std::u16string_view text, std::uint32_t codePage);
// Writes the entries read as the text file and tells the user where (rule 4); false when
// the file could not be written.
bool JournalExportText(Journal& journal, platform::HWnd owner);
// Opens the journal at `path`, appends the entry if it is usable and closes it; the
// append's result.
bool JournalAddEntry(std::u16string_view path, const platform::SystemTime& localTime,
                     std::uint32_t kind, platform::Oid record, std::u16string_view text);
// Logs an item event of kind 1 to 5 when journaling and the kind's bit are on; false
// when nothing was written.
bool JournalItemEvent(const settings::Settings& settings, platform::Oid record, std::uint32_t kind);
// Logs the text as kind 7 when journaling is on; false when nothing was written.
bool JournalText(const settings::Settings& settings, std::u16string_view text);

}  // namespace qv::files
