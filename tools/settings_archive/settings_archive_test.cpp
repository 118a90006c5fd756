/*
 * Checks backups by comparing whole archive files with bytes assembled here, and restores by
 * comparing the registry before and after. Expected records are listed as Field values, laid out
 * by RecordBytes and put behind a header by ArchiveBytes, without the production record builder,
 * so a change of the file layout shows up as a difference. The fixture fills the registry, runs a
 * call with an Asker standing in for the user, then reads back the host file, single values or a
 * Snapshot. Golden comparisons depend on the pinned clock and zone, because the header holds the
 * local time, and on records being listed in the order the values were put.
 */
#include "tools/settings_archive/settings_archive.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/registry/registry.h"
#include "common/platform/time.h"
#include "testing/temp_device.h"
#include "tools/archive/archive.h"

namespace qv::tools {
namespace {

using namespace qv::platform;
using Bytes = std::vector<std::uint8_t>;

// Each archive has two spellings of one file: the device path for the calls under test and the
// host path for reading or planting its bytes.
constexpr char16_t kSettingsPath[] = u"\\My Documents\\QuorvaneSettings.qvs";
constexpr char kSettingsHost[] = "My Documents/QuorvaneSettings.qvs";
constexpr char16_t kColorsPath[] = u"\\My Documents\\QuorvaneColors.qvc";
constexpr char kColorsHost[] = "My Documents/QuorvaneColors.qvc";

// UTF-16 little-endian text with its two-byte NUL, as the registry holds it: "de" gives 64 00 65
// 00 00 00. NULs inside the view are kept, which the multi-string value needs.
Bytes Sz(std::u16string_view text) {
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Little-endian, so 0x112233 gives 33 22 11 00.
Bytes Dword(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Byte i is seed + 3 * i modulo 256, so Filled(5, 3) is 3, 6, 9, 12, 15. Neighbouring bytes
// differ, so a block shifted by a byte does not compare equal.
Bytes Filled(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 3);
  return bytes;
}

void AppendU32(Bytes& out, std::uint32_t v) {
  const Bytes b = Dword(v);
  out.insert(out.end(), b.begin(), b.end());
}

// One record of an expected archive, every field spelt out.
struct Field {
  std::uint32_t keyIndex;
  std::uint32_t type;
  std::u16string name;
  // The length as the archive states it: for string types it is two more than the registry's
  // bytes. "Cats" with its NUL is 10 bytes and is stated as 12.
  std::uint32_t dataLength;
  // From 1 to 4 bytes, bringing the body to the next multiple of four: 5 data bytes take 3, 10
  // take 2, and 8 take a full 4, never 0.
  std::uint32_t padding;
  Bytes data;  // the registry's bytes
};

// Lays a record out as type at 0, name at 4, data length at 68, padding length at 72, key index at
// 76 and body from 80. ArchiveBytes and the damage test reach into the result by these offsets, so
// they must change together.
Bytes RecordBytes(const Field& f) {
  Bytes out;
  AppendU32(out, f.type);
  // 64 bytes hold 31 characters and a NUL. The loop below does not check the length, so names
  // given here must fit.
  Bytes name(64, 0);
  for (std::size_t i = 0; i < f.name.size(); ++i) {
    name[2 * i] = static_cast<std::uint8_t>(f.name[i]);
    name[2 * i + 1] = static_cast<std::uint8_t>(f.name[i] >> 8);
  }
  out.insert(out.end(), name.begin(), name.end());
  AppendU32(out, f.dataLength);
  AppendU32(out, f.padding);
  AppendU32(out, f.keyIndex);
  Bytes body = f.data;
  // The zeros appended here are both the two extra bytes of a string and the padding: "red" has 8
  // registry bytes and grows to 10 + 2 = 12.
  body.resize(f.dataLength + f.padding, 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Answers the category question and remembers what was asked.
struct Asker {
  bool answer = true;
  std::vector<std::u16string> asked;
  // The returned function points back to this object, so the Asker must outlive it. Questions pile
  // up in `asked` over several calls; tests that use one Asker twice clear the list in between.
  CategoryColorsQuestion Fn() {
    return [this](std::u16string_view question) {
      asked.emplace_back(question);
      return answer;
    };
  }
};

class SettingsArchiveTest : public qv::testing::DeviceTest {
 protected:
  // The header time is pinned: 2004-03-15 09:05:42 local time in Berlin.
  SettingsArchiveTest() : zone_(u"Europe/Berlin"), clock_(UtcNow()) {}

  // 08:05:42 UTC is 09:05:42 in Berlin, still on winter time in mid-March; HeaderBytes expects
  // that local time. The function is static because the constructor calls it while the members are
  // being initialised.
  static FileTime UtcNow() {
    FileTime utc;
    SystemTimeToFileTime(SystemTime{2004, 3, 0, 15, 8, 5, 42, 0}, &utc);
    return utc;
  }

  // Creates the key when it is missing, so Put and a plain Key(0) also bring a deleted key back.
  // Checks that a key is absent must open it instead.
  static HKey Key(std::size_t index) {
    HKey key;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSettingsKeys[index], &key), ERROR_SUCCESS);
    return key;
  }
  static void Put(std::size_t index, std::u16string_view name, std::uint32_t type,
                  const Bytes& data) {
    // A failed ASSERT leaves Put only; the calling test is marked as failed but goes on.
    ASSERT_EQ(
        RegSetValueEx(Key(index), name, type, data.data(), static_cast<std::uint32_t>(data.size())),
        ERROR_SUCCESS);
  }
  static std::optional<RegValue> Get(std::size_t index, std::u16string_view name) {
    // Opened, not created, so looking for a value never makes the key it looks in.
    HKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKeys[index], &key) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return RegGetValue(key, name);
  }
  // Every value of every key, for "nothing was written" checks.
  static std::map<std::u16string, Bytes> Snapshot() {
    std::map<std::u16string, Bytes> all;
    for (std::size_t index = 0; index < kSettingsKeys.size(); ++index) {
      HKey key;
      // A missing key adds nothing, and neither does an empty one, so a key created without values
      // does not show in a comparison of snapshots.
      if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKeys[index], &key) != ERROR_SUCCESS) continue;
      for (RegValue& v : RegListValues(key)) {
        Bytes data = v.data;
        // The type is appended to the data, so a value rewritten with the same bytes under another
        // type counts as changed.
        AppendU32(data, v.type);
        // The key's index is put before the name, as in "0Today.Colors", so equal names in two
        // keys stay apart.
        all[std::u16string(1, static_cast<char16_t>(u'0' + index)) + v.name] = data;
      }
    }
    return all;
  }
  static void DeleteKey(std::size_t index) {
    // The key must exist, or the assertion fails; tests make sure of that before they call this.
    ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, kSettingsKeys[index]), ERROR_SUCCESS);
  }

  Bytes FileBytes(const char* host) const {
    // A file that cannot be opened reads as no bytes, which no expected archive equals, as each
    // has at least a header.
    std::ifstream in(HostPath(host), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFileBytes(const char* host, const Bytes& bytes) const {
    std::ofstream out(HostPath(host), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  bool Exists(const char* host) const { return std::filesystem::exists(HostPath(host)); }

  // The header a backup writes on the test device at the pinned time.
  static Bytes HeaderBytes(ArchiveKind kind, std::uint32_t format = 2) {
    // The zero fill ends the two texts, which are copied without a NUL, and fills the gaps between
    // the fields.
    Bytes out(kArchiveHeaderSize, 0);
    const std::string title = kind == ArchiveKind::kColors
                                  ? "Halvorsk Software - Quorvane Colors Archive"
                                  : "Halvorsk Software - Quorvane Settings Archive";
    std::memcpy(out.data(), title.data(), title.size());
    // This text stays the same for every format; only the number at offset 100 follows the
    // parameter.
    const std::string version = "Tool ver: 2  App ver: 6.0";
    std::memcpy(out.data() + 64, version.data(), version.size());
    const auto put = [&out](std::size_t at, std::uint32_t v) {
      const Bytes b = Dword(v);
      std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(96, static_cast<std::uint32_t>(kind));
    put(100, format);
    put(104, 6);
    put(108, 0);
    // The time is stored as a variant time, a double counting days, with its bits written lowest
    // byte first.
    double time = 0;
    SystemTimeToVariantTime(SystemTime{2004, 3, 0, 15, 9, 5, 42, 0}, &time);
    std::uint64_t bits;
    std::memcpy(&bits, &time, 8);
    for (int i = 0; i < 8; ++i)
      out[112 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return out;
  }
  static Bytes ArchiveBytes(ArchiveKind kind, const std::vector<Field>& records,
                            std::uint32_t format = 2) {
    Bytes out = HeaderBytes(kind, format);
    for (const Field& f : records) {
      Bytes r = RecordBytes(f);
      // Leaves a head of 76 bytes with the body directly after the padding length, the layout that
      // RestoreSettings reads when the header says format 1.
      if (format == 1) r.erase(r.begin() + 76, r.begin() + 80);  // no key index
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  }

  // A realistic suite key and the three other keys, and what a settings backup of them
  // holds, in the keys' order.
  void PopulateSettings() {
    // The values are put in the order in which SettingsRecords lists the ones that are taken.
    // Those that must be left out stand between them, so a backup that stopped at one of them
    // would lose the values after it.
    Put(0, u"Core.Icons", REG_BINARY, Dword(1));
    Put(0, u"Core.Categories", REG_SZ, Sz(u"Cats"));  // 10 bytes
    Put(0, u"Today.Colors", REG_BINARY, Filled(92, 1));
    Put(0, u"CatFilter.Today", REG_BINARY, Filled(132, 2));
    Put(0, u"Language", REG_SZ, Sz(u"de"));  // "Lang" inside a longer word
    // Left out because the excluded part "Dist" is found anywhere in a name, here inside
    // "MyDistance".
    Put(0, u"MyDistance", REG_DWORD, Dword(3));
    // Taken although it is a colour: the excluded part is ".Colors", and this name has neither the
    // leading dot nor the s.
    Put(0, u"Color.TasksView.1", REG_DWORD, Dword(0x0000FF));
    // A settings backup takes category colours without asking; only the colours backup has the
    // question.
    Put(0, u"CatColor.Work", REG_DWORD, Dword(0x00FF00));
    Put(0, u"EmailSig.1", REG_SZ, {});  // empty data
    Put(0, u"Core.Display", REG_BINARY, Filled(5, 3));
    Put(0, u"Odd.Type", 0x2A, {7, 8});
    Put(0, std::u16string(32, u'N'), REG_DWORD, Dword(4));  // name too long for a record
    Put(0, u"Huge.Block", REG_BINARY, Filled(2049, 4));     // does not fit the buffer
    Put(0, u"After.Huge", REG_DWORD, Dword(5));
    // Both limits met exactly: 31 characters and 2048 bytes still travel, while one more of
    // either, as above, leaves a value out.
    Put(0, std::u16string(31, u'M'), REG_BINARY, Filled(2048, 5));
    // The length is given because a view made from the bare literal would end at the first NUL.
    Put(1, u"Templates.1", REG_MULTI_SZ, Sz(std::u16string_view(u"a\0b\0", 4)));
    Put(1, u"Templates.Empty", REG_SZ, {});
    Put(2, u"Options", REG_BINARY, Filled(8, 6));
    // No Find\Strings key: it is passed over.
  }
  static std::vector<Field> SettingsRecords() {
    // Lengths follow from the data: Core.Display has 5 bytes and 3 of padding, while Templates.1
    // has 10 registry bytes, stated as 12, and 4 of padding. The Strings key has no record, as
    // PopulateSettings puts nothing there.
    return {
        {0, REG_BINARY, u"Core.Icons", 4, 4, Dword(1)},
        {0, REG_SZ, u"Core.Categories", 12, 4, Sz(u"Cats")},
        {0, REG_DWORD, u"Color.TasksView.1", 4, 4, Dword(0x0000FF)},
        {0, REG_DWORD, u"CatColor.Work", 4, 4, Dword(0x00FF00)},
        {0, REG_BINARY, u"Core.Display", 5, 3, Filled(5, 3)},
        {0, 0x2A, u"Odd.Type", 2, 2, {7, 8}},
        {0, REG_DWORD, u"After.Huge", 4, 4, Dword(5)},
        {0, REG_BINARY, std::u16string(31, u'M'), 2048, 4, Filled(2048, 5)},
        {1, REG_MULTI_SZ, u"Templates.1", 12, 4, Sz(std::u16string_view(u"a\0b\0", 4))},
        {2, REG_BINARY, u"Options", 8, 4, Filled(8, 6)},
    };
  }

  void PopulateColors() {
    Put(0, u"Today.Colors", REG_BINARY, Filled(92, 1));
    // Left out of a colours archive, since the name holds neither ".Colors" nor "CatColor.".
    Put(0, u"Color.AlarmNoteView.1", REG_DWORD, Dword(1));
    Put(0, u"CatColor.Home", REG_DWORD, Dword(0x112233));
    Put(0, u"Week.Colors", REG_BINARY, {});  // an empty colour block still travels
    Put(0, u"Color.AlarmNoteView.2", REG_DWORD, Dword(2));
    Put(0, u"Color.TasksView.1", REG_DWORD, Dword(3));
    Put(0, u"Core.Icons", REG_BINARY, Dword(1));
    // The second category colour makes it visible if the question were asked for each value rather
    // than once.
    Put(0, u"CatColor.Work", REG_SZ, Sz(u"red"));
    Put(0, u"Month.Colors", REG_BINARY, Filled(200, 7));
  }
  static std::vector<Field> ColorRecords(bool categories) {
    std::vector<Field> records = {{0, REG_BINARY, u"Today.Colors", 92, 4, Filled(92, 1)}};
    // Category records sit at their place in the key's order, not at the end, so Yes and No differ
    // in the middle of the file.
    if (categories) records.push_back({0, REG_DWORD, u"CatColor.Home", 4, 4, Dword(0x112233)});
    records.push_back({0, REG_BINARY, u"Week.Colors", 0, 4, {}});
    if (categories) records.push_back({0, REG_SZ, u"CatColor.Work", 10, 2, Sz(u"red")});
    records.push_back({0, REG_BINARY, u"Month.Colors", 200, 4, Filled(200, 7)});
    return records;
  }

  // Writes an archive of records built by MakeValueRecord (for crafted archives).
  void WriteCrafted(const char* host, ArchiveKind kind, const std::vector<Field>& records) {
    // The records go through RecordBytes, which writes each field as given, so names, key indexes
    // and empty data that a backup would leave out can be planted.
    Bytes bytes = HeaderBytes(kind);
    for (const Field& f : records) {
      Bytes r = RecordBytes(f);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    WriteFileBytes(host, bytes);
  }

 private:
  ScopedDeviceTimeZone zone_;
  ScopedClockOverride clock_;
};

// ---- Backups ---------------------------------------------------------------------------

TEST_F(SettingsArchiveTest, SettingsBackupIsTheGoldenArchive) {
  PopulateSettings();
  ASSERT_EQ(BackupSettings(kSettingsPath), kArchiveSuccess);
  EXPECT_EQ(FileBytes(kSettingsHost), ArchiveBytes(ArchiveKind::kSettings, SettingsRecords()));
}

TEST_F(SettingsArchiveTest, ColorsBackupAsksOnceAndFollowsTheAnswer) {
  PopulateColors();
  // Both runs write to the same path. The No archive is shorter, so bytes left over from the Yes
  // archive would break the comparison.
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    Asker asker{answer, {}};
    ASSERT_EQ(BackupColors(kColorsPath, asker.Fn()), kArchiveSuccess);
    EXPECT_EQ(asker.asked, std::vector<std::u16string>{std::u16string(kBackupCategoryQuestion)});
    EXPECT_EQ(FileBytes(kColorsHost), ArchiveBytes(ArchiveKind::kColors, ColorRecords(answer)));
  }
  // The wording is compared with a literal, as the check above only shows that the constant was
  // passed on.
  EXPECT_EQ(kBackupCategoryQuestion,
            u"Include your category colors in backup?\n\nIf you plan to share your color theme "
            u"with others, you may not want to include category color definitions in your "
            u"backup.");
}

TEST_F(SettingsArchiveTest, ColorsBackupWithoutCategoryColoursNeverAsks) {
  Put(0, u"Today.Colors", REG_BINARY, Filled(92, 1));
  // The name begins with "Cat" but does not hold "CatColor.", so it must not bring up the
  // question.
  Put(0, u"CatFilter.Today", REG_BINARY, Filled(132, 1));
  Asker asker;
  ASSERT_EQ(BackupColors(kColorsPath, asker.Fn()), kArchiveSuccess);
  EXPECT_TRUE(asker.asked.empty());
  EXPECT_EQ(
      FileBytes(kColorsHost),
      ArchiveBytes(ArchiveKind::kColors, {{0, REG_BINARY, u"Today.Colors", 92, 4, Filled(92, 1)}}));
}

TEST_F(SettingsArchiveTest, BackupFailuresLeaveNoFile) {
  Asker asker;
  EXPECT_EQ(BackupSettings(u"\\No Such Folder\\QuorvaneSettings.qvs"), kArchiveFileError);
  EXPECT_EQ(BackupColors(u"\\No Such Folder\\QuorvaneColors.qvc", asker.Fn()), kArchiveFileError);

  // The suite key is there to delete without any Put in this test. With it gone, a backup fails
  // only after it has created the file and written the header, so the checks for no file show that
  // the archive was deleted again.
  DeleteKey(0);
  EXPECT_EQ(BackupSettings(kSettingsPath), kArchiveNoSuiteKey);
  EXPECT_FALSE(Exists(kSettingsHost));
  EXPECT_EQ(BackupColors(kColorsPath, asker.Fn()), kArchiveNoSuiteKey);
  EXPECT_FALSE(Exists(kColorsHost));
  EXPECT_TRUE(asker.asked.empty());
}

// Every write of a backup made to fail in turn: each run returns 1 and leaves no file; the
// first run without a fault writes the golden archive.
void ExpectEveryFailedWriteDeletes(const std::function<int()>& backup, const char* host,
                                   const std::filesystem::path& hostPath, const Bytes& golden) {
  int failAt = 1;
  // The number of writes is not known beforehand: failAt grows until a run ends without reaching
  // the fault. Ten settings records make 1 + 2 * 10 = 21 writes, so that loop ends at 22; the five
  // colour records make 11, and it ends at 12.
  for (;; ++failAt) {
    SCOPED_TRACE(failAt);
    // Made anew in each round, so its count of writes covers one backup only.
    ScopedArchiveWriteFault fault(failAt);
    const int result = backup();
    if (!fault.injected()) {
      EXPECT_EQ(result, kArchiveSuccess);
      // The run made one write less than the number at which it would have failed, so no write was
      // passed over in the earlier rounds.
      EXPECT_EQ(fault.writes(), failAt - 1);
      break;
    }
    EXPECT_EQ(result, kArchiveFileError);
    EXPECT_FALSE(std::filesystem::exists(hostPath)) << host;
  }
  // Keeps the test from passing when hardly any writes were counted: ending at 8 means at least 7
  // writes, a header and three records.
  EXPECT_GE(failAt, 8);  // a header and two writes per record
  std::ifstream in(hostPath, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), golden);
}

TEST_F(SettingsArchiveTest, EveryFailedSettingsWriteDeletesTheArchive) {
  PopulateSettings();
  ExpectEveryFailedWriteDeletes([] { return BackupSettings(kSettingsPath); }, kSettingsHost,
                                HostPath(kSettingsHost),
                                ArchiveBytes(ArchiveKind::kSettings, SettingsRecords()));
}

TEST_F(SettingsArchiveTest, EveryFailedColorsWriteDeletesTheArchive) {
  PopulateColors();
  // Answers Yes in every run, hence the golden archive with the category records.
  Asker asker;
  ExpectEveryFailedWriteDeletes([&] { return BackupColors(kColorsPath, asker.Fn()); }, kColorsHost,
                                HostPath(kColorsHost),
                                ArchiveBytes(ArchiveKind::kColors, ColorRecords(true)));
}

// ---- Restores --------------------------------------------------------------------------

TEST_F(SettingsArchiveTest, SettingsRoundTripCreatesMissingKeys) {
  PopulateSettings();
  ASSERT_EQ(BackupSettings(kSettingsPath), kArchiveSuccess);
  for (std::size_t index = 1; index < kSettingsKeys.size(); ++index) {
    // The Strings key was never created, and DeleteKey asserts that its key exists.
    if (index != 3) DeleteKey(index);
  }
  HKey suite = Key(0);
  // Only the values in the archive are removed, so finding them afterwards proves the restore
  // wrote them. The excluded values stay in the key.
  for (const Field& f : SettingsRecords()) {
    if (f.keyIndex == 0) {
      ASSERT_EQ(RegDeleteValue(suite, f.name), ERROR_SUCCESS);
    }
  }
  Put(0, u"Core.Icons", REG_BINARY, Dword(99));  // overwritten
  Put(0, u"Untouched", REG_DWORD, Dword(42));    // kept: a restore deletes nothing

  ASSERT_EQ(RestoreSettings(kSettingsPath), kArchiveSuccess);
  for (const Field& f : SettingsRecords()) {
    SCOPED_TRACE(std::string(f.name.begin(), f.name.end()));
    const auto value = Get(f.keyIndex, f.name);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->type, f.type);
    // Exactly the bytes backed up: a string loses the two zero bytes the archive added.
    EXPECT_EQ(value->data, f.data);
  }
  EXPECT_EQ(Get(0, u"Untouched")->data, Dword(42));
  // No record belongs to this key. It exists because a format 2 restore creates all four keys
  // before it reads the first record.
  HKey strings;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKeys[3], &strings), ERROR_SUCCESS);
}

TEST_F(SettingsArchiveTest, HeaderOnlyArchivesRestoreNothing) {
  // Only gives the registry some content, so that a changed or removed value would show.
  PopulateColors();
  const auto before = Snapshot();
  WriteFileBytes(kSettingsHost, HeaderBytes(ArchiveKind::kSettings));
  WriteFileBytes(kColorsHost, HeaderBytes(ArchiveKind::kColors));
  Asker asker;
  EXPECT_EQ(RestoreSettings(kSettingsPath), kArchiveSuccess);
  EXPECT_EQ(RestoreColors(kColorsPath, asker.Fn()), kArchiveSuccess);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(asker.asked.empty());
}

TEST_F(SettingsArchiveTest, RestoreRefusesOtherKindsAndUnreadableFiles) {
  PopulateSettings();
  ASSERT_EQ(BackupSettings(kSettingsPath), kArchiveSuccess);
  PopulateColors();
  Asker asker;
  ASSERT_EQ(BackupColors(kColorsPath, asker.Fn()), kArchiveSuccess);
  // Changed after the backups, so any record applied from a refused archive would alter the
  // snapshot.
  Put(0, u"Today.Colors", REG_BINARY, Dword(0));
  Put(0, u"Core.Icons", REG_BINARY, Dword(0));
  const auto before = Snapshot();

  // Forgets the question asked by the backup; from here on no restore gets far enough to ask.
  asker.asked.clear();
  EXPECT_EQ(RestoreSettings(kColorsPath), kArchiveWrongKind);
  EXPECT_EQ(RestoreColors(kSettingsPath, asker.Fn()), kArchiveWrongKind);
  EXPECT_EQ(RestoreSettings(u"\\My Documents\\Missing.qvs"), kArchiveFileError);
  // One byte short of a header, the longest file that still fails as unreadable rather than by its
  // kind.
  WriteFileBytes(kSettingsHost, Bytes(kArchiveHeaderSize - 1, 0));
  EXPECT_EQ(RestoreSettings(kSettingsPath), kArchiveFileError);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(asker.asked.empty());
}

TEST_F(SettingsArchiveTest, ColorsRestoreWithoutSuiteKeyTouchesNothing) {
  PopulateColors();
  Asker asker;
  ASSERT_EQ(BackupColors(kColorsPath, asker.Fn()), kArchiveSuccess);
  DeleteKey(0);
  asker.asked.clear();
  EXPECT_EQ(RestoreColors(kColorsPath, asker.Fn()), kArchiveNoSuiteKey);
  EXPECT_TRUE(asker.asked.empty());
  HKey suite;
  // RestoreColors opens the suite key and never creates it, unlike a format 2 settings restore.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKeys[0], &suite), ERROR_FILE_NOT_FOUND);
  // Even an archive that is not there: the key is checked first.
  EXPECT_EQ(RestoreColors(u"\\My Documents\\Missing.qvc", asker.Fn()), kArchiveNoSuiteKey);
}

TEST_F(SettingsArchiveTest, ColorsRestoreAsksOnceAndFollowsTheAnswer) {
  PopulateColors();
  Asker backupAsker;
  ASSERT_EQ(BackupColors(kColorsPath, backupAsker.Fn()), kArchiveSuccess);
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    // Each round starts from values that differ from the archive, so what the other answer left
    // behind cannot pass for a result. The zeros in the category colours must survive a No.
    Put(0, u"Today.Colors", REG_BINARY, Dword(0));
    Put(0, u"CatColor.Home", REG_DWORD, Dword(0));
    Put(0, u"CatColor.Work", REG_DWORD, Dword(0));
    Asker asker{answer, {}};
    ASSERT_EQ(RestoreColors(kColorsPath, asker.Fn()), kArchiveSuccess);
    EXPECT_EQ(asker.asked,
              std::vector<std::u16string>{u"Would you like to also restore the category colors?"});
    EXPECT_EQ(Get(0, u"Today.Colors")->data, Filled(92, 1));
    EXPECT_EQ(Get(0, u"Week.Colors")->data, Bytes{});
    EXPECT_EQ(Get(0, u"CatColor.Home")->data, answer ? Dword(0x112233) : Dword(0));
    // After a Yes the string comes back as the 8 bytes of "red" and its NUL, without the two the
    // archive added.
    EXPECT_EQ(Get(0, u"CatColor.Work")->data, answer ? Sz(u"red") : Dword(0));
  }
}

TEST_F(SettingsArchiveTest, ColorsRestoreWithoutCategoryRecordsNeverAsks) {
  PopulateColors();
  Asker asker{false, {}};
  ASSERT_EQ(BackupColors(kColorsPath, asker.Fn()), kArchiveSuccess);  // No: none in it
  asker.asked.clear();
  Put(0, u"Month.Colors", REG_BINARY, Dword(0));
  ASSERT_EQ(RestoreColors(kColorsPath, asker.Fn()), kArchiveSuccess);
  EXPECT_TRUE(asker.asked.empty());
  EXPECT_EQ(Get(0, u"Month.Colors")->data, Filled(200, 7));
}

TEST_F(SettingsArchiveTest, VersionOneArchiveGoesToTheSuiteKey) {
  const std::vector<Field> records = {
      {0, REG_BINARY, u"Core.Icons", 4, 4, Dword(7)},
      {0, REG_SZ, u"Contacts.Groupname", 12, 4, Sz(u"Team")},
  };
  WriteFileBytes(kSettingsHost, ArchiveBytes(ArchiveKind::kSettings, records, 1));
  ASSERT_EQ(RestoreSettings(kSettingsPath), kArchiveSuccess);
  EXPECT_EQ(Get(0, u"Core.Icons")->data, Dword(7));
  EXPECT_EQ(Get(0, u"Contacts.Groupname")->data, Sz(u"Team"));
  HKey editor;
  // A format 1 archive has no key indexes, so its restore opens the suite key alone and creates
  // none of the others.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKeys[1], &editor), ERROR_FILE_NOT_FOUND);

  DeleteKey(0);
  // In format 1 a missing suite key is an error; it is not created as it would be for format 2.
  EXPECT_EQ(RestoreSettings(kSettingsPath), kArchiveNoSuiteKey);
  HKey suite;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKeys[0], &suite), ERROR_FILE_NOT_FOUND);
}

