// Archive files of Quorvane Tools: a 768-byte header followed by records up to the end
// of the file. Settings and colours archives hold value records; links archives hold
// enciphered link records (link_cipher.h).
//
// Rules kept on purpose (tests pin each one):
//  1. Every integer is little-endian and every field is written byte by byte; text
//     fields end in NUL inside the field and are zero after it.
//  2. A block is written in one call and counts as written only when every byte was;
//     a block that fails leaves nothing of itself: the file is cut back to where it
//     began, so records written after it stay aligned. A block is read in one call and counts as
//     read only when exactly the length asked for came back (a short read is the normal end of an
//     archive).
//  3. The header is never enciphered; a block asked to be enciphered is enciphered as a
//     whole with a fresh cipher state, so equal records are equal on disk.
//  4. CloseAndDelete removes the file from the path it was created at, so a backup that
//     fails leaves no archive behind.
//  5. The version text is "Tool ver: %d  App ver: %d.%d" cut to 31 characters when the
//     numbers make it longer; "VerMajor" and "VerMinor" are read as 4-byte values (a
//     shorter value fills the leading bytes, a longer one reads as 0). Without a suite
//     key the text is all zero and both fields are 0.
//  6. Readers never trust a length: a value record head whose data length is above
//     kMaxRecordDataLength or whose padding is not 1 to 4 does not decode, so nothing
//     is ever allocated or read from a length taken on trust.
//
// Threading: an ArchiveFile is used by one thread at a time. The write fault of
// ScopedArchiveWriteFault is process-wide and meant for single-threaded tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/files.h"
#include "tools/archive/link_cipher.h"

