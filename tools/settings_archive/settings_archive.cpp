#include "tools/settings_archive/settings_archive.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/platform/registry/registry.h"
#include "tools/archive/archive.h"

namespace qv::tools {
namespace {

using namespace qv::platform;

constexpr std::uint32_t kSuiteKeyIndex = 0;
// The enumeration buffers: a name of 260 characters with its NUL, 2048 bytes of data.
constexpr std::uint32_t kEnumNameBuffer = 260;

bool Contains(std::u16string_view name, std::u16string_view part) {
  return name.find(part) != std::u16string_view::npos;
}

bool IsSettingsName(std::u16string_view name) {
  return std::none_of(kSettingsExcludedNames.begin(), kSettingsExcludedNames.end(),
                      [name](std::u16string_view part) { return Contains(name, part); });
}

// Whether a record carries any of the registry's bytes (a string's data length counts
// the two zero bytes added in the archive).
bool RecordHasData(const ValueRecordHead& head) {
  return head.dataLength > (IsArchiveStringType(head.type) ? 2u : 0u);
}

// The key handles of one operation, closed on every path.
class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  bool Open(std::u16string_view path) {
    return RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, &key_) == ERROR_SUCCESS;
  }
  bool Create(std::u16string_view path) {
    return RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, &key_) == ERROR_SUCCESS;
  }
  HKey get() const { return key_; }
  explicit operator bool() const { return static_cast<bool>(key_); }

 private:
  HKey key_;
};

struct EnumeratedValue {
  std::u16string_view name;
  std::uint32_t type;
  std::span<const std::uint8_t> data;
};

// Calls `visit` for every value of `key` that an archive can carry, in the key's order;
// stops early when `visit` returns false and then returns false. A value that does not
// fit the buffers, or whose name the record cannot hold, is left out on its own.
template <typename Visit>
bool EnumerateValues(HKey key, Visit visit) {
  std::array<char16_t, kEnumNameBuffer> name{};
  std::array<std::uint8_t, kMaxValueDataSize> data{};
  for (std::uint32_t index = 0;; ++index) {
    name.fill(0);
    data.fill(0);
    std::uint32_t nameLength = name.size();
    std::uint32_t dataSize = data.size();
    std::uint32_t type = REG_NONE;
    const ErrorCode result =
        RegEnumValue(key, index, name.data(), &nameLength, &type, data.data(), &dataSize);
    if (result == ERROR_MORE_DATA) continue;
    if (result != ERROR_SUCCESS) return true;
    if (nameLength > kMaxArchiveValueNameLength || dataSize > data.size()) continue;
    if (!visit(EnumeratedValue{std::u16string_view(name.data(), nameLength), type,
                               std::span<const std::uint8_t>(data.data(), dataSize)})) {
      return false;
    }
  }
}

// Writes one value record as its two blocks.
bool WriteValue(ArchiveFile& archive, const EnumeratedValue& value, std::uint32_t keyIndex) {
  const auto record = MakeValueRecord(value.type, value.name, value.data, keyIndex);
  if (!record) return true;  // cannot happen after EnumerateValues' checks
  return archive.WriteBlock(record->head, false) && archive.WriteBlock(record->body, false);
}

// Opens an archive for a restore and checks its kind; on success `format` is the
// header's format version.
int OpenArchive(ArchiveFile& archive, std::u16string_view path, ArchiveKind kind,
                std::uint32_t* format) {
  if (!archive.Open(path)) return kArchiveFileError;
  std::array<std::uint8_t, kArchiveHeaderSize> bytes{};
  if (!archive.ReadHeader(bytes)) return kArchiveFileError;
  const ArchiveHeader header = ParseArchiveHeader(bytes);
  if (header.kind != static_cast<std::uint32_t>(kind)) return kArchiveWrongKind;
  *format = header.formatVersion;
  return kArchiveSuccess;
}

// Reads value records up to the end of the archive and calls `apply` with the head and
// the data of each record read in full. A record whose data is cut short is skipped (the
// next head read then ends the loop); a head with impossible lengths ends it too, as
// nothing tells where a next record would start.
template <typename Apply>
void ReadValueRecords(ArchiveFile& archive, bool withKeyIndex, Apply apply) {
  const std::size_t headSize = withKeyIndex ? kValueRecordHeadSize : kValueRecordHeadSizeV1;
  std::array<std::uint8_t, kValueRecordHeadSize> headBytes{};
  std::vector<std::uint8_t> body(kMaxRecordBodySize);
  for (;;) {
    const auto headSpan = std::span(headBytes).first(headSize);
    if (!archive.ReadBlock(headSpan, false)) return;
    const auto head = DecodeValueRecordHead(headSpan, withKeyIndex);
    if (!head) return;
    const auto bodySpan = std::span(body).first(head->dataLength + head->paddingLength);
    if (!archive.ReadBlock(bodySpan, false)) continue;
    apply(*head, std::span<const std::uint8_t>(bodySpan.first(head->dataLength)));
  }
}

void SetValue(HKey key, const ValueRecordHead& head, std::span<const std::uint8_t> data) {
  // The archive adds two zero bytes after a string's own bytes; they go back out, so a
  // restored string is the string that was backed up, not two bytes longer each time.
  if (IsArchiveStringType(head.type) && data.size() >= 2 && data[data.size() - 1] == 0 &&
      data[data.size() - 2] == 0) {
    data = data.first(data.size() - 2);
  }
  // A value that fails to be written is passed over.
  RegSetValueEx(key, head.name, head.type, data.data(), static_cast<std::uint32_t>(data.size()));
}

}  // namespace

