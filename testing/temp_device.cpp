/*
 * Creates a scratch folder, sets it up as the process's device and puts the earlier state back on
 * destruction. The device root and the environment variable belong to the whole process, so nested
 * devices must end in reverse order of creation. Two methods write to the database files through
 * their own SQLite connection, after this thread's platform connections are closed.
 */
#include "testing/temp_device.h"

#include <sqlite3.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "common/platform/device/device.h"
#include "common/platform/device/sqlite_db.h"
#include "common/platform/errors.h"
#include "common/platform/text.h"
#include "devtools/qvdevice/device_setup.h"

namespace qv::testing {
namespace {

constexpr char kDeviceEnv[] = "QV_DEVICE";

// An empty TMPDIR counts as unset; otherwise the folder would land in the current directory.
std::filesystem::path TempBase() {
  const char* tmp = std::getenv("TMPDIR");
  return std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
}

}  // namespace

// The old root and variable are recorded before anything can fail, because the destructor restores
// them even after an early return.
TempDevice::TempDevice() {
  previousRoot_ = platform::DeviceRoot();
  if (const char* env = std::getenv(kDeviceEnv); env != nullptr) previousEnv_ = env;

  std::string pattern = (TempBase() / "qv-device-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    error_ = "mkdtemp failed under " + TempBase().string();
    return;
  }
  // Set only once the folder exists. The destructor removes whatever root_ names, including a
  // device whose initialisation failed halfway.
  root_ = buffer.data();
  setenv(kDeviceEnv, root_.c_str(), 1);
  if (!devtools::InitDevice(root_)) {
    error_ = "cannot initialise the device at " + root_.string() + ": " + platform::LastErrorText();
    return;
  }
  ok_ = true;
}

TempDevice::~TempDevice() {
  platform::sql::ReleaseThreadConnections();
  platform::SetDeviceRoot(previousRoot_);
  if (previousEnv_) {
    setenv(kDeviceEnv, previousEnv_->c_str(), 1);
  } else {
    unsetenv(kDeviceEnv);
  }
  if (!root_.empty()) {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

std::filesystem::path TempDevice::HostPath(std::string_view relative) const {
  // `relative` must not start with a slash: joining an absolute path would drop root_.
  return root_ / std::filesystem::path(relative);
}

std::filesystem::path TempDevice::RegistryFile() const {
  return platform::RegistryFile(root_);
}

std::filesystem::path TempDevice::StoreFile() const {
  return platform::StoreFile(root_);
}

void TempDevice::ReleaseConnections() {
  platform::sql::ReleaseThreadConnections();
}

// Opened without SQLITE_OPEN_CREATE, so a missing store file is an error rather than a new empty
// database.
bool TempDevice::ExecOnStoreFile(const std::string& sql) {
  ReleaseConnections();
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(StoreFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  char* message = nullptr;
  ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
  // sqlite3_exec fills `message` only for its own errors; when the open fails, the text comes from
  // the handle, so it is read before the close.
  if (!ok) error_ = message != nullptr ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  sqlite3_close_v2(db);
  return ok;
}

// Each inserted row id becomes the next parent: for names a, b, a goes below `parent` and b below
// a. All inserts share one transaction, so after a failure COMMIT is skipped and closing the
// connection discards the whole chain.
bool TempDevice::AddRegistryKeysDirectly(platform::HKey parent,
                                         const std::vector<std::u16string>& names) {
  ReleaseConnections();
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  bool ok =
      sqlite3_open_v2(RegistryFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)", -1,
                         &insert, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  std::int64_t id = parent.id();
  for (std::size_t i = 0; ok && i < names.size(); ++i) {
    const std::u16string& name = names[i];
    const std::u16string folded = platform::FoldCase(name);
    sqlite3_bind_int64(insert, 1, id);
    // The length is in bytes, two per UTF-16 unit. SQLITE_STATIC makes no copy, which works
    // because both strings outlive the step.
    sqlite3_bind_text16(insert, 2, name.data(), static_cast<int>(name.size() * 2), SQLITE_STATIC);
    sqlite3_bind_text16(insert, 3, folded.data(), static_cast<int>(folded.size() * 2),
                        SQLITE_STATIC);
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    id = sqlite3_last_insert_rowid(db);
  }
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) error_ = db != nullptr ? sqlite3_errmsg(db) : "cannot open the registry file";
  sqlite3_finalize(insert);
  sqlite3_close_v2(db);
  return ok;
}

void DeviceTest::SetUp() {
  // Made here rather than in a constructor, so a derived SetUp() can act first and a failed device
  // stops the test body from running.
  device_.emplace();
  ASSERT_TRUE(device_->ok()) << device_->error();
}

void DeviceTest::TearDown() {
  device_.reset();
}

}  // namespace qv::testing
