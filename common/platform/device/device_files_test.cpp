/*
 * Damages, replaces, links or locks the files of a temporary device, then checks that the platform
 * refuses them with the right error and leaves their bytes alone. The fixture fills the store and
 * releases the connections, so that the main files hold all the data. The tests then change those
 * files through plain streams or a separate SQLite connection, call CheckDevice or CreateDevice,
 * and compare the error and the bytes. Connections have to be released before a file is swapped or
 * compared, because an open one may still hold a log or a handle to the old file.
 */
#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/platform/device/device.h"
#include "common/platform/errors.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/registry/registry.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using qv::testing::TempDevice;

// Copies the bytes unformatted, so whitespace and zeros survive. A file that cannot be opened
// gives an empty string, not a test failure.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before the caller goes on.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on a database file behind the platform's back, as another program would.
void ExecOn(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // ASSERT leaves only this helper; the calling test carries on after the recorded failure.
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // EXPECT instead of ASSERT, so that the message and the connection are still released after a
  // failed statement.
  EXPECT_EQ(rc, SQLITE_OK) << (message != nullptr ? message : "");
  sqlite3_free(message);
  sqlite3_close_v2(db);
}

// Returns -1 when the file cannot be opened or read, which keeps that case apart from 0, the value
// of a database without a mark. The read-only open cannot create a missing file.
std::int64_t ApplicationId(const fs::path& file) {
  sqlite3* db = nullptr;
  std::int64_t id = -1;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    id = sqlite3_column_int64(stmt, 0);
  }
  // Both calls accept null, and a failed open can still leave a handle to close, so the cleanup
  // runs on every path.
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return id;
}

class DeviceFilesTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Some records, so that the store spans several pages.
    {
      // The inner scope ends the handle's life before the connections are released below.
      Oid db = CreateDatabase(u"Filler", 0, {});
      ASSERT_NE(db, kNoOid);
      DbHandle handle = OpenDatabase(&db, u"Filler", 0, 0);
      ASSERT_TRUE(handle);
      // 400 strings of 300 UTF-16 units make 240,000 bytes of text, against a page of 32,768 bytes
      // in the page test below.
      for (int i = 0; i < 400; ++i) {
        std::vector<PropVal> props = {MakeProp(
            MakePropId(1, CEVT_LPWSTR), std::u16string(300, static_cast<char16_t>(u'a' + i % 26)))};
        ASSERT_NE(WriteRecordProps(handle, kNoOid, props), kNoOid);
      }
    }
    // Closing the last connection moves the log into the main file.
    TempDevice::ReleaseConnections();
    for (const fs::path& file : {device().RegistryFile(), device().StoreFile()}) {
      // A log left here would hold changes that a byte copy of the main file lacks.
      ASSERT_FALSE(fs::exists(file.string() + "-wal"));
    }
  }

  // Every way in which a tool meets the device's files: opening them, and setting the
  // device up again over them.
  void ExpectRefused(const fs::path& file, ErrorCode code, const std::string& why) {
    TempDevice::ReleaseConnections();
    // Taken after the release, so that moving the log into the main file does not count as a
    // change.
    const std::string before = ReadBytes(file);
    EXPECT_FALSE(CheckDevice());
    EXPECT_EQ(GetLastError(), code) << LastErrorText();
    EXPECT_NE(LastErrorText().find(file.string()), std::string::npos) << LastErrorText();
    EXPECT_NE(LastErrorText().find(why), std::string::npos) << LastErrorText();
    EXPECT_FALSE(CreateDevice(root()));
    EXPECT_EQ(GetLastError(), code) << LastErrorText();
    EXPECT_NE(LastErrorText().find(why), std::string::npos) << LastErrorText();
    // Nor does the file read as an empty one.
    if (file == device().StoreFile()) {
      // An empty list alone would look like a store without databases; only the last error tells
      // the two apart.
      EXPECT_TRUE(ListDatabases().empty());
      EXPECT_EQ(GetLastError(), code);
    } else {
      // The registry call returns its error directly, so the last error is not consulted here.
      HKey key;
      EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE", &key), code);
    }
    // Closing comes before the comparison, so that anything written on close is caught too.
    TempDevice::ReleaseConnections();
    EXPECT_EQ(ReadBytes(file), before) << "the file was changed";
  }
};

