/*
 * Decides which device folder the process works on, names the paths inside it, and creates or
 * checks a device there. The root comes from the environment on first use unless it was set
 * before, and each explicit choice raises a generation number. Creation checks existing system
 * files before it makes folders, databases and the change-count file, and it can be repeated to
 * complete a half-made device.
 */
#include "common/platform/device/device.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "common/platform/device/sqlite_db.h"
#include "common/platform/errors.h"
#include "common/platform/object_store/store_schema.h"
#include "common/platform/registry/registry_schema.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

// Guards gRoot and gRootChosen; the generation is atomic and is read without it.
std::mutex gRootMutex;
std::filesystem::path gRoot;
bool gRootChosen = false;
std::atomic<std::uint64_t> gGeneration{1};

}  // namespace

std::filesystem::path DefaultDeviceRoot() {
  if (const char* env = std::getenv("QV_DEVICE"); env != nullptr && *env != '\0') {
    return std::filesystem::path(env);
  }
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "quorvane" / "device";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share" / "quorvane" /
         "device";
}

std::filesystem::path DeviceRoot() {
  std::lock_guard lock(gRootMutex);
  if (!gRootChosen) {
    gRoot = DefaultDeviceRoot();
    gRootChosen = true;
  }
  return gRoot;
}

void SetDeviceRoot(const std::filesystem::path& root) {
  std::lock_guard lock(gRootMutex);
  gRoot = root;
  gRootChosen = true;
  // Raised with the lock still held and the root already stored: a thread that sees the new number
  // and then calls DeviceRoot() waits for the lock and gets the new root.
  gGeneration.fetch_add(1);
}

std::uint64_t DeviceGeneration() {
  return gGeneration.load();
}

std::filesystem::path SystemFolder(const std::filesystem::path& root) {
  return root / ".system";
}
std::filesystem::path RegistryFile(const std::filesystem::path& root) {
  return SystemFolder(root) / "registry.sqlite";
}
std::filesystem::path StoreFile(const std::filesystem::path& root) {
  return SystemFolder(root) / "store.sqlite";
}
std::filesystem::path RunFolder(const std::filesystem::path& root) {
  return SystemFolder(root) / "run";
}

std::u16string NoDeviceText(const std::filesystem::path& root) {
  return u"There is no Quorvane device at " + ToUtf16(root.string()) +
         u".\n\nMake one with: qvdevice init --device DIR, and choose it with QV_DEVICE=DIR.";
}

std::filesystem::path TimersChangedFile(const std::filesystem::path& root) {
  return SystemFolder(root) / "timers-changed";
}

void MarkTimersChanged() {
  // Opening for writing and closing is the whole signal: no byte is written, and without a system
  // folder the open fails and nothing is made.
  const int fd = ::open(TimersChangedFile(DeviceRoot()).c_str(),
                        O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd >= 0) ::close(fd);
}

bool CreateDevice(const std::filesystem::path& root) {
  const std::pair<std::filesystem::path, const sql::FileFormat&> files[] = {
      {RegistryFile(root), RegistryFormat()}, {StoreFile(root), StoreFormat()}};
  // What exists is checked before anything is made, so that a device holding a foreign
  // or damaged file is left exactly as it was.
  std::error_code ec;
  // symlink_status looks at the entry itself, so a dangling link counts as existing and is refused
  // below; following the link would report it as missing.
  if (std::filesystem::exists(std::filesystem::symlink_status(SystemFolder(root), ec))) {
    if (!sql::CheckSystemFolder(SystemFolder(root), false)) return false;
    for (const auto& [file, format] : files) {
      if (!sql::CheckExistingDeviceFile(file, format)) return false;
    }
  }
  for (const auto& dir :
       {root / "My Documents", root / "Windows", root / "Program Files" / "Quorvane"}) {
    std::filesystem::create_directories(dir, ec);
    // create_directories also returns false for a folder that was already there, so only the error
    // code tells a failure.
    if (ec) {
      SetLastError(ERROR_PATH_NOT_FOUND, "cannot create " + dir.string() + ": " + ec.message());
      return false;
    }
  }
  // CheckSystemFolder makes one level at a time: the loop above must already have made the root,
  // and the system folder must come before the run folder inside it.
  if (!sql::CheckSystemFolder(SystemFolder(root), true) ||
      !sql::CheckSystemFolder(RunFolder(root), true)) {
    return false;
  }
  for (const auto& [file, format] : files) {
    if (!sql::CreateDeviceFile(file, format)) return false;
  }
  const int changeCount =
      sql::OpenRunFile(RunFolder(root), sql::ChangeCountFile(root).filename().c_str());
  if (changeCount < 0) return false;
  close(changeCount);
  return true;
}

bool DeviceExists(const std::filesystem::path& root) {
  std::error_code ec;
  // Looks only at the file types and opens neither database, so a damaged one still counts as
  // existing.
  return std::filesystem::is_regular_file(RegistryFile(root), ec) &&
         std::filesystem::is_regular_file(StoreFile(root), ec);
}

bool CheckDevice() {
  return sql::ThreadConnection(sql::Which::Registry) != nullptr &&
         sql::ThreadConnection(sql::Which::Store) != nullptr;
}

}  // namespace qv::platform
