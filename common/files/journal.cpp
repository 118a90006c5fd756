/*
 * Keeps a journal as a binary file: a header with signature and entry count, then the entries one
 * after another. JournalOpen checks the header and sets `usable`, which appending requires.
 * JournalReadAll loads the entries into memory, where JournalRewrite and JournalExportText take
 * them from, so it has to run before either. JournalItemEvent and JournalText check the settings,
 * build an entry and pass it to JournalAddEntry, which opens, appends and closes in one go.
 * Failures leave their code in lastError.
 */
#include "common/files/journal.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <utility>

#include "common/pim/pim.h"
#include "common/platform/clock.h"
#include "common/platform/locale.h"
#include "common/platform/message_box.h"
#include "common/platform/registry/registry.h"
#include "common/platform/resources.h"
#include "common/platform/text.h"
#include "common/settings/settings.h"

namespace qv::files {

using namespace qv::platform;

namespace {

// The longest label of an appointment or task in an item event.
constexpr std::size_t kItemLabelLimit = 4096;

// The file is little-endian whatever the machine: 0x1234 is stored as 34 12.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

std::uint16_t GetU16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

// Each byte is widened to unsigned before the shift; shifting a promoted int by 24 could reach its
// sign bit.
std::uint32_t GetU32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
         (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

std::vector<std::uint8_t> HeaderBytes(std::uint32_t count) {
  std::vector<std::uint8_t> out;
  PutU32(out, kJournalSignature);
  PutU32(out, count);
  return out;
}

// The head and text of an entry as they lie in the file.
std::vector<std::uint8_t> EntryBytes(const JournalEntry& entry) {
  // JournalReadAll reads the fields back by position, so both must change together: time at 0,
  // kind at 16, reserved at 20, record at 24, text length at 28, then the text.
  std::vector<std::uint8_t> out;
  const SystemTime& t = entry.time;
  for (std::uint16_t field :
       {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}) {
    PutU16(out, field);
  }
  PutU32(out, entry.kind);
  PutU32(out, entry.reserved);
  PutU32(out, ToUint(entry.record));
  // The length counts the terminating zero, so an empty text has length 1 and stays distinct from
  // no text, which has 0. "ab" gives length 3 and 6 bytes.
  const std::uint32_t length = entry.text ? static_cast<std::uint32_t>(entry.text->size() + 1) : 0;
  PutU32(out, length);
  if (entry.text) {
    for (char16_t c : *entry.text)
      PutU16(out, static_cast<std::uint16_t>(c));
    PutU16(out, 0);
  }
  return out;
}

// Reads exactly `count` bytes; a short read fails with ERROR_HANDLE_EOF.
bool ReadExactly(const FileHandle& file, std::uint8_t* buffer, std::uint32_t count) {
  std::uint32_t read = 0;
  if (!ReadFile(file, buffer, count, &read)) return false;
  // A read that meets the end of the file can succeed with fewer bytes. The error is set here
  // because callers fetch it with GetLastError.
  if (read != count) {
    SetLastError(ERROR_HANDLE_EOF);
    return false;
  }
  return true;
}

bool WriteBytes(const FileHandle& file, const std::vector<std::uint8_t>& bytes) {
  return WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
}

// Gives the file a fresh header with no entries.
bool WriteFreshHeader(Journal& journal) {
  // Overwrites the start of the file without cutting off what follows, so it is only for files
  // that are empty or just created.
  if (!SetFilePointer(journal.file, 0, FILE_BEGIN) || !WriteBytes(journal.file, HeaderBytes(0))) {
    journal.lastError = GetLastError();
    return false;
  }
  journal.count = 0;
  return true;
}

// `usable` stays false until the header has been accepted or freshly written. A file that is too
// short or has another signature is left untouched, with lastError still ERROR_SUCCESS, so callers
// must look at `usable` and not at the error alone.
void OpenFile(Journal& journal) {
  journal.usable = false;
  journal.count = 0;
  journal.file =
      CreateFile(journal.path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
  if (!journal.file) {
    journal.lastError = GetLastError();
    return;
  }
  journal.lastError = ERROR_SUCCESS;
  const std::optional<std::uint64_t> size = GetFileSize(journal.file);
  if (!size) {
    journal.lastError = GetLastError();
    return;
  }
  if (*size == 0) {
    journal.usable = WriteFreshHeader(journal);
    return;
  }
  if (*size < kJournalHeaderSize) return;
  std::array<std::uint8_t, kJournalHeaderSize> header{};
  if (!SetFilePointer(journal.file, 0, FILE_BEGIN) ||
      !ReadExactly(journal.file, header.data(), kJournalHeaderSize)) {
    journal.lastError = GetLastError();
    return;
  }
  if (GetU32(header.data()) != kJournalSignature) return;
  journal.count = GetU32(header.data() + 4);
  journal.usable = true;
}

enum class AppendResult { Failed, Written };

// Writes the entry at the end, then the raised count; on any failure the file is cut
// back to the size it had, so it never promises an entry it does not hold.
AppendResult AppendEntry(Journal& journal, const JournalEntry& entry) {
  if (!journal.usable || !journal.file) {
    journal.lastError = ERROR_INVALID_HANDLE;
    return AppendResult::Failed;
  }
  // Moving to the end yields the position there, which is the old size needed for cutting back.
  const std::optional<std::uint64_t> oldSize = SetFilePointer(journal.file, 0, FILE_END);
  if (!oldSize) {
    journal.lastError = GetLastError();
    return AppendResult::Failed;
  }
  // The entry goes first. Until the header is rewritten the old count stands, and a reader stops
  // before the new bytes.
  if (WriteBytes(journal.file, EntryBytes(entry)) && SetFilePointer(journal.file, 0, FILE_BEGIN) &&
      WriteBytes(journal.file, HeaderBytes(journal.count + 1))) {
    ++journal.count;
    return AppendResult::Written;
  }
  // Saved before the clean-up calls, which may set an error of their own, and restored after them
  // for callers of GetLastError.
  journal.lastError = GetLastError();
  SetFilePointer(journal.file, static_cast<std::int64_t>(*oldSize), FILE_BEGIN);
  SetEndOfFile(journal.file);
  SetLastError(journal.lastError);
  return AppendResult::Failed;
}

// A converter of the code page, or of 1252 when ICU does not know it; "?" stands for a
// character the code page lacks.
UConverter* OpenCodePage(std::uint32_t codePage) {
  // Tries the requested page first and then the default. The caller closes the converter, and gets
  // null when neither opens.
  for (std::uint32_t page : {codePage, kDefaultCodePage}) {
    const std::string name = page == 65001 ? "UTF-8" : "windows-" + std::to_string(page);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || converter == nullptr) continue;
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(converter, "?", 1, &status);
    return converter;
  }
  return nullptr;
}

// Finds the item type from the kind, then asks for that type's label. Only kJournalItemEvent needs
// the record classified; the other item kinds name their type themselves. An unknown kind or type
// gives an empty label.
std::u16string ItemLabel(Oid record, std::uint32_t kind) {
  std::u16string label;
  pim::ItemType type = pim::ItemType::None;
  switch (kind) {
    case kJournalItemEvent:
      type = pim::ClassifyItem(record);
      break;
    case kJournalTaskEvent:
    case kJournalTaskCreated:
      type = pim::ItemType::Task;
      break;
    case kJournalContactEvent:
      type = pim::ItemType::Contact;
      break;
    case kJournalAppointmentEvent:
      type = pim::ItemType::Appointment;
      break;
    default:
      break;
  }
  switch (type) {
    case pim::ItemType::Contact:
      pim::ContactLabel(record, &label);
      break;
    case pim::ItemType::Appointment:
      pim::AppointmentLabel(record, &label, kItemLabelLimit);
      break;
    case pim::ItemType::Task:
      pim::TaskLabel(record, &label, kItemLabelLimit);
      break;
    case pim::ItemType::None:
      break;
  }
  return label;
}

std::uint32_t KindMessage(std::uint32_t kind) {
  switch (kind) {
    case kJournalItemEvent:
      return kStrJournalItemEvent;
    case kJournalTaskEvent:
      return kStrJournalTaskEvent;
    // Contact, appointment and created-task events share this message.
    default:
      return kStrJournalCreatedEvent;
  }
}

}  // namespace

std::uint32_t JournalKindFlag(std::uint32_t kind) {
  switch (kind) {
    case kJournalItemEvent:
      return 0x04;
    case kJournalTaskEvent:
      return 0x02;
    case kJournalContactEvent:
      return 0x08;
    case kJournalAppointmentEvent:
      return 0x10;
    case kJournalTaskCreated:
      return 0x20;
    // A kind without a bit of its own adds no requirement, so for it JournalKindEnabled depends on
    // kJournalOn alone.
    default:
      return 0;
  }
}

bool JournalKindEnabled(const settings::Settings& settings, std::uint32_t kind) {
  const std::uint32_t flags = settings::JournalFlags(settings);
  const std::uint32_t needed = kJournalOn | JournalKindFlag(kind);
  // Every needed bit must be set: a task event with 0x02 set but kJournalOn clear is not enabled.
  return (flags & needed) == needed;
}

// Hands back a Journal even when opening failed; check `usable` before appending.
Journal JournalOpen(std::u16string_view path) {
  Journal journal;
  journal.path = std::u16string(path);
  OpenFile(journal);
  return journal;
}

// Drops the entries along with the file, so a JournalRewrite after this would write an empty
// journal. The path, count and lastError remain.
void JournalClose(Journal& journal) {
  journal.file.Close();
  journal.usable = false;
  journal.entries.clear();
  journal.entries.shrink_to_fit();
}

bool JournalAppend(Journal& journal, const JournalEntry& entry) {
  if (AppendEntry(journal, entry) != AppendResult::Written) return false;
  // An entry without text is written and counted, yet the answer is false.
  return entry.text.has_value();
}

// Needs only an open file, not `usable`, since it checks the signature itself. When it fails
// midway, the entries read up to then stay in the list.
bool JournalReadAll(Journal& journal) {
  journal.entries.clear();
  if (!journal.file) {
    journal.lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  std::array<std::uint8_t, kJournalHeaderSize> header{};
  const std::optional<std::uint64_t> size = GetFileSize(journal.file);
  if (!size || !SetFilePointer(journal.file, 0, FILE_BEGIN) ||
      !ReadExactly(journal.file, header.data(), kJournalHeaderSize)) {
    journal.lastError = GetLastError();
    return false;
  }
  if (GetU32(header.data()) != kJournalSignature) {
    journal.lastError = ERROR_BADDB;
    return false;
  }
  journal.count = GetU32(header.data() + 4);
  // A damaged count must not make us reserve more than the file can hold.
  const std::uint64_t fits = (*size - kJournalHeaderSize) / kJournalEntryHeadSize;
  journal.entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(journal.count, fits)));
  // Bytes not yet read. The header was read in full, so the subtraction cannot wrap.
  std::uint64_t remaining = *size - kJournalHeaderSize;
  for (std::uint32_t i = 0; i < journal.count; ++i) {
    std::array<std::uint8_t, kJournalEntryHeadSize> head{};
    if (!ReadExactly(journal.file, head.data(), kJournalEntryHeadSize)) {
      journal.lastError = GetLastError();
      return false;
    }
    remaining -= kJournalEntryHeadSize;
    JournalEntry entry;
    SystemTime& t = entry.time;
    std::uint16_t* fields[] = {&t.wYear, &t.wMonth,  &t.wDayOfWeek, &t.wDay,
                               &t.wHour, &t.wMinute, &t.wSecond,    &t.wMilliseconds};
    for (std::size_t f = 0; f < 8; ++f)
      *fields[f] = GetU16(head.data() + 2 * f);
    entry.kind = GetU32(head.data() + 16);
    entry.reserved = GetU32(head.data() + 20);
    entry.record = Oid{GetU32(head.data() + 24)};
    const std::uint32_t length = GetU32(head.data() + 28);
    if (length > 0) {
      // Checked before the buffer is allocated, so a damaged length cannot ask for more than the
      // file holds. The product is 64-bit: in 32 bits a length of 0x80000000 would double to 0 and
      // pass.
      if (2ull * length > remaining) {
        journal.lastError = ERROR_HANDLE_EOF;
        return false;
      }
      std::vector<std::uint8_t> bytes(2ull * length);
      if (!ReadExactly(journal.file, bytes.data(), 2 * length)) {
        journal.lastError = GetLastError();
        return false;
      }
      remaining -= 2ull * length;
      // The stored length includes the terminating zero: length 3 gives a text of 2 characters,
      // and the zero is read but not kept.
      std::u16string text(length - 1, u'\0');
      for (std::uint32_t c = 0; c + 1 < length; ++c)
        text[c] = static_cast<char16_t>(GetU16(bytes.data() + 2 * c));
      entry.text = std::move(text);
    }
    journal.entries.push_back(std::move(entry));
  }
  return true;
}

// Replaces the file with the entries in memory, which must therefore be complete; anything only in
// the file is lost.
bool JournalRewrite(Journal& journal) {
  // The handle does not share deletion, so it has to be closed before the file can be deleted.
  journal.file.Close();
  journal.usable = false;
  DeleteFile(journal.path);
  journal.file =
      CreateFile(journal.path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  if (!journal.file) {
    journal.lastError = GetLastError();
    journal.count = 0;
    return false;
  }
  journal.lastError = ERROR_SUCCESS;
  if (!WriteFreshHeader(journal)) return false;
  journal.usable = true;
  bool all = true;
  for (const JournalEntry& entry : journal.entries) {
    // One failure does not stop the rest; the count then covers only the entries written.
    // AppendEntry is used because JournalAppend would report false for entries without text.
    if (AppendEntry(journal, entry) != AppendResult::Written) all = false;
  }
  return all;
}

// "\Docs\a.jnl" gives "\Docs\a.txt", and "\Docs\a.txt" gives "\Docs\a.txt.txt". The export must
// never get the journal's own path, because JournalExportText creates its file with CREATE_ALWAYS
// and would empty the journal.
std::u16string JournalExportPath(std::u16string_view journalPath) {
  const std::size_t nameStart = journalPath.rfind(u'\\');
  const std::size_t dot = journalPath.rfind(u'.');
  std::u16string path(journalPath);
  if (dot != std::u16string_view::npos &&
      (nameStart == std::u16string_view::npos || dot > nameStart)) {
    path.resize(dot);
  }
  path += u".txt";
  // A journal named *.txt keeps its name and gets a second extension.
  if (EqualsNoCase(path, journalPath)) path = std::u16string(journalPath) + u".txt";
  return path;
}

std::uint32_t DeviceCodePage() {
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key) != ERROR_SUCCESS) {
    return kDefaultCodePage;
  }
  const std::optional<std::uint32_t> page = RegReadDword(key, kCodePageValue);
  RegCloseKey(key);
  return page.value_or(kDefaultCodePage);
}

