#include "common/platform/device/sqlite_db.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/platform/device/device.h"
#include "common/platform/device/device_files.h"
#include "common/platform/errors.h"
#include "common/platform/large_pages.h"
#include "common/platform/object_store/store_schema.h"
#include "common/platform/registry/registry_schema.h"

namespace qv::platform::sql {

namespace {
// How long a call waits for another thread or process that holds the write lock.
constexpr int kBusyTimeoutMs = 5000;
// A shared read transaction is renewed at least this often, so that a writer that died
// between its commit and the change count cannot leave readers on an old state for long.
constexpr auto kMaxReadAge = std::chrono::milliseconds(200);

constexpr char kChangeCountName[] = "store.changes";

// Changes committed through the connections of this process.
std::atomic<std::uint64_t> gLocalChanges{0};
}  // namespace

std::int32_t ErrorFromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_SHARING_VIOLATION;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
      return ERROR_BADDB;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CANTOPEN:
      return ERROR_FILE_NOT_FOUND;
    case SQLITE_IOERR:
      return ERROR_WRITE_FAULT;
    case SQLITE_CONSTRAINT:
      return ERROR_ALREADY_EXISTS;
    case SQLITE_TOOBIG:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_WRITE_FAULT;
  }
}

Stmt::~Stmt() {
  if (stmt_ != nullptr) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Stmt& Stmt::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Stmt& Stmt::Bind(int index, std::span<const std::uint8_t> blob) {
  // A zero-length blob is still a blob, not NULL.
  static const std::uint8_t kEmpty = 0;
  sqlite3_bind_blob(stmt_, index, blob.empty() ? &kEmpty : blob.data(),
                    static_cast<int>(blob.size()), SQLITE_STATIC);
  return *this;
}

Stmt& Stmt::Bind(int index, std::u16string_view text) {
  static const char16_t kEmpty = 0;
  sqlite3_bind_text16(stmt_, index, text.empty() ? &kEmpty : text.data(),
                      static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_STATIC);
  return *this;
}

Stmt& Stmt::BindNull(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

int Stmt::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) conn_->Fail(rc, "step");
  return rc;
}

bool Stmt::Run() {
  int rc;
  while ((rc = Step()) == SQLITE_ROW) {
  }
  return rc == SQLITE_DONE;
}

std::span<const std::uint8_t> Stmt::Blob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size)};
}

std::u16string Stmt::Text16(int column) const {
  const void* data = sqlite3_column_text16(stmt_, column);
  int size = sqlite3_column_bytes16(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return std::u16string(static_cast<const char16_t*>(data),
                        static_cast<std::size_t>(size) / sizeof(char16_t));
}

namespace {

// SQLite's page cache takes its pages from one slab in large pages, shared by the
// process's connections: a scan fills a connection's cache anew in every process, and
// in small pages that is a page fault for every 4 KB. Pages beyond the slab come from
// the heap as usual. This must be set before SQLite starts; if something in the process
// started it first, the heap serves as before.
void ConfigureSqlite() {
  static std::once_flag once;
  std::call_once(once, [] {
    int header = 0;
    if (sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header) != SQLITE_OK) return;
    // A slot holds the largest page the suite writes (the store's) and its header.
    const std::size_t slot = (32768 + static_cast<std::size_t>(header) + 15) & ~std::size_t{15};
    constexpr std::size_t kSlabBytes = 2 * kLargePageSize;
    const std::size_t slots = kSlabBytes / slot;
    void* slab = ReserveLargePages(kSlabBytes);
    if (slab == nullptr) return;
    if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, slab, static_cast<int>(slot),
                       static_cast<int>(slots)) != SQLITE_OK) {
      ReleaseLargePages(slab, kSlabBytes);
      return;
    }
    sqlite3_initialize();
  });
}

}  // namespace

std::unique_ptr<Connection> Connection::Open(const std::filesystem::path& file, OpenMode mode) {
  ConfigureSqlite();
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW |
                    (mode == OpenMode::kCreate ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) rc = SQLITE_READONLY;
  if (rc != SQLITE_OK) {
    SetLastError(ErrorFromSqlite(rc), "cannot open " + file.string() + ": " + sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db, file));
}

Connection::~Connection() {
  for (auto& [sql, stmt] : cache_)
    sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
  if (sharedCount_ != nullptr) munmap(sharedCount_, sizeof(std::uint64_t));
}

bool Connection::ShareChangeCount(const std::filesystem::path& root) {
  const int fd = OpenRunFile(RunFolder(root), kChangeCountName);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && (st.st_size >= static_cast<off_t>(sizeof(std::uint64_t)) ||
                                    ftruncate(fd, sizeof(std::uint64_t)) == 0);
  void* map = ok ? mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                 : MAP_FAILED;
  const int error = errno;
  close(fd);
  if (map == MAP_FAILED) {
    SetLastError(ERROR_ACCESS_DENIED, ChangeCountFile(root).string() + ": " + std::strerror(error));
    return false;
  }
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
  sharedCount_ = static_cast<std::atomic<std::uint64_t>*>(map);
  return true;
}

