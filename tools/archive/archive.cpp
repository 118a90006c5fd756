/*
 * Turns archive headers and value records into fixed little-endian layouts and back, and moves
 * whole blocks between memory and a device file. Header and block writes meet in WriteAll, where
 * the simulated disk fault steps in and a failed block is cut off again. Enciphering works on a
 * copy just before that step, deciphering in place after a full read. The header calls seek to the
 * start and leave the position behind the header, so a caller handles the header first and then
 * the records in order.
 */
#include "tools/archive/archive.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/platform/clock.h"
#include "common/platform/registry/registry.h"
#include "common/platform/time.h"

namespace qv::tools {
namespace {

using namespace qv::platform;

// Lowest byte first: 0x0A00 is stored as 00 0A 00 00. The caller sees to it that offset + 4 lies
// within the span.
void PutU32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a byte of 0x80 or
// more shifted by 24 would reach the sign bit.
std::uint32_t GetU32(std::span<const std::uint8_t> in, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= std::uint32_t{in[offset + i]} << (8 * i);
  return value;
}

void PutF64(std::span<std::uint8_t> out, std::size_t offset, double value) {
  // The bit pattern is stored as an integer, so the value comes back bit for bit and its byte
  // order does not depend on the processor.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < 8; ++i)
    out[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

double GetF64(std::span<const std::uint8_t> in, std::size_t offset) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8; ++i)
    bits |= std::uint64_t{in[offset + i]} << (8 * i);
  return std::bit_cast<double>(bits);
}

// ASCII into a field, cut to the field less its NUL; the rest stays zero.
void PutAscii(std::span<std::uint8_t> out, std::size_t offset, std::size_t fieldSize,
              std::string_view text) {
  // fieldSize must be at least 1, as the subtraction is unsigned. A 64-byte field takes 63
  // characters.
  const std::size_t n = std::min(text.size(), fieldSize - 1);
  for (std::size_t i = 0; i < n; ++i)
    out[offset + i] = static_cast<std::uint8_t>(text[i]);
}

std::string GetAscii(std::span<const std::uint8_t> in, std::size_t offset, std::size_t fieldSize) {
  std::string text;
  // The last byte of the field is never read as text, so a 32-byte field without a NUL gives 31
  // characters and the scan stays inside it.
  for (std::size_t i = 0; i < fieldSize - 1 && in[offset + i] != 0; ++i) {
    text.push_back(static_cast<char>(in[offset + i]));
  }
  return text;
}

// A value read as 4 bytes: a shorter value fills the leading bytes, a longer one (or a
// missing one) reads as 0.
std::uint32_t ReadFourByteValue(HKey key, std::u16string_view name) {
  // The zero fill completes a short value: the bytes 05 01 become 05 01 00 00, which is 261.
  std::array<std::uint8_t, 4> bytes{};
  std::uint32_t size = bytes.size();
  if (RegQueryValueEx(key, name, nullptr, bytes.data(), &size) != ERROR_SUCCESS) return 0;
  return GetU32(bytes, 0);
}

// The state behind ScopedArchiveWriteFault. Writes are counted only while it is armed, and the
// count starts at 1, so a failAt of 0 matches no write.
struct WriteFault {
  bool armed = false;
  int failAt = 0;
  int writes = 0;
  bool injected = false;
};

WriteFault& Fault() {
  // One object for the whole process, made at first use, so the fault reaches an ArchiveFile
  // without being passed to it.
  static WriteFault fault;
  return fault;
}

// Counts one write; true when this one is to fail.
bool NextWriteFails() {
  WriteFault& fault = Fault();
  if (!fault.armed) return false;
  ++fault.writes;
  // Equality makes a single write fail; the ones after it go through, as a writer that carries on
  // after a failure needs in a test.
  if (fault.writes != fault.failAt) return false;
  fault.injected = true;
  return true;
}

}  // namespace

std::string_view ArchiveTitle(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::kColors:
      return "Halvorsk Software - Quorvane Colors Archive";
    case ArchiveKind::kSettings:
      return "Halvorsk Software - Quorvane Settings Archive";
    case ArchiveKind::kLinks:
      return "Halvorsk Software - Quorvane Links Archive";
  }
  // Reached only by a number cast to ArchiveKind that is none of its enumerators.
  return {};
}

std::string ArchiveVersionText(std::uint32_t suiteMajor, std::uint32_t suiteMinor) {
  // Room for the longest text before the cut: 22 characters up to the numbers, two numbers of up
  // to 11 with their sign, and the dot make 45.
  char text[64];
  // The numbers print as the signed values they are taken for (a major of 0xFFFFFFFF is
  // "-1"), then the text is cut to its field.
  std::snprintf(text, sizeof text, "Tool ver: %d  App ver: %d.%d",
                static_cast<int>(kArchiveFormatVersion), static_cast<std::int32_t>(suiteMajor),
                static_cast<std::int32_t>(suiteMinor));
  std::string result(text);
  if (result.size() > kHeaderVersionSize - 1) result.resize(kHeaderVersionSize - 1);
  return result;
}

