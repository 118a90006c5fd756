/*
 * Checks archives byte by byte: expected headers and records are put together here by hand and
 * compared with what ArchiveFile and the record functions produce, then read back through the
 * decoders. The fixture reaches the same file from the host's side and sets registry values as raw
 * bytes, so odd sizes and types can be tried. The cipher is held against fixed answers, first
 * alone and then through files, where an all-zero plaintext lets the key stream itself show on
 * disk.
 */
#include "tools/archive/archive.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/registry/registry.h"
#include "common/platform/time.h"
#include "testing/temp_device.h"
#include "tools/archive/link_cipher.h"

namespace qv::tools {
namespace {

using namespace qv::platform;
using Bytes = std::vector<std::uint8_t>;

// The same file under two names: the device path for ArchiveFile and the host path for the
// standard streams, so each side can check the other.
constexpr char16_t kArchivePath[] = u"\\My Documents\\Test.qvs";
constexpr char kArchiveHostPath[] = "My Documents/Test.qvs";

// Two digits make one byte, so "0792" gives 07 and 92. A single digit left over at the end is
// dropped.
Bytes Hex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Known answers computed apart from this code (MD5 from Python's hashlib, ARC4 from a
// plain textbook loop) for the built-in key text and permutation.
constexpr char kDefaultDigestHex[] = "62097211fe1e746a98165bfb104067c2";
constexpr char kDefaultKeyHex[] = "6a1011c262161e6772fb980940745bfe";
constexpr char kDefaultKeyStreamHex[] =
    "57fe3c360c27cc344214cd8fd4967c5a3726eaa1c7d626e3c6cbe8447e76cfb5";
// Each byte is the letter XORed with the key stream above: 'P' is 0x50, and with 0x57 gives 0x07.
constexpr char kPlaintextCipherHex[] = "07925d5f6253a94c36";  // "Plaintext"
// Has 19 characters, the one length the key text tests below see accepted.
constexpr char kOtherKeyText[] = "ABCDEFGHIJKLMNOPQRS";
constexpr char kOtherKeyHex[] = "f5743e6c2bb29a371aba526b46db3887";
constexpr char kOtherKeyStreamHex[] = "44a14c026d408653bcc87f206806ef94";

// Written apart from the encoder in archive.cpp, so expected bytes never come from the code under
// test.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Adds host-side access to the archive file and raw registry writes to the temporary device.
class ArchiveTest : public qv::testing::DeviceTest {
 protected:
  Bytes FileBytes() const {
    // Binary mode keeps each byte as it is. A missing file gives no bytes, just as an empty one
    // does, so tests that care about its presence ask the file system.
    std::ifstream in(HostPath(kArchiveHostPath), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFileBytes(const Bytes& bytes) const {
    std::ofstream out(HostPath(kArchiveHostPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Takes the type and bytes as they are, so a value can have a size the reader does not expect. A
  // failed ASSERT leaves only this helper; the calling test runs on.
  static void SetSuiteValue(std::u16string_view name, std::uint32_t type, const Bytes& data) {
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kArchiveSuiteKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
              ERROR_SUCCESS);
  }
  static void SetKeyText(std::uint32_t type, std::u16string_view text) {
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kToolsKey, &key), ERROR_SUCCESS);
    Bytes data;
    // The text is stored as UTF-16, low byte first, with a two-byte NUL added after the loop. The
    // bytes are the same for any type, so a row with REG_BINARY differs from its REG_SZ twin in
    // the type alone.
    for (char16_t c : text) {
      data.push_back(static_cast<std::uint8_t>(c));
      data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.insert(data.end(), {0, 0});
    ASSERT_EQ(RegSetValueEx(key, kKeyTextValue, type, data.data(),
                            static_cast<std::uint32_t>(data.size())),
              ERROR_SUCCESS);
  }
};

// ---- Header ----------------------------------------------------------------------------

struct HeaderCase {
  const char* label;
  ArchiveKind kind;
  std::uint32_t enciphered;
  bool suiteKey;   // false: the suite key is removed first
  Bytes verMajor;  // raw bytes of "VerMajor" (empty: left as installed)
  Bytes verMinor;
  const char* title;
  const char* version;  // "" when all zero
  std::uint32_t major, minor;
};

TEST_F(ArchiveTest, HeaderHoldsEveryFieldAtItsOffset) {
  // The order of the rows matters. Registry values stay from one row to the next, so the rows that
  // expect the installed 6.0 come before those that set numbers, and the row that deletes the
  // suite key comes last.
  const HeaderCase cases[] = {
      {"settings of an installed suite",
       ArchiveKind::kSettings,
       0,
       true,
       {},
       {},
       "Halvorsk Software - Quorvane Settings Archive",
       "Tool ver: 2  App ver: 6.0",
       6,
       0},
      {"links, enciphered",
       ArchiveKind::kLinks,
       1,
       true,
       {},
       {},
       "Halvorsk Software - Quorvane Links Archive",
       "Tool ver: 2  App ver: 6.0",
       6,
       0},
      {"colours",
       ArchiveKind::kColors,
       0,
       true,
       {7, 0, 0, 0},
       {12, 0, 0, 0},
       "Halvorsk Software - Quorvane Colors Archive",
       "Tool ver: 2  App ver: 7.12",
       7,
       12},
      // 22 characters of text and 21 of numbers: cut to the field's 31.
      {"numbers too long for the field",
       ArchiveKind::kSettings,
       0,
       true,
       {0xFF, 0xFF, 0xFF, 0x7F},
       {0xFF, 0xFF, 0xFF, 0x7F},
       "Halvorsk Software - Quorvane Settings Archive",
       "Tool ver: 2  App ver: 214748364",
       0x7FFFFFFF,
       0x7FFFFFFF},
      // The numbers are printed signed.
      {"numbers with the top bit set",
       ArchiveKind::kSettings,
       0,
       true,
       {0xFF, 0xFF, 0xFF, 0xFF},
       {0xFE, 0xFF, 0xFF, 0xFF},
       "Halvorsk Software - Quorvane Settings Archive",
       "Tool ver: 2  App ver: -1.-2",
       0xFFFFFFFF,
       0xFFFFFFFE},
      // Read as 4 bytes: a 2-byte value fills the low bytes, an 8-byte one reads as 0.
      {"odd value sizes",
       ArchiveKind::kSettings,
       0,
       true,
       {5, 1},
       {1, 2, 3, 4, 5, 6, 7, 8},
       "Halvorsk Software - Quorvane Settings Archive",
       "Tool ver: 2  App ver: 261.0",
       261,
       0},
      {"no suite key",
       ArchiveKind::kColors,
       0,
       false,
       {},
       {},
       "Halvorsk Software - Quorvane Colors Archive",
       "",
       0,
       0},
  };
  // The local time is pinned: 2004-03-15 09:05:42 in Berlin is 08:05:42 UTC.
  ScopedDeviceTimeZone zone(u"Europe/Berlin");
  ASSERT_TRUE(zone.ok());
  // The third field is the day of the week, left at 0; the day of the month is the fourth.
  SystemTime utc{2004, 3, 0, 15, 8, 5, 42, 0};
  FileTime utcTime;
  ASSERT_TRUE(SystemTimeToFileTime(utc, &utcTime));
  ScopedClockOverride clock(utcTime);
  double expectedTime = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(SystemTime{2004, 3, 0, 15, 9, 5, 42, 0}, &expectedTime));
  // Ties the expected time to plain arithmetic: 38061 days from 30 December 1899 to 15 March 2004,
  // and 9:05:42 is 32742 of 86400 seconds, about 0.379 of a day.
  ASSERT_NEAR(expectedTime, 38061 + (9 * 3600 + 5 * 60 + 42) / 86400.0, 1e-9);

  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.verMajor.empty()) SetSuiteValue(u"VerMajor", REG_BINARY, c.verMajor);
    if (!c.verMinor.empty()) SetSuiteValue(u"VerMinor", REG_BINARY, c.verMinor);
    if (!c.suiteKey) {
      ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, kArchiveSuiteKey), ERROR_SUCCESS);
    }

    ArchiveFile file;
    ASSERT_TRUE(file.Create(kArchivePath));
    ASSERT_TRUE(file.WriteHeader(c.kind, c.enciphered));
    // Closed before the host reads it, so the comparison sees the finished file.
    file.Close();

    // Starting from 768 zeros makes the comparison cover the bytes outside the fields as well: a
    // stray byte in the unused tail fails the test.
    Bytes expected(kArchiveHeaderSize, 0);
    std::memcpy(expected.data(), c.title, std::strlen(c.title));
    std::memcpy(expected.data() + 64, c.version, std::strlen(c.version));
    PutU32(expected, 96, static_cast<std::uint32_t>(c.kind));
    PutU32(expected, 100, 2);
    PutU32(expected, 104, c.major);
    PutU32(expected, 108, c.minor);
    // The double is taken apart by its bits and placed at 112, lowest byte first.
    std::uint64_t timeBits;
    std::memcpy(&timeBits, &expectedTime, 8);
    for (int i = 0; i < 8; ++i)
      expected[112 + i] = static_cast<std::uint8_t>(timeBits >> (8 * i));
    PutU32(expected, 120, c.enciphered);
    EXPECT_EQ(FileBytes(), expected);

    ASSERT_TRUE(file.Open(kArchivePath));
    std::array<std::uint8_t, kArchiveHeaderSize> read{};
    ASSERT_TRUE(file.ReadHeader(read));
    const ArchiveHeader header = ParseArchiveHeader(read);
    EXPECT_EQ(header.title, c.title);
    EXPECT_EQ(header.version, c.version);
    EXPECT_EQ(header.kind, static_cast<std::uint32_t>(c.kind));
    EXPECT_EQ(header.formatVersion, 2u);
    EXPECT_EQ(header.suiteMajor, c.major);
    EXPECT_EQ(header.suiteMinor, c.minor);
    // Exact equality is right for this double, since its 8 bytes are stored and read without any
    // arithmetic.
    EXPECT_EQ(header.time, expectedTime);
    EXPECT_EQ(header.enciphered, c.enciphered);
  }
}

TEST_F(ArchiveTest, ShortHeaderDoesNotRead) {
  // 767 bytes, one short of a header. The filler is not zero, so the failure comes from the length
  // alone.
  WriteFileBytes(Bytes(kArchiveHeaderSize - 1, 0x41));
  ArchiveFile file;
  ASSERT_TRUE(file.Open(kArchivePath));
  std::array<std::uint8_t, kArchiveHeaderSize> read{};
  EXPECT_FALSE(file.ReadHeader(read));
}

// ---- Files -----------------------------------------------------------------------------

TEST_F(ArchiveTest, CreateReplacesAndCloseAndDeleteRemoves) {
  // Far longer than the block written next: if Create kept the old content, 4997 bytes of 0x55
  // would follow the three new ones.
  WriteFileBytes(Bytes(5000, 0x55));
  ArchiveFile file;
  ASSERT_TRUE(file.Create(kArchivePath));
  const Bytes block = {1, 2, 3};
  ASSERT_TRUE(file.WriteBlock(block, false));
  file.Close();
  EXPECT_EQ(FileBytes(), block);

  ASSERT_TRUE(file.Create(kArchivePath));
  ASSERT_TRUE(file.WriteHeader(ArchiveKind::kSettings, 0));
  // Called while the file is still open, as a failing backup would do it.
  file.CloseAndDelete();
  EXPECT_FALSE(std::filesystem::exists(HostPath(kArchiveHostPath)));

  // Open takes only an existing file, so this also confirms that the deletion worked.
  EXPECT_FALSE(file.Open(kArchivePath));
  // Create makes the file but not the folder above it.
  EXPECT_FALSE(file.Create(u"\\No Such Folder\\Test.qvs"));
  EXPECT_FALSE(file.WriteBlock(block, false));  // nothing open
}

TEST_F(ArchiveTest, ReadBlockSucceedsOnlyForTheWholeLength) {
  WriteFileBytes({1, 2, 3, 4, 5});
  ArchiveFile file;
  ASSERT_TRUE(file.Open(kArchivePath));
  std::array<std::uint8_t, 3> three{};
  ASSERT_TRUE(file.ReadBlock(three, false));
  EXPECT_EQ(three, (std::array<std::uint8_t, 3>{1, 2, 3}));
  // This failed read still uses up the two bytes, which is why the next one finds none.
  EXPECT_FALSE(file.ReadBlock(three, false));  // two bytes left
  EXPECT_FALSE(file.ReadBlock(three, false));  // none left
}

TEST_F(ArchiveTest, WriteFaultFailsTheChosenWriteOnly) {
  ArchiveFile file;
  ASSERT_TRUE(file.Create(kArchivePath));
  const Bytes block(10, 0xAB);
  {
    // Counting starts with this object, so the next block is write 1 and the one after it fails.
    ScopedArchiveWriteFault fault(2);
    EXPECT_TRUE(file.WriteBlock(block, false));
    EXPECT_FALSE(fault.injected());
    EXPECT_FALSE(file.WriteBlock(block, false));
    EXPECT_TRUE(fault.injected());
    EXPECT_TRUE(file.WriteBlock(block, false));
    // The failed write is counted with the two good ones.
    EXPECT_EQ(fault.writes(), 3);
  }
  // The fault ended with its scope, so this write goes through uncounted. Three of the four blocks
  // of 10 bytes succeed and make 30; a half block left behind would make 35.
  EXPECT_TRUE(file.WriteBlock(block, false));
  file.Close();
  // The failed write reached the file with half its bytes, as on a full disk, and was cut
  // off again: the blocks after it follow the one before.
  EXPECT_EQ(FileBytes(), Bytes(30, 0xAB));
}

// ---- Value records ---------------------------------------------------------------------

struct RecordCase {
  std::uint32_t type;
  // The bytes handed to MakeValueRecord, before a string gets its two zero bytes.
  std::size_t size;
  std::uint32_t dataLength;
  std::uint32_t padding;
};

TEST(ValueRecordTest, LengthsPaddingAndFields) {
  // REG_EXPAND_SZ with 7 bytes shows the steps: two more make 9, the remainder by 4 is 1, so the
  // padding is 3. The unknown type 0x1234 is treated as plain data, and the rows with 2048 bytes
  // stand at the limit of what a record takes.
  const RecordCase cases[] = {
      {REG_SZ, 10, 12, 4},         {REG_EXPAND_SZ, 7, 9, 3}, {REG_MULTI_SZ, 2048, 2050, 2},
      {REG_BINARY, 5, 5, 3},       {REG_DWORD, 4, 4, 4},     {REG_BINARY, 0, 0, 4},
      {REG_BINARY, 2048, 2048, 4}, {0x1234, 6, 6, 2},        {REG_SZ, 0, 2, 2},
  };
  const std::u16string name = u"Today.Colors";
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " size " << c.size);
    // The pattern below starts 1, 8, 15, so neighbouring bytes differ and a copy that is shifted
    // or cut does not match.
    Bytes data(c.size);
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const auto record = MakeValueRecord(c.type, name, data, 3);
    ASSERT_TRUE(record.has_value());