// A crafted archive restores only what the matching backup would have taken.
TEST_F(SettingsArchiveTest, SettingsRestoreWritesOnlyWhatABackupTakes) {
  const auto before = Snapshot();
  // The first eight are refused for their names and the next four for having no data. A string of
  // stated length 2 counts as empty, because those are just the zeros the archive adds. The last
  // two name keys beyond index 3.
  const std::vector<Field> refused = {
      {0, REG_SZ, u"AppLocation", 6, 2, Sz(u"\\x")},
      {0, REG_DWORD, u"VerMajor", 4, 4, Dword(9)},
      {0, REG_DWORD, u"VerMinor", 4, 4, Dword(9)},
      {0, REG_DWORD, u"VerSub", 4, 4, Dword(9)},
      {0, REG_SZ, u"Lang", 8, 4, Sz(u"FR")},
      {0, REG_SZ, u"Dist", 6, 2, Sz(u"X")},
      {0, REG_BINARY, u"Today.Colors", 4, 4, Dword(1)},
      {0, REG_BINARY, u"CatFilter.Month", 4, 4, Dword(1)},
      {0, REG_BINARY, u"Empty.Block", 0, 4, {}},
      {0, REG_SZ, u"Empty.Text", 2, 2, {}},
      {2, REG_BINARY, u"Empty.Option", 0, 4, {}},
      {3, REG_EXPAND_SZ, u"Empty.String", 2, 2, {}},
      {4, REG_DWORD, u"Index.Four", 4, 4, Dword(1)},
      {0xFFFFFFFF, REG_DWORD, u"Index.Huge", 4, 4, Dword(1)},
  };
  // History0 has 8 bytes of "abc" with its NUL and two added zeros. Exactly one pair must come
  // off: removing every trailing zero would take the string's own NUL as well.
  const std::vector<Field> taken = {
      {0, REG_DWORD, u"CatColor.Work", 4, 4, Dword(0x123456)},
      {0, REG_DWORD, u"Color.TasksView.1", 4, 4, Dword(0x654321)},
      {1, REG_BINARY, u"Template", 1, 3, {9}},
      {3, REG_SZ, u"History0", 10, 2, Cat(Sz(u"abc"), {0, 0})},
  };
  std::vector<Field> all;
  // Refused and accepted records alternate at the start, so a restore that stopped at a refused
  // one would miss the accepted ones after it.
  for (std::size_t i = 0; i < refused.size(); ++i) {
    all.push_back(refused[i]);
    if (i < taken.size()) all.push_back(taken[i]);
  }
  WriteCrafted(kSettingsHost, ArchiveKind::kSettings, all);
  ASSERT_EQ(RestoreSettings(kSettingsPath), kArchiveSuccess);

  auto expected = before;
  for (const Field& f : taken) {
    // A string's record ends in the two zero bytes the archive adds; they are not written.
    Bytes data = f.data;
    // Gives the bytes expected in the registry: 10 - 2 = 8 for History0, and the single byte of
    // Template unchanged.
    data.resize(f.dataLength - (IsArchiveStringType(f.type) ? 2 : 0), 0);
    AppendU32(data, f.type);
    // Built in the form Snapshot uses, key index before the name and type after the data.
    expected[std::u16string(1, static_cast<char16_t>(u'0' + f.keyIndex)) + f.name] = data;
  }
  EXPECT_EQ(Snapshot(), expected);
}

