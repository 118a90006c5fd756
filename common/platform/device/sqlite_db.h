// A thin RAII layer over SQLite for the registry and the object store (internal to the
// platform layer).
//
// Threading:
//  1. A Connection belongs to the thread that opened it; ThreadConnection() hands each
//     thread its own connection to the current device's registry or store, so threads
//     never share one.
//  2. Statements are cached per connection and never cross threads.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv::platform::sql {

class Connection;
enum class Which;

enum class OpenMode {
  kReadWrite,  // an existing file
  kCreate,     // made when missing
};

// One use of a cached prepared statement; resets it when the use ends.
class Stmt {
 public:
  Stmt(Connection* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
  ~Stmt();

  explicit operator bool() const { return stmt_ != nullptr; }

  Stmt& Bind(int index, std::int64_t value);
  Stmt& Bind(int index, std::span<const std::uint8_t> blob);
  Stmt& Bind(int index, std::u16string_view text);
  Stmt& BindNull(int index);

  // Steps once: SQLITE_ROW, SQLITE_DONE, or an error code (recorded as last error).
  int Step();
  // Steps until done; true on success.
  bool Run();

  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::span<const std::uint8_t> Blob(int column) const;
  std::u16string Text16(int column) const;

 private:
  Connection* conn_;
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  // Opens a database file for reading and writing, never through a symbolic link.
  // Null, with the last error set, on failure, and when the user may only read it.
  // Device files are opened through OpenDeviceFile, which checks them first.
  static std::unique_ptr<Connection> Open(const std::filesystem::path& file, OpenMode mode);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* raw() const { return db_; }
  // Prepares (once) and hands out a statement. `sql` must be a string literal: the
  // cache is keyed by its address.
  Stmt Prepare(const char* sql);
  // Runs statements without results; true on success.
  bool Exec(const char* sql);
  // Records a failed SQLite call as the thread's last error; always returns false.
  bool Fail(int rc, std::string_view what);

  bool InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
  // Inside a write transaction of this connection (not the shared read transaction).
  bool InWriteTransaction() const { return InTransaction() && !readOpen_; }

  // Reads between writes share one read transaction, so that a burst of small reads
  // does not take and drop the log's read lock for each statement. The transaction is
  // ended as soon as any connection of any process has committed a change (the
  // device's change count moved), when it is older than kMaxReadAge, and before every
  // write; a read therefore always sees every change committed before it began.
  // BeginRead is called before each read; it does nothing inside a write transaction.
  void BeginRead();
  void EndRead();
  // Moves whenever a change is committed through any connection of the device (or of
  // this process, when the device's change count cannot be shared).
  std::uint64_t ChangeCount() const;
  // Called after a write transaction ended, committed or rolled back.
  void NoteChange();
  std::int64_t LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
  const std::filesystem::path& file() const { return file_; }

 private:
  Connection(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
  sqlite3* db_;
  std::filesystem::path file_;
  std::unordered_map<const char*, sqlite3_stmt*> cache_;
  // The device's shared change count (a mapped 8-byte file), or null.
  std::atomic<std::uint64_t>* sharedCount_ = nullptr;
  bool readOpen_ = false;
  std::uint64_t readCount_ = 0;
  std::chrono::steady_clock::time_point readSince_;

  friend std::shared_ptr<Connection> ThreadConnection(Which which);
  // Maps the device's change count; false, with the last error set, when its file or
  // the run folder cannot be used.
  bool ShareChangeCount(const std::filesystem::path& root);
};

// A write transaction: BEGIN IMMEDIATE when none is open, a savepoint inside one that
// is. Rolls back unless Commit() succeeded.
class WriteTxn {
 public:
  explicit WriteTxn(Connection& conn);
  ~WriteTxn();
  WriteTxn(const WriteTxn&) = delete;
  WriteTxn& operator=(const WriteTxn&) = delete;
  bool ok() const { return ok_; }
  bool Commit();

 private:
  Connection& conn_;
  bool nested_ = false;
  bool ok_ = false;
  bool done_ = false;
};

enum class Which { Registry, Store };

// The file that holds a device's change count (in its run folder).
std::filesystem::path ChangeCountFile(const std::filesystem::path& root);

// The calling thread's connection to the registry or the store of the current device;
// opened on first use and again after the device changed. Null, with the last error
// set, when the device's file is missing, not one of ours, damaged or not writable.
std::shared_ptr<Connection> ThreadConnection(Which which);

// Closes the calling thread's connections (tests call it before removing a device).
void ReleaseThreadConnections();

// Maps an SQLite result code to a platform error number.
std::int32_t ErrorFromSqlite(int rc);

}  // namespace qv::platform::sql