// Nothing is judged here: an unknown kind or format version comes through as read, for the caller
// to compare.
ArchiveHeader ParseArchiveHeader(std::span<const std::uint8_t, kArchiveHeaderSize> bytes) {
  ArchiveHeader header;
  header.title = GetAscii(bytes, kHeaderTitleOffset, kHeaderTitleSize);
  header.version = GetAscii(bytes, kHeaderVersionOffset, kHeaderVersionSize);
  header.kind = GetU32(bytes, kHeaderKindOffset);
  header.formatVersion = GetU32(bytes, kHeaderFormatOffset);
  header.suiteMajor = GetU32(bytes, kHeaderMajorOffset);
  header.suiteMinor = GetU32(bytes, kHeaderMinorOffset);
  header.time = GetF64(bytes, kHeaderTimeOffset);
  header.enciphered = GetU32(bytes, kHeaderEncipheredOffset);
  return header;
}

std::array<std::uint8_t, kArchiveHeaderSize> EncodeArchiveHeader(const ArchiveHeader& header) {
  // Starting from zero supplies the NUL of both texts and leaves bytes 124 to 767, which belong to
  // no field, zero in the file.
  std::array<std::uint8_t, kArchiveHeaderSize> bytes{};
  PutAscii(bytes, kHeaderTitleOffset, kHeaderTitleSize, header.title);
  PutAscii(bytes, kHeaderVersionOffset, kHeaderVersionSize, header.version);
  PutU32(bytes, kHeaderKindOffset, header.kind);
  PutU32(bytes, kHeaderFormatOffset, header.formatVersion);
  PutU32(bytes, kHeaderMajorOffset, header.suiteMajor);
  PutU32(bytes, kHeaderMinorOffset, header.suiteMinor);
  PutF64(bytes, kHeaderTimeOffset, header.time);
  PutU32(bytes, kHeaderEncipheredOffset, header.enciphered);
  return bytes;
}