TEST_F(DeviceFilesTest, NewFilesCarryTheirMarkInTheMainFile) {
  // The mark is read from the main file before the write-ahead log is looked at.
  EXPECT_EQ(ApplicationId(device().RegistryFile()), 0x51565247);
  EXPECT_EQ(ApplicationId(device().StoreFile()), 0x51564F53);
  EXPECT_TRUE(CheckDevice()) << LastErrorText();
}

TEST_F(DeviceFilesTest, ForeignAndDamagedFilesAreRefusedAndLeftAsTheyWere) {
  const fs::path registry = device().RegistryFile();
  const fs::path store = device().StoreFile();
  // The intact bytes serve as the starting point of the damaged variants and restore the file
  // after each case.
  const std::string registryBytes = ReadBytes(registry);
  const std::string storeBytes = ReadBytes(store);
  struct Case {
    const char* what;
    const char* why;  // what the error says
    bool foreign;     // made by another program, in the rollback-journal mode
    std::function<void(const fs::path& file, const std::string& ours)> make;
  };
  const Case cases[] = {
      {"another program's database", "another program's database", true,
       [](const fs::path& file, const std::string&) {
         // Without the removal SQLite would open our file and add the table to it.
         fs::remove(file);
         ExecOn(file, "CREATE TABLE notes(x); INSERT INTO notes VALUES('mine');");
       }},
      {"another program's database with our table names", "another program's database", true,
       [](const fs::path& file, const std::string&) {
         fs::remove(file);
         // Familiar table names and a version number do not make a file ours: no application id is
         // set here.
         ExecOn(file, "CREATE TABLE keys(x); CREATE TABLE records(y); PRAGMA user_version=7;");
       }},
      {"marked by another program", "application id 0x12345678", true,
       [](const fs::path& file, const std::string&) {
         fs::remove(file);
         // 305419896 is 0x12345678 in decimal; the expected message shows it in hexadecimal.
         ExecOn(file, "PRAGMA application_id=305419896; CREATE TABLE t(x);");
       }},
      {"ours in another version", "in another version", false,
       [](const fs::path& file, const std::string& ours) {
         WriteBytes(file, ours);
         // The mark and the tables stay as they were, so only the version can cause the refusal.
         ExecOn(file, "PRAGMA user_version=1234;");
       }},
      {"ours with a table added", "its tables are not those", false,
       [](const fs::path& file, const std::string& ours) {
         WriteBytes(file, ours);
         ExecOn(file, "CREATE TABLE extra(x);");
       }},
      {"not a database", "not a database", true,
       [](const fs::path& file, const std::string&) {
         std::string garbage(40000, '\0');
         // The fixed seed gives the same garbage on every run, so a failure can be repeated.
         std::mt19937 random(7);
         for (char& c : garbage)
           c = static_cast<char>(random());
         WriteBytes(file, garbage);
       }},
      {"truncated", "damaged", false,
       [](const fs::path& file, const std::string& ours) {
         // The first third keeps the SQLite header, but the file is now shorter than the page
         // count in that header says.
         WriteBytes(file, ours.substr(0, ours.size() / 3));
       }},
  };
  const std::pair<fs::path, const std::string*> files[] = {{registry, &registryBytes},
                                                           {store, &storeBytes}};
  // Two files times seven cases give fourteen refusals, each starting from a restored file.
  for (const auto& [file, ours] : files) {
    for (const Case& c : cases) {
      SCOPED_TRACE(file.filename().string() + ": " + c.what);
      TempDevice::ReleaseConnections();
      c.make(file, *ours);
      ExpectRefused(file, ERROR_BADDB, c.why);
      // A foreign file stays in its journal mode: nothing made a log beside it.
      if (c.foreign) {
        EXPECT_FALSE(fs::exists(file.string() + "-wal"));
      }
      WriteBytes(file, *ours);
    }
  }
  // The other kind's file in the place of one is foreign too.
  WriteBytes(registry, storeBytes);
  // The id in the message is the store's own mark, the one the first test reads from the store
  // file.
  ExpectRefused(registry, ERROR_BADDB, "application id 0x51564F53");
  WriteBytes(registry, registryBytes);
  TempDevice::ReleaseConnections();
  // With the original bytes back the device opens again, so the earlier refusals left nothing
  // behind in the process.
  EXPECT_TRUE(CheckDevice()) << LastErrorText();
}