int BackupSettings(std::u16string_view archivePath) {
  ArchiveFile archive;
  if (!archive.Create(archivePath)) return kArchiveFileError;
  if (!archive.WriteHeader(ArchiveKind::kSettings, 0)) {
    archive.CloseAndDelete();
    return kArchiveFileError;
  }
  {
    OpenKey suite;
    if (!suite.Open(kSettingsKeys[kSuiteKeyIndex])) {
      archive.CloseAndDelete();
      return kArchiveNoSuiteKey;
    }
    const bool written = EnumerateValues(suite.get(), [&](const EnumeratedValue& value) {
      if (!IsSettingsName(value.name) || value.data.empty()) return true;
      return WriteValue(archive, value, kSuiteKeyIndex);
    });
    if (!written) {
      archive.CloseAndDelete();
      return kArchiveFileError;
    }
  }
  for (std::uint32_t index = 1; index < kSettingsKeys.size(); ++index) {
    OpenKey key;
    if (!key.Open(kSettingsKeys[index])) continue;
    const bool written = EnumerateValues(key.get(), [&](const EnumeratedValue& value) {
      if (value.data.empty()) return true;
      return WriteValue(archive, value, index);
    });
    if (!written) {
      archive.CloseAndDelete();
      return kArchiveFileError;
    }
  }
  archive.Close();
  return kArchiveSuccess;
}

int BackupColors(std::u16string_view archivePath, const CategoryColorsQuestion& ask) {
  ArchiveFile archive;
  if (!archive.Create(archivePath)) return kArchiveFileError;
  if (!archive.WriteHeader(ArchiveKind::kColors, 0)) {
    archive.CloseAndDelete();
    return kArchiveFileError;
  }
  OpenKey suite;
  if (!suite.Open(kSettingsKeys[kSuiteKeyIndex])) {
    archive.CloseAndDelete();
    return kArchiveNoSuiteKey;
  }
  std::optional<bool> includeCategories;
  const bool written = EnumerateValues(suite.get(), [&](const EnumeratedValue& value) {
    const bool category = Contains(value.name, kCategoryColorMark);
    if (category && !includeCategories) {
      includeCategories = ask && ask(kBackupCategoryQuestion);
    }
    if (!Contains(value.name, kColorBlockMark) && !(category && *includeCategories)) return true;
    return WriteValue(archive, value, kSuiteKeyIndex);
  });
  if (!written) {
    archive.CloseAndDelete();
    return kArchiveFileError;
  }
  archive.Close();
  return kArchiveSuccess;
}

int RestoreColors(std::u16string_view archivePath, const CategoryColorsQuestion& ask) {
  OpenKey suite;
  if (!suite.Open(kSettingsKeys[kSuiteKeyIndex])) return kArchiveNoSuiteKey;
  ArchiveFile archive;
  std::uint32_t format = 0;
  if (const int opened = OpenArchive(archive, archivePath, ArchiveKind::kColors, &format);
      opened != kArchiveSuccess) {
    return opened;
  }
  // Colours archives have the 80-byte heads whatever their format version says.
  std::optional<bool> restoreCategories;
  ReadValueRecords(archive, true,
                   [&](const ValueRecordHead& head, std::span<const std::uint8_t> data) {
                     const bool category = Contains(head.name, kCategoryColorMark);
                     if (category && !restoreCategories) {
                       restoreCategories = ask && ask(kRestoreCategoryQuestion);
                     }
                     // A category colour only after a Yes, whatever else its name holds.
                     if (category ? *restoreCategories : Contains(head.name, kColorBlockMark)) {
                       SetValue(suite.get(), head, data);
                     }
                   });
  return kArchiveSuccess;
}

int RestoreSettings(std::u16string_view archivePath) {
  ArchiveFile archive;
  std::uint32_t format = 0;
  if (const int opened = OpenArchive(archive, archivePath, ArchiveKind::kSettings, &format);
      opened != kArchiveSuccess) {
    return opened;
  }
  // What a settings backup of that key would have taken.
  const auto admitted = [](const ValueRecordHead& head, std::uint32_t keyIndex) {
    return RecordHasData(head) && (keyIndex != kSuiteKeyIndex || IsSettingsName(head.name));
  };

  if (format == 1) {
    OpenKey suite;
    if (!suite.Open(kSettingsKeys[kSuiteKeyIndex])) return kArchiveNoSuiteKey;
    ReadValueRecords(archive, false,
                     [&](const ValueRecordHead& head, std::span<const std::uint8_t> data) {
                       if (admitted(head, kSuiteKeyIndex)) SetValue(suite.get(), head, data);
                     });
    return kArchiveSuccess;
  }

  std::array<OpenKey, kSettingsKeys.size()> keys;
  for (std::size_t index = 0; index < keys.size(); ++index)
    keys[index].Create(kSettingsKeys[index]);
  if (!keys[kSuiteKeyIndex]) return kArchiveNoSuiteKey;
  ReadValueRecords(archive, true,
                   [&](const ValueRecordHead& head, std::span<const std::uint8_t> data) {
                     if (head.keyIndex >= keys.size() || !keys[head.keyIndex]) return;
                     if (admitted(head, head.keyIndex))
                       SetValue(keys[head.keyIndex].get(), head, data);
                   });
  return kArchiveSuccess;
}

void SetResetFlags(bool colors, bool settings) {
  OpenKey suite;
  if (!suite.Create(kSettingsKeys[kSuiteKeyIndex])) return;
  if (colors) RegWriteDword(suite.get(), u"ResetColors", 1);
  if (settings) RegWriteDword(suite.get(), u"ResetSettings", 1);
}

}  // namespace qv::tools
