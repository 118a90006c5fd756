/*
 * Matches a database record to a file by walking the note folder once. A handle match ends the
 * walk, while the first content match is only remembered, because a later file may still carry the
 * handle.
 */
#include "notify/store/note_lookup.h"

#include <vector>

#include "common/platform/files.h"
#include "notify/store/note_files.h"

namespace qv::notify {

using namespace qv::platform;

namespace {

bool SameMinute(const SystemTime& a, const SystemTime& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute;
}

// The size is compared first, so a file of another length is never read; an empty `expected`
// matches an empty file without a read.
bool HoldsBytes(std::u16string_view path, const std::vector<std::uint8_t>& expected) {
  const FileHandle file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!file || GetFileSize(file) != expected.size()) return false;
  std::vector<std::uint8_t> bytes(expected.size());
  std::uint32_t read = 0;
  return expected.empty() ||
         (ReadFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &read) &&
          read == bytes.size() && bytes == expected);
}

}  // namespace

std::optional<std::u16string> FindNoteFileOf(const AlarmNoteRecord& record) {
  const std::u16string folder = NoteFolderPath();
  std::optional<std::u16string> sameContent;
  for (const FindData& found : FindFiles(folder + u"\\*" + kNoteExtension)) {
    if (found.isDirectory) continue;
    const std::u16string path = folder + u"\\" + found.fileName;
    const std::optional<NoteFileInfo> info = ReadNotePath(path);
    if (!info) continue;
    // Without the first test, a record with no notification would match a name that also reads as
    // kNoNotification.
    if (record.handle != kNoNotification && info->handle == record.handle) return path;
    if (!sameContent && SameMinute(info->time, record.alarmTime) && HoldsBytes(path, record.data)) {
      sameContent = path;
    }
  }
  return sameContent;
}

}  // namespace qv::notify