    Bytes head(kValueRecordHeadSize, 0);
    PutU32(head, 0, c.type);
    // Only the low bytes are set; the name is ASCII, so the high bytes stay zero.
    for (std::size_t i = 0; i < name.size(); ++i)
      head[4 + 2 * i] = static_cast<std::uint8_t>(name[i]);
    PutU32(head, 68, c.dataLength);
    PutU32(head, 72, c.padding);
    PutU32(head, 76, 3);
    EXPECT_EQ(Bytes(record->head.begin(), record->head.end()), head);

    Bytes body = data;
    // The string's zero bytes and the padding are added in one step: 10 bytes of REG_SZ grow by 2
    // + 4 to 16.
    body.resize(c.dataLength + c.padding, 0);
    EXPECT_EQ(record->body, body);

    const auto decoded = DecodeValueRecordHead(record->head, true);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->type, c.type);
    EXPECT_EQ(decoded->name, name);
    EXPECT_EQ(decoded->dataLength, c.dataLength);
    EXPECT_EQ(decoded->paddingLength, c.padding);
    EXPECT_EQ(decoded->keyIndex, 3u);
  }
}

TEST(ValueRecordTest, NamesAndDataBeyondTheFieldsAreRefused) {
  const Bytes data(4, 1);
  // Both limits are tried at their edge: 31 characters pass and 32 do not, and 2049 bytes of data
  // are one too many.
  EXPECT_TRUE(MakeValueRecord(REG_DWORD, std::u16string(31, u'N'), data, 0).has_value());
  EXPECT_FALSE(MakeValueRecord(REG_DWORD, std::u16string(32, u'N'), data, 0).has_value());
  EXPECT_FALSE(MakeValueRecord(REG_BINARY, u"Big", Bytes(2049, 0), 0).has_value());

  // A character outside ASCII, at the greatest length. The name takes bytes 4 to 65, so 66 and 67
  // must be its NUL.
  const auto longest = MakeValueRecord(REG_DWORD, std::u16string(31, u'\u00E9'), data, 0);
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->head[66], 0);  // the name's NUL
  EXPECT_EQ(longest->head[67], 0);
  EXPECT_EQ(DecodeValueRecordHead(longest->head, true)->name, std::u16string(31, u'\u00E9'));
}

