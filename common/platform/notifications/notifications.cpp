#include "common/platform/notifications/notifications.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "common/platform/clock.h"
#include "common/platform/device/device.h"
#include "common/platform/device/device_files.h"
#include "common/platform/device/sqlite_db.h"
#include "common/platform/errors.h"
#include "common/platform/process/process.h"

namespace qv::platform {
namespace {

constexpr std::int32_t kTableApplicationId = 0x51564E54;  // "QVNT"
constexpr std::int32_t kTableSchemaVersion = 1;

// `due` is the local device time as a file time (100-ns units since 1601), so that the
// order of the index is the order of firing. AUTOINCREMENT never hands out a handle
// again, not even the last one after it was deleted.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS notifications(
  handle INTEGER PRIMARY KEY AUTOINCREMENT,
  due INTEGER NOT NULL,
  program TEXT NOT NULL,
  arguments TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS notifications_due ON notifications(due, handle);
)sql";

constexpr std::int64_t kMaxHandle = 0xFFFFFFFF;

const sql::FileFormat& TableFormat() {
  static const sql::FileFormat format{
      "notification table", kTableApplicationId, kTableSchemaVersion, kSchema, "", 0};
  return format;
}

// One connection per process, used by one caller at a time. A second connection of the
// same process would be opened through a check that reads the file's header with its
// own descriptor, and closing that descriptor drops every POSIX lock the process holds
// on the file: the other connection would lose its shared lock, and another process
// closing last could then check the log back and delete it under this one.
struct SharedTable {
  std::mutex mutex;
  std::uint64_t generation = 0;
  std::unique_ptr<sql::Connection> conn;
};

SharedTable& Shared() {
  static SharedTable table;
  return table;
}

// The current device's table, made on first use; the caller holds the mutex.
sql::Connection* TableLocked(SharedTable& table) {
  const std::uint64_t generation = DeviceGeneration();
  if (table.conn && table.generation == generation) return table.conn.get();
  table.conn.reset();
  const std::filesystem::path root = DeviceRoot();
  if (!sql::CheckSystemFolder(SystemFolder(root), false)) return nullptr;
  const std::filesystem::path file = NotificationTableFile(root);
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0 && errno == ENOENT &&
      !sql::CreateDeviceFile(file, TableFormat())) {
    return nullptr;
  }
  table.conn = sql::OpenDeviceFile(file, TableFormat());
  if (!table.conn) return nullptr;
  table.generation = generation;
  return table.conn.get();
}

// The table for the life of one call.
class Table {
 public:
  Table() : lock_(Shared().mutex), conn_(TableLocked(Shared())) {}
  explicit operator bool() const { return conn_ != nullptr; }
  sql::Connection& operator*() const { return *conn_; }
  sql::Connection* operator->() const { return conn_; }

 private:
  std::unique_lock<std::mutex> lock_;
  sql::Connection* conn_;
};

bool HasNul(std::u16string_view text) {
  return text.find(u'\0') != std::u16string_view::npos;
}

std::optional<std::int64_t> LocalNow() {
  FileTime local;
  if (!FileTimeToLocalFileTime(GetSystemTimeAsFileTime(), &local)) return std::nullopt;
  return static_cast<std::int64_t>(local.value);
}

NotificationInfo ReadRow(const sql::Stmt& stmt) {
  NotificationInfo info;
  info.handle = NotificationHandle{static_cast<std::uint32_t>(stmt.Int(0))};
  FileTimeToSystemTime(FileTime{static_cast<std::uint64_t>(stmt.Int(1))}, &info.time);
  info.program = stmt.Text16(2);
  info.arguments = stmt.Text16(3);
  return info;
}

}  // namespace

std::filesystem::path NotificationTableFile(const std::filesystem::path& root) {
  return SystemFolder(root) / "notifications.sqlite";
}

bool OpenNotificationTable() {
  return static_cast<bool>(Table());
}

