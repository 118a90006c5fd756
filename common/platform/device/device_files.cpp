#include "common/platform/device/device_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "common/platform/errors.h"

namespace qv::platform::sql {
namespace {

// The first bytes of every SQLite file, and where its header keeps the two numbers
// that mark a file as ours.
constexpr char kMagic[] = "SQLite format 3";  // with its terminator: 16 bytes
constexpr std::size_t kHeaderSize = 100;
constexpr std::size_t kUserVersionAt = 60;
constexpr std::size_t kApplicationIdAt = 68;

bool Refuse(ErrorCode code, const std::filesystem::path& file, const std::string& why) {
  SetLastError(code, file.string() + ": " + why);
  return false;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::uint32_t BigEndian32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// What lstat says of a path: missing, a link, a regular file, a folder or other.
enum class Entry { kMissing, kLink, kFile, kFolder, kOther, kError };

Entry Look(const std::filesystem::path& path, int* error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    *error = errno;
    return errno == ENOENT ? Entry::kMissing : Entry::kError;
  }
  if (S_ISLNK(st.st_mode)) return Entry::kLink;
  if (S_ISREG(st.st_mode)) return Entry::kFile;
  if (S_ISDIR(st.st_mode)) return Entry::kFolder;
  return Entry::kOther;
}

constexpr const char* kNoLinks =
    "is a symbolic link; the device's system files are never reached through links";

// A device database's entry: a regular file, not a link.
bool CheckFileEntry(const std::filesystem::path& file) {
  int error = 0;
  switch (Look(file, &error)) {
    case Entry::kFile:
      return true;
    case Entry::kMissing:
      return Refuse(ERROR_FILE_NOT_FOUND, file, "missing");
    case Entry::kLink:
      return Refuse(ERROR_ACCESS_DENIED, file, kNoLinks);
    case Entry::kError:
      return Refuse(ERROR_ACCESS_DENIED, file, std::strerror(error));
    default:
      return Refuse(ERROR_BADDB, file, "not a regular file");
  }
}

// The user must be able to write the file and make the log files beside it.
bool CheckWritable(const std::filesystem::path& file) {
  for (const auto& path : {file, file.parent_path()}) {
    if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
      return Refuse(ERROR_ACCESS_DENIED, path,
                    "read-only for this user (" + std::string(std::strerror(errno)) +
                        "); a device must be writable to be used");
    }
  }
  return true;
}

// True when the file's header carries the mark and version of `format`. Reads the
// header directly: a file of ours always has its mark in the main file, written there
// before the file went over to its write-ahead log.
//
// The read goes through SQLite's own file layer, never a descriptor of our own: closing
// any descriptor of a file drops every POSIX lock the process holds on it, so a thread
// opening its connection would take the locks from under the connections of the other
// threads, and a process that then closed last would remove the write-ahead log they
// still write to. SQLite keeps such a descriptor open until its own locks go.
bool HeaderIsOurs(const std::filesystem::path& file, const FileFormat& format) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (vfs == nullptr) return false;
  std::vector<std::max_align_t> storage(
      (static_cast<std::size_t>(vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
      sizeof(std::max_align_t));
  auto* handle = reinterpret_cast<sqlite3_file*>(storage.data());
  int flags = 0;
  if (vfs->xOpen(vfs, file.c_str(), handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) !=
      SQLITE_OK) {
    // A failed open leaves nothing to close unless it set its methods.
    if (handle->pMethods != nullptr) handle->pMethods->xClose(handle);
    return false;
  }
  unsigned char header[kHeaderSize];
  const int read = handle->pMethods->xRead(handle, header, sizeof header, 0);
  handle->pMethods->xClose(handle);
  return read == SQLITE_OK && std::memcmp(header, kMagic, sizeof kMagic) == 0 &&
         BigEndian32(header + kApplicationIdAt) ==
             static_cast<std::uint32_t>(format.applicationId) &&
         BigEndian32(header + kUserVersionAt) == static_cast<std::uint32_t>(format.version);
}

// The rows of sqlite_schema, one text each.
using SchemaRows = std::vector<std::string>;

int ReadSchema(sqlite3* db, SchemaRows* rows) {
  rows->clear();
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db,
                              "SELECT type, name, tbl_name, sql FROM sqlite_schema "
                              "ORDER BY type, name",
                              -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::string row;
    for (int column = 0; column < 4; ++column) {
      const auto* text = sqlite3_column_text(stmt, column);
      if (text != nullptr) row += reinterpret_cast<const char*>(text);
      row += '\x1f';
    }
    rows->push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The tables of a file of `format`, as SQLite records them: made once per process in a
// database in memory, so that they can never drift from the schema text.
const SchemaRows& ExpectedSchema(const FileFormat& format) {
  static std::mutex mutex;
  static std::map<const FileFormat*, SchemaRows> known;
  std::lock_guard lock(mutex);
  auto [it, added] = known.try_emplace(&format);
  if (added) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, format.schema, nullptr, nullptr, nullptr) == SQLITE_OK) {
      ReadSchema(db, &it->second);
    }
    sqlite3_close_v2(db);
  }
  return it->second;
}