TEST(ValueRecordTest, VersionOneHeadHasNoKeyIndex) {
  // The record is made with key index 2, so the 0 expected below shows that the short form does
  // not take over an index.
  auto record = MakeValueRecord(REG_BINARY, u"Core.Icons", Bytes{1, 2, 3, 4}, 2);
  ASSERT_TRUE(record.has_value());
  const auto head =
      DecodeValueRecordHead(std::span(record->head).first(kValueRecordHeadSizeV1), false);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->name, u"Core.Icons");
  EXPECT_EQ(head->dataLength, 4u);
  EXPECT_EQ(head->keyIndex, 0u);
  // The same 76 bytes with an index asked for are 4 short of a full head.
  EXPECT_FALSE(DecodeValueRecordHead(std::span(record->head).first(kValueRecordHeadSizeV1), true));
}

TEST(ValueRecordTest, ImpossibleLengthsDoNotDecode) {
  struct Garbage {
    std::uint32_t dataLength, padding;
    bool decodes;
  };
  // 2050 is the greatest length allowed and 2051 the first refused. 0x80000000 and 0xFFFFFFFF
  // would pass an upper limit if they were compared as negative numbers. The last three rows keep
  // a good length and spoil only the padding.
  const Garbage cases[] = {
      {2050, 2, true}, {2051, 1, false}, {0xFFFFFFFF, 1, false}, {0x80000000, 4, false},
      {8, 0, false},   {8, 5, false},    {8, 0xFFFFFFFF, false},
  };
  for (const Garbage& g : cases) {
    SCOPED_TRACE(::testing::Message() << g.dataLength << "/" << g.padding);
    Bytes head(kValueRecordHeadSize, 0xEE);  // a name without NUL, too
    PutU32(head, 68, g.dataLength);
    PutU32(head, 72, g.padding);
    const auto decoded = DecodeValueRecordHead(head, true);
    EXPECT_EQ(decoded.has_value(), g.decodes);
    if (decoded) {
      // All 64 bytes of the name field are filled, so decoding stops at the end of the field with
      // 32 characters.
      EXPECT_EQ(decoded->name.size(), 32u);
    }
  }
  // 79 bytes of zeros: refused for being one byte short, before any field is read.
  EXPECT_FALSE(DecodeValueRecordHead(Bytes(kValueRecordHeadSize - 1, 0), true));
}