NotificationHandle CeSetUserNotificationEx(NotificationHandle existing,
                                           const CeNotificationTrigger* trigger) {
  FileTime due;
  if (trigger == nullptr || trigger->dwType != CNT_TIME || trigger->lpszApplication.empty() ||
      HasNul(trigger->lpszApplication) || HasNul(trigger->lpszArguments) ||
      !SystemTimeToFileTime(trigger->stStartTime, &due)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kNoNotification;
  }
  Table conn;
  if (!conn) return kNoNotification;
  sql::WriteTxn txn(*conn);
  if (!txn.ok()) return kNoNotification;
  std::int64_t handle = ToUint(existing);
  if (existing == kNoNotification) {
    auto insert =
        conn->Prepare("INSERT INTO notifications(due, program, arguments) VALUES(?, ?, ?)");
    if (!insert || !insert.Bind(1, static_cast<std::int64_t>(due.value))
                        .Bind(2, trigger->lpszApplication)
                        .Bind(3, trigger->lpszArguments)
                        .Run()) {
      return kNoNotification;
    }
    handle = conn->LastInsertRowId();
    if (handle <= 0 || handle > kMaxHandle) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY, "no notification handle left");
      return kNoNotification;  // rolled back
    }
  } else {
    auto update = conn->Prepare(
        "UPDATE notifications SET due = ?, program = ?, arguments = ? WHERE handle = ?");
    if (!update || !update.Bind(1, static_cast<std::int64_t>(due.value))
                        .Bind(2, trigger->lpszApplication)
                        .Bind(3, trigger->lpszArguments)
                        .Bind(4, handle)
                        .Run()) {
      return kNoNotification;
    }
    if (sqlite3_changes(conn->raw()) != 1) {
      SetLastError(ERROR_INVALID_HANDLE, "no notification " + std::to_string(handle));
      return kNoNotification;
    }
  }
  if (!txn.Commit()) return kNoNotification;
  MarkTimersChanged();
  return NotificationHandle{static_cast<std::uint32_t>(handle)};
}

bool CeClearUserNotification(NotificationHandle handle) {
  if (handle == kNoNotification) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  Table conn;
  if (!conn) return false;
  auto remove = conn->Prepare("DELETE FROM notifications WHERE handle = ?");
  if (!remove || !remove.Bind(1, static_cast<std::int64_t>(ToUint(handle))).Run()) return false;
  if (sqlite3_changes(conn->raw()) != 1) {
    SetLastError(ERROR_INVALID_HANDLE, "no notification " + std::to_string(ToUint(handle)));
    return false;
  }
  MarkTimersChanged();
  return true;
}

std::optional<std::vector<NotificationInfo>> ListNotifications() {
  Table conn;
  if (!conn) return std::nullopt;
  auto select = conn->Prepare(
      "SELECT handle, due, program, arguments FROM notifications ORDER BY due, handle");
  if (!select) return std::nullopt;
  std::vector<NotificationInfo> list;
  int rc;
  while ((rc = select.Step()) == SQLITE_ROW)
    list.push_back(ReadRow(select));
  if (rc != SQLITE_DONE) return std::nullopt;
  return list;
}

std::optional<FileTime> NextNotificationLocalFileTime() {
  Table conn;
  if (!conn) return std::nullopt;
  auto select = conn->Prepare("SELECT min(due) FROM notifications");
  if (!select || select.Step() != SQLITE_ROW || select.IsNull(0)) return std::nullopt;
  return FileTime{static_cast<std::uint64_t>(select.Int(0))};
}

std::optional<SystemTime> NextNotificationTime() {
  const std::optional<FileTime> next = NextNotificationLocalFileTime();
  SystemTime time;
  if (!next || !FileTimeToSystemTime(*next, &time)) return std::nullopt;
  return time;
}

std::optional<std::vector<FiredNotification>> FireDueNotifications() {
  std::vector<FiredNotification> fired;
  {
    Table conn;
    if (!conn) return std::nullopt;
    // The clock is read inside the write lock: a notification made or moved before the
    // claim is judged against a time no earlier than its writer's.
    sql::WriteTxn txn(*conn);
    if (!txn.ok()) return std::nullopt;
    const std::optional<std::int64_t> now = LocalNow();
    if (!now) {
      SetLastError(ERROR_INVALID_PARAMETER, "the device clock cannot be read");
      return std::nullopt;
    }
    auto select = conn->Prepare(
        "SELECT handle, due, program, arguments FROM notifications WHERE due <= ? "
        "ORDER BY due, handle");
    if (!select) return std::nullopt;
    select.Bind(1, *now);
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW)
      fired.push_back(FiredNotification{ReadRow(select), false, {}});
    if (rc != SQLITE_DONE) return std::nullopt;
    for (const FiredNotification& one : fired) {
      auto remove = conn->Prepare("DELETE FROM notifications WHERE handle = ?");
      if (!remove || !remove.Bind(1, static_cast<std::int64_t>(ToUint(one.info.handle))).Run()) {
        return std::nullopt;
      }
    }
    if (!fired.empty() && !txn.Commit()) return std::nullopt;
  }
  // Started only once the claim is committed (rule 5).
  for (FiredNotification& one : fired) {
    one.started = CreateProcess(one.info.program, one.info.arguments);
    if (!one.started) one.error = LastErrorText();
  }
  return fired;
}

}  // namespace qv::platform