TEST_F(DeviceFilesTest, SettingUpReadsEveryPageOfAFileThatExists) {
  const fs::path store = device().StoreFile();
  std::string bytes = ReadBytes(store);
  // Random bytes over a page in the middle: the structure around it is intact, so an
  // ordinary open does not see it, but a whole read does.
  constexpr std::size_t kPage = 32768;
  // Integer division rounds down to a page start: a file of 9 pages gives 9 / 2 = 4, offset
  // 131072.
  const std::size_t at = bytes.size() / kPage / 2 * kPage;
  // Offset 0 would hit the page with the database header, which an ordinary open does read.
  // Passing also means at least two pages, so the loop below stays within the string.
  ASSERT_GT(at, 0u);
  std::mt19937 random(11);
  for (std::size_t i = at; i < at + kPage; ++i)
    bytes[i] = static_cast<char>(random());
  WriteBytes(store, bytes);
  EXPECT_FALSE(CreateDevice(root()));
  EXPECT_EQ(GetLastError(), ERROR_BADDB);
  EXPECT_NE(LastErrorText().find("damaged"), std::string::npos) << LastErrorText();
  TempDevice::ReleaseConnections();
  // The string holds the damaged content, so this shows that the setup neither repaired nor
  // replaced the file.
  EXPECT_EQ(ReadBytes(store), bytes);
}

TEST_F(DeviceFilesTest, FilesMadeBeforeFilesWereMarkedAreMarkedOnOpening) {
  for (const fs::path& file : {device().RegistryFile(), device().StoreFile()}) {
    // 0 is SQLite's default for a database whose id was never set.
    ExecOn(file, "PRAGMA application_id=0;");
  }
  ASSERT_EQ(ApplicationId(device().StoreFile()), 0);
  EXPECT_TRUE(CheckDevice()) << LastErrorText();
  TempDevice::ReleaseConnections();
  EXPECT_EQ(ApplicationId(device().RegistryFile()), 0x51565247);
  EXPECT_EQ(ApplicationId(device().StoreFile()), 0x51564F53);
  Oid db = kNoOid;
  // The database from SetUp still opens, so marking the file did not replace its content.
  DbHandle handle = OpenDatabase(&db, u"Filler", 0, 0);
  EXPECT_TRUE(handle) << LastErrorText();
}