// The result is empty for an empty text, but also when no converter opens or the conversion fails.
std::string ToCodePage(std::u16string_view text, std::uint32_t codePage) {
  std::string out;
  if (text.empty()) return out;
  UConverter* converter = OpenCodePage(codePage);
  if (converter == nullptr) return out;
  const auto length = static_cast<std::int32_t>(text.size());
  // Room for the worst case at 4 bytes a character, cut to the real length after the conversion.
  out.resize(static_cast<std::size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(length, 4)));
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t written = ucnv_fromUChars(
      converter, out.data(), static_cast<std::int32_t>(out.size()), text.data(), length, &status);
  ucnv_close(converter);
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(written) : 0);
  return out;
}

// Writes the entries in memory, one line each, and replaces an earlier export. A failed write
// leaves the lines written so far in the file.
bool JournalExportText(Journal& journal, HWnd owner) {
  const std::u16string exportPath = JournalExportPath(journal.path);
  FileHandle file = CreateFile(exportPath, GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (!file) {
    journal.lastError = GetLastError();
    return false;
  }
  const std::uint32_t codePage = DeviceCodePage();
  for (const JournalEntry& entry : journal.entries) {
    const std::u16string line =
        FormatMessageText(u"%s %s %s\r\n", FormatShortDate(entry.time),
                          FormatTimeNoSeconds(entry.time), entry.text.value_or(u""));
    const std::string bytes = ToCodePage(line, codePage);
    if (!WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr)) {
      journal.lastError = GetLastError();
      return false;
    }
  }
  // Closing is checked as well, so success is announced only once the file is complete.
  if (!file.Close()) {
    journal.lastError = GetLastError();
    return false;
  }
  MessageBox(owner, FormatMessageText(SuiteString(kStrJournalExported), exportPath),
             SuiteString(kStrJournalCaption), MB_ICONINFORMATION);
  return true;
}