bool IsArchiveStringType(std::uint32_t type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::uint32_t ValuePaddingLength(std::uint32_t dataLength) {
  // Data and padding together are thus a multiple of 4 and never empty: a length of 5 makes 8
  // bytes, 12 makes 16 and 0 makes 4.
  return 4 - (dataLength % 4);
}

std::optional<ValueRecord> MakeValueRecord(std::uint32_t type, std::u16string_view name,
                                           std::span<const std::uint8_t> data,
                                           std::uint32_t keyIndex) {
  // The copies below rely on these limits. The name field covers bytes 4 to 67; 31 characters take
  // 62 of its 64 bytes and leave the last two as the NUL.
  if (name.size() > kMaxArchiveValueNameLength || data.size() > kMaxValueDataSize) {
    return std::nullopt;
  }
  // A string gets the two bytes whether or not its data already ends in NUL: 10 bytes give a
  // length of 12, a padding of 4 and a body of 16.
  const auto dataLength =
      static_cast<std::uint32_t>(data.size() + (IsArchiveStringType(type) ? 2 : 0));
  const std::uint32_t padding = ValuePaddingLength(dataLength);

  ValueRecord record;
  PutU32(record.head, 0, type);
  for (std::size_t i = 0; i < name.size(); ++i) {
    record.head[4 + 2 * i] = static_cast<std::uint8_t>(name[i]);
    record.head[4 + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
  }
  PutU32(record.head, 68, dataLength);
  PutU32(record.head, 72, padding);
  PutU32(record.head, 76, keyIndex);
  // The string's two zero bytes and the padding are zero alike.
  record.body.assign(dataLength + padding, 0);
  std::copy(data.begin(), data.end(), record.body.begin());
  return record;
}

std::optional<ValueRecordHead> DecodeValueRecordHead(std::span<const std::uint8_t> bytes,
                                                     bool withKeyIndex) {
  // The shorter head stops where the key index would begin, so the caller must choose by the
  // archive's format version.
  const std::size_t size = withKeyIndex ? kValueRecordHeadSize : kValueRecordHeadSizeV1;
  if (bytes.size() < size) return std::nullopt;
  ValueRecordHead head;
  head.type = GetU32(bytes, 0);
  // A name that fills its field without a NUL comes out as 32 characters, one more than
  // MakeValueRecord accepts.
  for (std::size_t i = 0; i < kValueNameFieldSize / 2; ++i) {
    const auto c = static_cast<char16_t>(bytes[4 + 2 * i] | (bytes[4 + 2 * i + 1] << 8));
    if (c == 0) break;
    head.name.push_back(c);
  }
  head.dataLength = GetU32(bytes, 68);
  head.paddingLength = GetU32(bytes, 72);
  head.keyIndex = withKeyIndex ? GetU32(bytes, 76) : 0;
  // A head that passes describes a body of at most 2050 + 4 bytes, which is kMaxRecordBodySize.
  // Only the padding's range is tested, not whether it suits the data length.
  if (head.dataLength > kMaxRecordDataLength || head.paddingLength < 1 || head.paddingLength > 4) {
    return std::nullopt;
  }
  return head;
}

ScopedArchiveWriteFault::ScopedArchiveWriteFault(int failAt) {
  // The count restarts at zero, so the next write in the process is number 1.
  Fault() = WriteFault{true, failAt, 0, false};
}

ScopedArchiveWriteFault::~ScopedArchiveWriteFault() {
  Fault() = WriteFault{};
}

bool ScopedArchiveWriteFault::injected() const {
  return Fault().injected;
}

int ScopedArchiveWriteFault::writes() const {
  return Fault().writes;
}

ArchiveFile::~ArchiveFile() {
  Close();
}

bool ArchiveFile::Create(std::u16string_view devicePath) {
  Close();
  file_ = CreateFile(devicePath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  if (!file_) return false;
  path_ = devicePath;
  return true;
}

bool ArchiveFile::Open(std::u16string_view devicePath) {
  Close();
  file_ = CreateFile(devicePath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!file_) return false;
  path_ = devicePath;
  return true;
}

bool ArchiveFile::WriteAll(std::span<const std::uint8_t> bytes) {
  // The length is passed on as 32 bits, and the cast would cut a larger one.
  if (!file_ || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  const std::optional<std::uint64_t> start = SetFilePointer(file_, 0, FILE_CURRENT);
  if (!start) return false;
  bool written = false;
  if (NextWriteFails()) {
    // Half the block really goes to the file, so the cutting back below has something to remove.
    WriteFile(file_, bytes.data(), static_cast<std::uint32_t>(bytes.size() / 2), nullptr);
    SetLastError(ERROR_DISK_FULL);
  } else {
    std::uint32_t count = 0;
    written = WriteFile(file_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &count) &&
              count == bytes.size();
  }
  if (written) return true;
  // Rule 2: whatever part of the block reached the file goes again, so that a writer
  // that passes over a failed record leaves the records after it in their places.
  const ErrorCode error = GetLastError();
  // If a block of 10 bytes began at 10 and 5 of them arrived, the end moves from 15 back to 10.
  // Both calls may change the last error, so the write's own was saved first and is restored for
  // the caller.
  if (SetFilePointer(file_, static_cast<std::int64_t>(*start), FILE_BEGIN)) SetEndOfFile(file_);
  SetLastError(error);
  return false;
}

bool ArchiveFile::WriteBlock(std::span<const std::uint8_t> bytes, bool enciphered) {
  if (!enciphered) return WriteAll(bytes);
  // The key stays for the life of the object, through Close as well, so a later change of the key
  // text does not reach this ArchiveFile.
  if (!cipherKey_) cipherKey_ = MakeLinkCipherKey(LinkKeyText());
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  ApplyLinkCipher(*cipherKey_, copy);
  return WriteAll(copy);
}

bool ArchiveFile::ReadBlock(std::span<std::uint8_t> buffer, bool enciphered) {
  if (!file_ || buffer.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  std::uint32_t read = 0;
  // At the end of a file ReadFile succeeds with fewer bytes or none, so the count must be compared
  // too.
  if (!ReadFile(file_, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &read) ||
      read != buffer.size()) {
    return false;
  }
  if (enciphered) {
    if (!cipherKey_) cipherKey_ = MakeLinkCipherKey(LinkKeyText());
    ApplyLinkCipher(*cipherKey_, buffer);
  }
  return true;
}

bool ArchiveFile::WriteHeader(ArchiveKind kind, std::uint32_t enciphered) {
  ArchiveHeader header;
  header.title = ArchiveTitle(kind);
  header.kind = static_cast<std::uint32_t>(kind);
  header.formatVersion = kArchiveFormatVersion;
  header.enciphered = enciphered;
  HKey suite;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kArchiveSuiteKey, &suite) == ERROR_SUCCESS) {
    header.suiteMajor = ReadFourByteValue(suite, u"VerMajor");
    header.suiteMinor = ReadFourByteValue(suite, u"VerMinor");
    header.version = ArchiveVersionText(header.suiteMajor, header.suiteMinor);
    RegCloseKey(suite);
  }
  SystemTime local;
  GetLocalTime(&local);
  // A time that does not convert is stored as 0 and does not fail the header.
  if (!SystemTimeToVariantTime(local, &header.time)) header.time = 0;

  if (!file_ || !SetFilePointer(file_, 0, FILE_BEGIN)) return false;
  return WriteAll(EncodeArchiveHeader(header));
}

bool ArchiveFile::ReadHeader(std::span<std::uint8_t, kArchiveHeaderSize> buffer) {
  if (!file_ || !SetFilePointer(file_, 0, FILE_BEGIN)) return false;
  return ReadBlock(buffer, false);
}

void ArchiveFile::Close() {
  if (file_) file_.Close();
  // The empty handle makes later reads and writes return false and lets Close be called again.
  file_ = FileHandle();
}

void ArchiveFile::CloseAndDelete() {
  // The handle does not share deletion, so it is closed before DeleteFile. Close leaves path_
  // alone for this step; clearing it afterwards makes a second call delete nothing.
  Close();
  if (!path_.empty()) DeleteFile(path_);
  path_.clear();
}

}  // namespace qv::tools