TEST_F(DeviceFilesTest, NothingIsReachedThroughALinkInTheSystemFolder) {
  // A sibling of the root lies outside the device, yet normally on the same file system, which the
  // renames below need.
  const fs::path outside = root().parent_path() / (root().filename().string() + "-outside");
  fs::create_directories(outside);
  const fs::path victim = outside / "victim";
  const fs::path system = SystemFolder(root());
  const fs::path run = RunFolder(root());
  const fs::path changes = run / "store.changes";
  struct Case {
    const char* what;
    fs::path link;                 // the entry that is replaced by a link...
    // A function, so that the target is made just before its own case, from the device as it is
    // then.
    std::function<fs::path()> to;  // ...to what this makes outside the device
  };
  const Case cases[] = {
      {"change count to a file", changes,
       [&] {
         WriteBytes(victim, "IMPORTANT");
         return victim;
       }},
      {"change count to a missing file", changes, [&] { return outside / "made"; }},
      {"run folder", run,
       [&] {
         fs::create_directories(outside / "run");
         return outside / "run";
       }},
      {"store", StoreFile(root()),
       [&] {
         // A true copy of the store, so the refusal can only come from the link and not from the
         // content.
         fs::copy_file(StoreFile(root()), outside / "store.sqlite");
         return outside / "store.sqlite";
       }},
      {"system folder", system,
       [&] {
         fs::copy(system, outside / "system", fs::copy_options::recursive);
         return outside / "system";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDevice::ReleaseConnections();
    // Has to run before the rename, because some targets are copied from the original at its usual
    // path.
    const fs::path target = c.to();
    const fs::path saved = outside / "saved";
    fs::rename(c.link, saved);
    fs::create_symlink(target, c.link);
    // Joins paths and file contents into one string, so an added, removed or altered file shows up
    // as a difference.
    const auto snapshot = [&] {
      std::string all;
      if (fs::is_directory(target)) {
        for (const auto& entry : fs::recursive_directory_iterator(target))
          all += entry.path().string() + "\n" +
                 (entry.is_regular_file() ? ReadBytes(entry.path()) : std::string());
      } else if (fs::exists(target)) {
        all = ReadBytes(target);
      }
      return all;
    };
    const std::string before = snapshot();
    // A missing target and an empty file give the same snapshot, so existence is checked
    // separately.
    const bool existed = fs::exists(target);
    EXPECT_FALSE(CheckDevice());
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << LastErrorText();
    EXPECT_NE(LastErrorText().find("symbolic link"), std::string::npos) << LastErrorText();
    EXPECT_NE(LastErrorText().find(c.link.string()), std::string::npos) << LastErrorText();
    // Not even a write of the store goes through.
    EXPECT_EQ(CreateDatabase(u"Through a link", 0, {}), kNoOid);
    EXPECT_FALSE(CreateDevice(root()));
    EXPECT_NE(LastErrorText().find("symbolic link"), std::string::npos) << LastErrorText();
    TempDevice::ReleaseConnections();
    EXPECT_EQ(fs::exists(target), existed);
    EXPECT_EQ(snapshot(), before);
    // Removes the link itself, not its target, and so frees the name for the saved original.
    fs::remove(c.link);
    fs::rename(saved, c.link);
    fs::remove_all(target);
  }
  TempDevice::ReleaseConnections();
  EXPECT_TRUE(CheckDevice()) << LastErrorText();
  fs::remove_all(outside);
}

TEST_F(DeviceFilesTest, AFifoInPlaceOfTheChangeCountDoesNotHoldTheOpen) {
  const fs::path changes = RunFolder(root()) / "store.changes";
  TempDevice::ReleaseConnections();
  // mkfifo fails if the name is already taken.
  fs::remove(changes);
  ASSERT_EQ(mkfifo(changes.c_str(), 0600), 0);
  // An open that waited for the other end of the FIFO would hang the test here.
  EXPECT_FALSE(CheckDevice());
  EXPECT_NE(LastErrorText().find("not a regular file"), std::string::npos) << LastErrorText();
}

// The device as a user who may read it but not write it. Root may write anything, so
// there the check runs in a child process as the unprivileged user "nobody".
TEST_F(DeviceFilesTest, AReadOnlyDeviceIsAnErrorNotAnEmptyDevice) {
  // SQLite connections must not be carried across the fork below.
  TempDevice::ReleaseConnections();
  // Folders keep their read and execute bits, so the iteration can still descend after each
  // change.
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    fs::permissions(entry.path(),
                    entry.is_directory()
                        ? fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec
                        : fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  // The recursive iterator does not visit the root itself.
  fs::permissions(root(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const std::string storeBefore = ReadBytes(device().StoreFile());
  // Test failures recorded in the child would not reach the parent, so the child sends its
  // findings through this pipe as text.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeFds[0]);
    // The groups go first: once the user id is dropped, the process may no longer change them.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(3);
    }
    // The error is put into the report before ListDatabases can overwrite it. A refusal reads as
    // code, text and second code; a device wrongly taken as usable would give "opened".
    std::string report =
        CheckDevice() ? "opened" : std::to_string(GetLastError()) + " " + LastErrorText();
    const bool listed = !ListDatabases().empty();
    report += listed ? " listed" : " " + std::to_string(GetLastError());
    if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(4);
    // Skips destructors and the rest of the test run, which belong to the parent.
    _exit(0);
  }
  // While the parent held this end open, the read loop would never see the end of the data.
  close(pipeFds[1]);
  std::string report;
  char buffer[512];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    report.append(buffer, static_cast<std::size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Write permission comes back before the child's result is asserted, so that the temporary
  // folder can be deleted even if that fails.
  fs::permissions(root(), fs::perms::owner_all, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(root()))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(report.rfind(std::to_string(ERROR_ACCESS_DENIED) + " ", 0), 0u) << report;
  EXPECT_NE(report.find("read-only for this user"), std::string::npos) << report;
  EXPECT_EQ(report.find("listed"), std::string::npos) << report;
  EXPECT_EQ(ReadBytes(device().StoreFile()), storeBefore);
}

}  // namespace
}  // namespace qv::platform