// ---- Link cipher -----------------------------------------------------------------------

TEST(LinkCipherTest, KnownAnswers) {
  EXPECT_TRUE(IsValidLinkKeyText(kDefaultLinkKeyText));
  const LinkCipherKey key = MakeLinkCipherKey(kDefaultLinkKeyText);
  EXPECT_EQ(Bytes(key.begin(), key.end()), Hex(kDefaultKeyHex));
  // The permutation is not the identity: the key is not the digest.
  EXPECT_NE(Bytes(key.begin(), key.end()), Hex(kDefaultDigestHex));

  // The cipher XORs its key stream into the data, so enciphering zeros lays the stream bare.
  Bytes stream(32, 0);
  ApplyLinkCipher(key, stream);
  EXPECT_EQ(stream, Hex(kDefaultKeyStreamHex));

  Bytes text = {'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  // Starts the stream anew: the 32 bytes drawn above must not move this result.
  ApplyLinkCipher(key, text);
  EXPECT_EQ(text, Hex(kPlaintextCipherHex));
  ApplyLinkCipher(key, text);  // a fresh state: the same operation deciphers
  EXPECT_EQ(text, (Bytes{'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'}));

  // A second key shows that the result follows the text and is not fixed to the default.
  const LinkCipherKey other = MakeLinkCipherKey(kOtherKeyText);
  EXPECT_EQ(Bytes(other.begin(), other.end()), Hex(kOtherKeyHex));
  Bytes otherStream(16, 0);
  ApplyLinkCipher(other, otherStream);
  EXPECT_EQ(otherStream, Hex(kOtherKeyStreamHex));
}

TEST_F(ArchiveTest, KeyTextSettingReplacesTheDefaultOnlyWhenValid) {
  struct KeyCase {
    const char* label;
    std::uint32_t type;
    std::u16string text;
    std::string expected;
  };
  // Each row overwrites the value of the row before. The 18-character row follows a valid one, so
  // it also shows that an accepted text is not remembered once the setting turns invalid. The last
  // row has 10 letters and 9 blanks, which make the 19.
  const KeyCase cases[] = {
      {"19 characters", REG_SZ, u"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOPQRS"},
      {"18 characters", REG_SZ, u"ABCDEFGHIJKLMNOPQR", kDefaultLinkKeyText},
      {"20 characters", REG_SZ, u"ABCDEFGHIJKLMNOPQRST", kDefaultLinkKeyText},
      {"not ASCII", REG_SZ, u"ABCDEFGHIJKLMNOPQR\u00E9", kDefaultLinkKeyText},
      {"control character", REG_SZ, u"ABCDEFGHIJKLMNOPQR\t", kDefaultLinkKeyText},
      {"not REG_SZ", REG_BINARY, u"ABCDEFGHIJKLMNOPQRS", kDefaultLinkKeyText},
      {"blanks count", REG_SZ, u"a b c d e f g h i j", "a b c d e f g h i j"},
  };
  // Must come before the first SetKeyText, which creates the key.
  EXPECT_EQ(LinkKeyText(), kDefaultLinkKeyText);  // no Tools key at all
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.label);
    SetKeyText(c.type, c.text);
    EXPECT_EQ(LinkKeyText(), c.expected);
  }
}