// Says what an SQLite failure on a device file means for the user.
bool RefuseSqlite(sqlite3* db, int rc, const std::filesystem::path& file,
                  const FileFormat& format) {
  const char* detail =
      db != nullptr && sqlite3_errcode(db) == rc ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  switch (rc & 0xFF) {
    case SQLITE_NOTADB:
      return Refuse(ERROR_BADDB, file,
                    std::string("not a database, so not the device's ") + format.kind +
                        "; it is left as it is");
    case SQLITE_CORRUPT:
      return Refuse(ERROR_BADDB, file, std::string("damaged (") + detail + ")");
    default:
      return Refuse(ErrorFromSqlite(rc), file, std::string("cannot be read (") + detail + ")");
  }
}

// Refuses the file unless its tables are exactly those of `format`.
bool CheckTables(sqlite3* db, const std::filesystem::path& file, const FileFormat& format) {
  SchemaRows schema;
  if (const int rc = ReadSchema(db, &schema); rc != SQLITE_OK) {
    return RefuseSqlite(db, rc, file, format);
  }
  if (schema != ExpectedSchema(format)) {
    return Refuse(ERROR_BADDB, file,
                  std::string("its tables are not those of the device's ") + format.kind);
  }
  return true;
}

int ReadNumber(sqlite3* db, const char* sql, std::int64_t* value) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      *value = sqlite3_column_int64(stmt, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  return rc;
}

// Checks, read-only, that the file holds a database of `format`: its mark (or no mark,
// for a file made before files were marked), its version and exactly its tables.
// `unmarked` tells the caller to mark it. With `wholeFile`, every page is read too.
bool CheckContents(const std::filesystem::path& file, const FileFormat& format, bool wholeFile,
                   bool* unmarked) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(file.c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
  struct Closer {
    sqlite3* db;
    ~Closer() { sqlite3_close_v2(db); }
  } closer{db};
  if (rc != SQLITE_OK) return RefuseSqlite(db, rc, file, format);
  std::int64_t applicationId = 0;
  std::int64_t version = 0;
  if ((rc = ReadNumber(db, "PRAGMA application_id", &applicationId)) != SQLITE_OK ||
      (rc = ReadNumber(db, "PRAGMA user_version", &version)) != SQLITE_OK) {
    return RefuseSqlite(db, rc, file, format);
  }
  const std::string kind = format.kind;
  const auto id = static_cast<std::uint32_t>(applicationId);
  if (id != static_cast<std::uint32_t>(format.applicationId) && id != 0) {
    return Refuse(ERROR_BADDB, file,
                  "another program's database (application id " + Hex(id) + "), not the device's " +
                      kind + "; it is left as it is");
  }
  if (version != format.version) {
    if (id == 0) {
      return Refuse(
          ERROR_BADDB, file,
          "another program's database, not the device's " + kind + "; it is left as it is");
    }
    return Refuse(ERROR_BADDB, file,
                  "the device's " + kind + " in another version (" +
                      Hex(static_cast<std::uint32_t>(version)) + "; this program reads " +
                      Hex(static_cast<std::uint32_t>(format.version)) + ")");
  }
  if (!CheckTables(db, file, format)) return false;
  if (wholeFile) {
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &stmt, nullptr);
    std::string result;
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(stmt, 0);
      result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
      rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) return RefuseSqlite(db, rc, file, format);
    if (result != "ok") return Refuse(ERROR_BADDB, file, "damaged (" + result + ")");
  }
  *unmarked = id == 0;
  return true;
}

// A file that is missing or empty is made anew; any other is checked.
bool IsNew(const std::filesystem::path& file) {
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && st.st_size == 0;
}