bool JournalAddEntry(std::u16string_view path, const SystemTime& localTime, std::uint32_t kind,
                     Oid record, std::u16string_view text) {
  Journal journal = JournalOpen(path);
  bool written = false;
  if (journal.usable) {
    JournalEntry entry;
    entry.time = localTime;
    entry.kind = kind;
    entry.record = record;
    // Always set, even for an empty text, so JournalAppend's answer here says just whether the
    // entry was written.
    entry.text = std::u16string(text);
    written = JournalAppend(journal, entry);
  }
  JournalClose(journal);
  return written;
}

bool JournalItemEvent(const settings::Settings& settings, Oid record, std::uint32_t kind) {
  // Text entries and unknown kinds stop here, and disabled ones at the next line, before any label
  // is looked up.
  if (kind < kJournalItemEvent || kind > kJournalTaskCreated) return false;
  if (!JournalKindEnabled(settings, kind)) return false;
  const std::u16string text =
      FormatMessageText(SuiteString(KindMessage(kind)), ItemLabel(record, kind));
  SystemTime now;
  GetLocalTime(&now);
  return JournalAddEntry(settings::JournalFile(settings), now, kind, record, text);
}

bool JournalText(const settings::Settings& settings, std::u16string_view text) {
  if (!JournalKindEnabled(settings, kJournalTextEntry)) return false;
  SystemTime now;
  GetLocalTime(&now);
  // No item belongs to a free text, so the record is kNoOid.
  return JournalAddEntry(settings::JournalFile(settings), now, kJournalTextEntry, kNoOid, text);
}

}  // namespace qv::files