TEST_F(ArchiveTest, EncipheredRecordsAreEqualOnDiskAndReadBack) {
  constexpr std::size_t kLinkRecordSize = 2224;
  Bytes record(kLinkRecordSize, 0);
  // The first 40 bytes stay zero so that the key stream can be seen there. The rest repeats every
  // 251 bytes, out of step with powers of two, so misplaced parts would show.
  for (std::size_t i = 40; i < record.size(); ++i)
    record[i] = static_cast<std::uint8_t>(i % 251);

  ArchiveFile file;
  ASSERT_TRUE(file.Create(kArchivePath));
  ASSERT_TRUE(file.WriteHeader(ArchiveKind::kLinks, 1));
  // The same record twice: only a cipher state that starts over for each block can give equal
  // bytes for both.
  ASSERT_TRUE(file.WriteBlock(record, true));
  ASSERT_TRUE(file.WriteBlock(record, true));
  file.Close();

  const Bytes disk = FileBytes();
  // 768 + 2 * 2224 = 5216 bytes: enciphering adds nothing to a block's length.
  ASSERT_EQ(disk.size(), kArchiveHeaderSize + 2 * kLinkRecordSize);
  // The header stays plain.
  std::array<std::uint8_t, kArchiveHeaderSize> headerBytes{};
  std::copy_n(disk.begin(), kArchiveHeaderSize, headerBytes.begin());
  EXPECT_EQ(ParseArchiveHeader(headerBytes).kind, 0x0C00u);
  const Bytes first(disk.begin() + kArchiveHeaderSize,
                    disk.begin() + kArchiveHeaderSize + kLinkRecordSize);
  const Bytes second(disk.begin() + kArchiveHeaderSize + kLinkRecordSize, disk.end());
  // With one stream running on through the file, the second record would meet other key bytes and
  // differ.
  EXPECT_EQ(first, second);
  // Its first 32 plain bytes are zero, so the key stream itself stands there.
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 32), Hex(kDefaultKeyStreamHex));

  ASSERT_TRUE(file.Open(kArchivePath));
  std::array<std::uint8_t, kArchiveHeaderSize> header{};
  // Also moves the position behind the header, where the first record begins.
  ASSERT_TRUE(file.ReadHeader(header));
  Bytes plain(kLinkRecordSize);
  ASSERT_TRUE(file.ReadBlock(plain, true));
  EXPECT_EQ(plain, record);
  // The second block deciphers without the first one's state, just as it was written.
  ASSERT_TRUE(file.ReadBlock(plain, true));
  EXPECT_EQ(plain, record);
  // A short read is not deciphered: the buffer keeps what the file gave.
  file.Close();
  // Keeps the header and only the first 32 bytes of the first record.
  WriteFileBytes(Bytes(disk.begin(), disk.begin() + kArchiveHeaderSize + 32));
  ASSERT_TRUE(file.Open(kArchivePath));
  ASSERT_TRUE(file.ReadHeader(header));
  // Asks for 2224 bytes and gets 32. The buffer began with zeros from the last good read, so
  // finding the key stream there next shows that the enciphered bytes arrived and were left as
  // they were.
  EXPECT_FALSE(file.ReadBlock(plain, true));
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 32), Hex(kDefaultKeyStreamHex));
}

TEST_F(ArchiveTest, KeyTextSettingChangesTheStreamForWriterAndReader) {
  // Has to be set before the first enciphered block, because the ArchiveFile makes its key then
  // and keeps it.
  SetKeyText(REG_SZ, u"ABCDEFGHIJKLMNOPQRS");
  const Bytes record(64, 0);
  ArchiveFile file;
  ASSERT_TRUE(file.Create(kArchivePath));
  ASSERT_TRUE(file.WriteBlock(record, true));
  file.Close();
  const Bytes disk = FileBytes();
  ASSERT_EQ(disk.size(), record.size());
  EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 16), Hex(kOtherKeyStreamHex));
  // This is the object that wrote the block, so it deciphers with the key it made for writing.
  ASSERT_TRUE(file.Open(kArchivePath));
  // Filled with a value other than zero, so the zeros expected afterwards can only come from the
  // read.
  Bytes plain(64, 0xBD);
  ASSERT_TRUE(file.ReadBlock(plain, true));
  EXPECT_EQ(plain, record);
}

}  // namespace
}  // namespace qv::tools