TEST_F(SettingsArchiveTest, ColorsRestoreWritesOnlyColourValues) {
  const auto before = Snapshot();
  // ResetColors is refused because its name lacks the dot of ".Colors". Week.Colors is accepted
  // with no data, as a colours restore does not test for emptiness, and lands in the suite key
  // despite its index 2.
  const std::vector<Field> records = {
      {0, REG_BINARY, u"Core.Icons", 4, 4, Dword(1)},
      {0, REG_DWORD, u"Color.TasksView.1", 4, 4, Dword(1)},
      {0, REG_SZ, u"AppLocation", 6, 2, Sz(u"\\x")},
      {0, REG_BINARY, u"Today.Colors", 4, 4, Dword(2)},
      {2, REG_BINARY, u"Week.Colors", 0, 4, {}},  // the key index is not consulted
      {0, REG_DWORD, u"CatColor.Work", 4, 4, Dword(3)},
      {0, REG_DWORD, u"ResetColors", 4, 4, Dword(1)},
  };
  WriteCrafted(kColorsHost, ArchiveKind::kColors, records);
  Asker asker;
  ASSERT_EQ(RestoreColors(kColorsPath, asker.Fn()), kArchiveSuccess);
  auto expected = before;
  expected[u"0Today.Colors"] = Cat(Dword(2), Dword(REG_BINARY));
  // An empty value leaves only the appended type in the snapshot.
  expected[u"0Week.Colors"] = Dword(REG_BINARY);
  expected[u"0CatColor.Work"] = Cat(Dword(3), Dword(REG_DWORD));
  EXPECT_EQ(Snapshot(), expected);

  // After a No a category colour stays out, even one whose name holds ".Colors" too.
  WriteCrafted(kColorsHost, ArchiveKind::kColors,
               {{0, REG_DWORD, u"CatColor.Home.Colors", 4, 4, Dword(4)},
                {0, REG_BINARY, u"Month.Colors", 4, 4, Dword(5)}});
  // The name matches both marks. The category test comes first, so the No decides and the
  // ".Colors" part cannot let the value in.
  Asker no{false, {}};
  ASSERT_EQ(RestoreColors(kColorsPath, no.Fn()), kArchiveSuccess);
  EXPECT_EQ(no.asked.size(), 1u);
  EXPECT_FALSE(Get(0, u"CatColor.Home.Colors").has_value());
  EXPECT_EQ(Get(0, u"Month.Colors")->data, Dword(5));
}