namespace qv::tools {

// The kind field of the header.
enum class ArchiveKind : std::uint32_t {
  kColors = 0x0A00,
  kSettings = 0x0B00,
  kLinks = 0x0C00,
};

// What every backup and restore returns, and what the report shows.
enum ArchiveResult : int {
  kArchiveSuccess = 0,
  kArchiveFileError = 1,    // cannot be created, opened, fully written, or no header
  kArchiveWrongKind = 2,    // the header names another kind of archive
  kArchiveNoSuiteKey = 4,   // the suite key cannot be opened
  kArchiveNoItemStore = 6,  // the contacts, calendar and tasks store cannot be opened
};

inline constexpr std::uint32_t kArchiveFormatVersion = 2;
inline constexpr std::size_t kArchiveHeaderSize = 768;

// The suite key (HKEY_LOCAL_MACHINE) whose "VerMajor" and "VerMinor" the header carries.
inline constexpr char16_t kArchiveSuiteKey[] = u"Software\\Halvorsk, Inc.\\Quorvane";

// Header fields (offsets in bytes).
inline constexpr std::size_t kHeaderTitleOffset = 0;
inline constexpr std::size_t kHeaderTitleSize = 64;
inline constexpr std::size_t kHeaderVersionOffset = 64;
inline constexpr std::size_t kHeaderVersionSize = 32;
inline constexpr std::size_t kHeaderKindOffset = 96;
inline constexpr std::size_t kHeaderFormatOffset = 100;
inline constexpr std::size_t kHeaderMajorOffset = 104;
inline constexpr std::size_t kHeaderMinorOffset = 108;
inline constexpr std::size_t kHeaderTimeOffset = 112;
inline constexpr std::size_t kHeaderEncipheredOffset = 120;

// The title of each kind of archive.
std::string_view ArchiveTitle(ArchiveKind kind);
// The version text for the suite's version numbers (rule 5).
std::string ArchiveVersionText(std::uint32_t suiteMajor, std::uint32_t suiteMinor);

// The fields of a header as read back (offsets in archive.cpp).
struct ArchiveHeader {
  std::string title;    // ASCII, at most 63 characters
  std::string version;  // ASCII, at most 31 characters
  std::uint32_t kind = 0;
  std::uint32_t formatVersion = 0;
  std::uint32_t suiteMajor = 0;
  std::uint32_t suiteMinor = 0;
  double time = 0;  // OLE Automation date, local time
  std::uint32_t enciphered = 0;
};

// Decodes the 768 header bytes.
ArchiveHeader ParseArchiveHeader(std::span<const std::uint8_t, kArchiveHeaderSize> bytes);
// The 768 header bytes of `header`; title and version are cut to their fields less one.
std::array<std::uint8_t, kArchiveHeaderSize> EncodeArchiveHeader(const ArchiveHeader& header);

// Value records of settings and colours archives: a head, then the data and padding in
// one block.
inline constexpr std::size_t kValueRecordHeadSize = 80;
inline constexpr std::size_t kValueRecordHeadSizeV1 = 76;  // format version 1: no key index
inline constexpr std::size_t kValueNameFieldSize = 64;
inline constexpr std::size_t kMaxArchiveValueNameLength = 31;  // characters, NUL not counted
// The registry's data of one value is read into a buffer of this size.
inline constexpr std::size_t kMaxValueDataSize = 2048;
// The most a record's data length can be: the buffer plus the two zero bytes of a string.
inline constexpr std::size_t kMaxRecordDataLength = kMaxValueDataSize + 2;
// The most a record's data and padding take together; a reader's buffer holds this.
inline constexpr std::size_t kMaxRecordBodySize = kMaxRecordDataLength + 4;

struct ValueRecordHead {
  std::uint32_t type = 0;
  std::u16string name;
  std::uint32_t dataLength = 0;
  std::uint32_t paddingLength = 0;
  std::uint32_t keyIndex = 0;
};

// True for REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ, whose data gets two zero bytes more.
bool IsArchiveStringType(std::uint32_t type);
// 4 - (dataLength % 4): 1 to 4, never 0.
std::uint32_t ValuePaddingLength(std::uint32_t dataLength);

// A value record ready to be written: the 80-byte head and the data-and-padding block.
struct ValueRecord {
  std::array<std::uint8_t, kValueRecordHeadSize> head{};
  std::vector<std::uint8_t> body;
};
// The record of a registry value as the registry reported it; nothing when the name is
// longer than kMaxArchiveValueNameLength or the data longer than kMaxValueDataSize.
std::optional<ValueRecord> MakeValueRecord(std::uint32_t type, std::u16string_view name,
                                           std::span<const std::uint8_t> data,
                                           std::uint32_t keyIndex);
// Decodes a record head of kValueRecordHeadSize bytes (withKeyIndex) or of
// kValueRecordHeadSizeV1 bytes (key index 0); nothing when its lengths are impossible
// (rule 6). The name ends at the first NUL of its field.
std::optional<ValueRecordHead> DecodeValueRecordHead(std::span<const std::uint8_t> bytes,
                                                     bool withKeyIndex);

// Fault simulation for tests: while one lives, the writes (WriteHeader and WriteBlock) of
// every ArchiveFile in the process are counted from 1, and the write numbered `failAt`
// writes only the first half of its bytes and fails, as a full disk would. Only one may
// live at a time.
class ScopedArchiveWriteFault {
 public:
  explicit ScopedArchiveWriteFault(int failAt);
  ~ScopedArchiveWriteFault();
  ScopedArchiveWriteFault(const ScopedArchiveWriteFault&) = delete;
  ScopedArchiveWriteFault& operator=(const ScopedArchiveWriteFault&) = delete;
  // True once the chosen write has failed.
  bool injected() const;
  // The writes counted so far.
  int writes() const;
};

class ArchiveFile {
 public:
  ArchiveFile() = default;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile();  // closes, never deletes

  // Creates (or replaces) the file at a device path for writing; others may read it.
  bool Create(std::u16string_view devicePath);
  // Opens an existing file for reading.
  bool Open(std::u16string_view devicePath);

  bool WriteBlock(std::span<const std::uint8_t> bytes, bool enciphered);
  bool ReadBlock(std::span<std::uint8_t> buffer, bool enciphered);

  // Builds the header of `kind` from the suite key and the local time, seeks to the
  // start and writes the 768 bytes.
  bool WriteHeader(ArchiveKind kind, std::uint32_t enciphered);
  // Seeks to the start and reads the 768 header bytes.
  bool ReadHeader(std::span<std::uint8_t, kArchiveHeaderSize> buffer);

  void Close();
  void CloseAndDelete();

 private:
  bool WriteAll(std::span<const std::uint8_t> bytes);

  platform::FileHandle file_;
  std::u16string path_;
  // The link cipher's key, read from the device at the first enciphered block.
  std::optional<LinkCipherKey> cipherKey_;
};

}  // namespace qv::tools