std::string MarkStatements(const FileFormat& format) {
  return "PRAGMA application_id=" + std::to_string(format.applicationId) +
         "; PRAGMA user_version=" + std::to_string(format.version) + ";";
}

}  // namespace

std::unique_ptr<Connection> OpenDeviceFile(const std::filesystem::path& file,
                                           const FileFormat& format) {
  if (!CheckFileEntry(file) || !CheckWritable(file)) return nullptr;
  // Files of ours are known by their header; anything else is looked at read-only
  // before it is opened for writing.
  const bool marked = HeaderIsOurs(file, format);
  bool unmarked = false;
  if (!marked && !CheckContents(file, format, false, &unmarked)) return nullptr;
  auto conn = Connection::Open(file, OpenMode::kReadWrite);
  if (!conn) return nullptr;
  // The first read of a marked file checks its tables; SQLite also notices here that
  // the file is shorter than its header says.
  if (marked && !CheckTables(conn->raw(), file, format)) return nullptr;
  // WAL lets readers in other processes go on while one writes; NORMAL synchronous is
  // crash-safe in WAL mode (a power cut may lose the last commits, never corrupt).
  if (!conn->Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;")) return nullptr;
  if (unmarked) {
    WriteTxn txn(*conn);
    const std::string mark = MarkStatements(format);
    if (!txn.ok() || !conn->Exec(mark.c_str()) || !txn.Commit()) return nullptr;
  }
  return conn;
}

bool CheckExistingDeviceFile(const std::filesystem::path& file, const FileFormat& format) {
  if (IsNew(file)) return true;
  bool unmarked = false;
  return CheckFileEntry(file) && CheckWritable(file) &&
         CheckContents(file, format, true, &unmarked);
}

bool CreateDeviceFile(const std::filesystem::path& file, const FileFormat& format) {
  if (IsNew(file)) {
    // A new file gets its tables and its mark before it goes over to the write-ahead
    // log, so that the mark stands in the main file from the start.
    auto conn = Connection::Open(file, OpenMode::kCreate);
    if (!conn) return false;
    if (format.pageSize != 0) {
      const std::string pageSize = "PRAGMA page_size=" + std::to_string(format.pageSize);
      if (!conn->Exec(pageSize.c_str())) return false;
    }
    WriteTxn txn(*conn);
    if (!txn.ok()) return false;
    // Another process may have made it while this one waited for the lock.
    std::int64_t tables = 0;
    if (ReadNumber(conn->raw(), "SELECT count(*) FROM sqlite_schema", &tables) != SQLITE_OK) {
      return conn->Fail(sqlite3_errcode(conn->raw()), "read");
    }
    const std::string mark = MarkStatements(format);
    if (tables == 0 && (!conn->Exec(format.schema) || !conn->Exec(format.firstRows.c_str()) ||
                        !conn->Exec(mark.c_str()) || !txn.Commit())) {
      return false;
    }
  }
  return OpenDeviceFile(file, format) != nullptr;
}

bool CheckSystemFolder(const std::filesystem::path& path, bool create) {
  int error = 0;
  switch (Look(path, &error)) {
    case Entry::kFolder:
      return true;
    case Entry::kMissing:
      if (create && (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)) {
        return CheckSystemFolder(path, false);
      }
      return Refuse(ERROR_PATH_NOT_FOUND, path, create ? std::strerror(errno) : "missing");
    case Entry::kLink:
      return Refuse(ERROR_ACCESS_DENIED, path, kNoLinks);
    case Entry::kError:
      return Refuse(ERROR_ACCESS_DENIED, path, std::strerror(error));
    default:
      return Refuse(ERROR_PATH_NOT_FOUND, path, "not a folder");
  }
}

int OpenRunFile(const std::filesystem::path& runFolder, const char* name) {
  if (!CheckSystemFolder(runFolder, true)) return -1;
  const int folder = open(runFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    Refuse(ERROR_ACCESS_DENIED, runFolder, errno == ELOOP ? kNoLinks : std::strerror(errno));
    return -1;
  }
  // Non-blocking, so that a fifo planted in its place cannot hold the open.
  const int fd = openat(folder, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  const int openError = errno;
  close(folder);
  const std::filesystem::path file = runFolder / name;
  if (fd < 0) {
    Refuse(ERROR_ACCESS_DENIED, file, openError == ELOOP ? kNoLinks : std::strerror(openError));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Refuse(ERROR_ACCESS_DENIED, file, "not a regular file");
    return -1;
  }
  return fd;
}

}  // namespace qv::platform::sql