// Cut at every length and with garbage lengths: never a crash, and the records before
// the damage are restored.
TEST_F(SettingsArchiveTest, DamagedArchivesRestoreWhatIsWhole) {
  const std::vector<Field> records = {
      {0, REG_BINARY, u"Core.Icons", 4, 4, Dword(7)},
      {0, REG_SZ, u"Core.JournalFile", 12, 4, Sz(u"\\j.j")},
      {2, REG_BINARY, u"Options", 8, 4, Filled(8, 1)},
  };
  const Bytes whole = ArchiveBytes(ArchiveKind::kSettings, records);
  // A head of 80 bytes and a body of 4 data and 4 padding bytes. The padding counts: a file cut
  // inside it leaves the first record unrestored.
  const std::size_t firstEnd = kArchiveHeaderSize + 80 + 8;
  // Runs from an empty file to the whole archive, so the cut falls once at every byte of the
  // header, the heads and the bodies.
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    HKey suite = Key(0);
    // The result is not checked, since the value is absent after each round whose cut came before
    // the end of the first record.
    RegDeleteValue(suite, u"Core.Icons");
    WriteFileBytes(kSettingsHost,
                   Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
    const int result = RestoreSettings(kSettingsPath);
    // Only a cut inside the header is an error; a file that ends early after it still counts as a
    // successful restore.
    EXPECT_EQ(result, size < kArchiveHeaderSize ? kArchiveFileError : kArchiveSuccess);
    EXPECT_EQ(Get(0, u"Core.Icons").has_value(), size >= firstEnd);
  }

  // Garbage lengths after the first record: it is restored and the rest is not read.
  const std::array<std::pair<std::uint32_t, std::uint32_t>, 4> garbage = {
      {{0xFFFFFFFF, 1}, {2051, 1}, {8, 0}, {8, 0xFFFFFFFF}}};
  // Each pair defeats a check of the sum alone. 0xFFFFFFFF + 1 wraps to 0 in 32 bits and 8 +
  // 0xFFFFFFFF to 7; 2051 + 1 is 2052, the same as the valid 2048 + 4; 8 + 0 looks small but lacks
  // the padding that every record has.
  for (const auto& [dataLength, padding] : garbage) {
    SCOPED_TRACE(dataLength);
    Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(firstEnd));
    // Built with valid lengths and patched afterwards, because RecordBytes sizes the body from the
    // lengths it is given.
    Bytes bad = RecordBytes({0, REG_BINARY, u"Bad", 8, 4, Filled(8, 2)});
    std::copy_n(Dword(dataLength).begin(), 4, bad.begin() + 68);
    std::copy_n(Dword(padding).begin(), 4, bad.begin() + 72);
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    // A sound record follows the bad one, so its absence later shows that reading ended there and
    // did not pick up again.
    Bytes rest = RecordBytes(records[2]);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    WriteFileBytes(kSettingsHost, bytes);
    HKey suite = Key(0);
    RegDeleteValue(suite, u"Core.Icons");
    // The key can be deleted in every round because the restore before it created all four keys.
    DeleteKey(2);
    EXPECT_EQ(RestoreSettings(kSettingsPath), kArchiveSuccess);
    EXPECT_TRUE(Get(0, u"Core.Icons").has_value());
    EXPECT_FALSE(Get(0, u"Bad").has_value());
    EXPECT_FALSE(Get(2, u"Options").has_value());
  }

  // Noise after a header, for both restores.
  std::uint32_t seed = 12345;
  // The seed is fixed and the generator is plain 32-bit arithmetic that wraps, so each run of the
  // test sees the same noise and a failing round can be repeated.
  for (int round = 0; round < 20; ++round) {
    Bytes bytes = HeaderBytes(round % 2 ? ArchiveKind::kColors : ArchiveKind::kSettings);
    for (int i = 0; i < 3000; ++i) {
      seed = seed * 1103515245 + 12345;
      bytes.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
    WriteFileBytes(kSettingsHost, bytes);
    Asker asker;
    // Odd rounds restore colours from a path with the settings extension, which works because the
    // kind is read from the header and not from the name. Noise after a valid header is still
    // reported as success.
    EXPECT_EQ(round % 2 ? RestoreColors(kSettingsPath, asker.Fn()) : RestoreSettings(kSettingsPath),
              kArchiveSuccess);
  }
}