std::uint64_t Connection::ChangeCount() const {
  const std::uint64_t local = gLocalChanges.load(std::memory_order_acquire);
  if (sharedCount_ == nullptr) return local;
  // Both counts: the shared one for other processes, the local one for this process.
  return sharedCount_->load(std::memory_order_acquire) * 0x9E3779B97F4A7C15ull + local;
}

void Connection::NoteChange() {
  gLocalChanges.fetch_add(1, std::memory_order_acq_rel);
  if (sharedCount_ != nullptr) sharedCount_->fetch_add(1, std::memory_order_acq_rel);
}

void Connection::BeginRead() {
  if (readOpen_) {
    if (InTransaction() && ChangeCount() == readCount_ &&
        std::chrono::steady_clock::now() - readSince_ < kMaxReadAge) {
      return;
    }
    EndRead();
  }
  // Without a shared change count another process's commit could go unseen.
  if (sharedCount_ == nullptr || InTransaction()) return;
  // The count is taken before the transaction's first read fixes its state, so the
  // state is at least as new as the count says.
  const std::uint64_t count = ChangeCount();
  if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return;
  readOpen_ = true;
  readCount_ = count;
  readSince_ = std::chrono::steady_clock::now();
}

void Connection::EndRead() {
  if (!readOpen_) return;
  readOpen_ = false;
  if (InTransaction()) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

Stmt Connection::Prepare(const char* sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) return Stmt(this, it->second);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    Fail(rc, "prepare");
    return Stmt(this, nullptr);
  }
  cache_.emplace(sql, stmt);
  return Stmt(this, stmt);
}

bool Connection::Exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (message != nullptr) sqlite3_free(message);
  if (rc != SQLITE_OK) return Fail(rc, "exec");
  return true;
}

bool Connection::Fail(int rc, std::string_view what) {
  std::string text = file_.filename().string();
  text += ": ";
  text += what;
  text += ": ";
  const char* detail = sqlite3_errmsg(db_);
  text += (detail != nullptr && sqlite3_errcode(db_) == rc) ? detail : sqlite3_errstr(rc);
  SetLastError(ErrorFromSqlite(rc), text);
  return false;
}

WriteTxn::WriteTxn(Connection& conn) : conn_(conn) {
  conn.EndRead();
  nested_ = conn.InTransaction();
  ok_ = conn.Exec(nested_ ? "SAVEPOINT qv_write" : "BEGIN IMMEDIATE");
}

WriteTxn::~WriteTxn() {
  if (!ok_ || done_) return;
  if (nested_) {
    sqlite3_exec(conn_.raw(), "ROLLBACK TO qv_write; RELEASE qv_write", nullptr, nullptr, nullptr);
  } else {
    sqlite3_exec(conn_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // What was read ahead inside the transaction may be gone now.
  conn_.NoteChange();
}

bool WriteTxn::Commit() {
  if (!ok_ || done_) return false;
  if (conn_.Exec(nested_ ? "RELEASE qv_write" : "COMMIT")) {
    done_ = true;
    conn_.NoteChange();
    return true;
  }
  return false;  // the destructor rolls back
}

namespace {

// Set once this thread's connections are destroyed (at thread or process exit), so that
// a late caller, such as the destructor of a static object, gets a failure instead of
// touching a destroyed object. A bool needs no destructor and stays readable.
thread_local bool tConnectionsGone = false;

struct ThreadConnections {
  std::uint64_t generation = 0;
  std::shared_ptr<Connection> registry;
  std::shared_ptr<Connection> store;
  ~ThreadConnections() { tConnectionsGone = true; }
};

thread_local ThreadConnections tConnections;

}  // namespace

std::shared_ptr<Connection> ThreadConnection(Which which) {
  if (tConnectionsGone) {
    SetLastError(ERROR_INVALID_HANDLE, "the thread is ending");
    return nullptr;
  }
  auto& tc = tConnections;
  std::uint64_t generation = DeviceGeneration();
  if (tc.generation != generation) {
    tc.registry.reset();
    tc.store.reset();
    tc.generation = generation;
  }
  auto& slot = which == Which::Registry ? tc.registry : tc.store;
  if (!slot) {
    auto root = DeviceRoot();
    auto file = which == Which::Registry ? RegistryFile(root) : StoreFile(root);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
      SetLastError(ERROR_PATH_NOT_FOUND,
                   "no device at " + root.string() + " (missing " + file.filename().string() + ")");
      return nullptr;
    }
    if (!CheckSystemFolder(SystemFolder(root), false)) return nullptr;
    std::shared_ptr<Connection> conn =
        OpenDeviceFile(file, which == Which::Registry ? RegistryFormat() : StoreFormat());
    if (!conn) return nullptr;
    if (which == Which::Store && !conn->ShareChangeCount(root)) return nullptr;
    slot = std::move(conn);
  }
  return slot;
}

std::filesystem::path ChangeCountFile(const std::filesystem::path& root) {
  return RunFolder(root) / kChangeCountName;
}

void ReleaseThreadConnections() {
  if (tConnectionsGone) return;
  tConnections.registry.reset();
  tConnections.store.reset();
}

}  // namespace qv::platform::sql