// ---- Reset flags -----------------------------------------------------------------------

TEST_F(SettingsArchiveTest, ResetFlagsSetOnlyWhatWasChosen) {
  struct ResetCase {
    bool colors, settings;
  };
  // The last case chooses nothing and must leave both values as they are.
  for (const ResetCase c : {ResetCase{true, false}, ResetCase{false, true}, ResetCase{true, true},
                            ResetCase{false, false}}) {
    SCOPED_TRACE(::testing::Message() << c.colors << c.settings);
    // Both start at 0, so a flag that was not chosen can be seen to stay untouched.
    Put(0, u"ResetColors", REG_DWORD, Dword(0));
    Put(0, u"ResetSettings", REG_DWORD, Dword(0));
    SetResetFlags(c.colors, c.settings);
    EXPECT_EQ(Get(0, u"ResetColors")->data, Dword(c.colors ? 1 : 0));
    EXPECT_EQ(Get(0, u"ResetSettings")->data, Dword(c.settings ? 1 : 0));
  }
  DeleteKey(0);
  // The key was just deleted, so this shows that SetResetFlags creates it, and that it adds only
  // the chosen value.
  SetResetFlags(false, true);
  EXPECT_EQ(Get(0, u"ResetSettings")->type, REG_DWORD);
  EXPECT_EQ(Get(0, u"ResetSettings")->data, Dword(1));
  EXPECT_FALSE(Get(0, u"ResetColors").has_value());
}

}  // namespace
}  // namespace qv::tools
