/*
 * Turns a mutex name into a lock file in the run folder and uses an exclusive flock on that file
 * as the hold. CreateMutex encodes the name, opens the file, tries the lock once without waiting
 * and hands the descriptor to a MutexHandle, which owns it from then on. Callers learn the outcome
 * from Holds() or from the last error.
 */
#include "common/platform/windows/mutex.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/platform/device/device.h"
#include "common/platform/device/device_files.h"
#include "common/platform/errors.h"
#include "common/platform/text.h"

namespace qv::platform {

std::string MutexFileName(std::u16string_view name) {
  if (name.empty() || name.find(u'\0') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_NAME, "a mutex name is not empty and holds no NUL");
    return {};
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file = "mutex-";
  for (const char c : ToUtf8(FoldCase(name))) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '_' ||
        byte == '-') {
      file += c;
    } else {
      // '/' is 0x2F and becomes "%2F". A '%' in the name is itself written as "%25", so no name
      // can imitate another's escape.
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 0xF];
    }
  }
  // The limit counts encoded bytes: 84 slashes make 6 + 252 = 258 and are refused, while 84
  // letters make 90 and fit.
  if (file.size() > kMaxMutexFileName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE, "the mutex name is too long");
    return {};
  }
  return file;
}

MutexHandle::~MutexHandle() {
  Close();
}

MutexHandle::MutexHandle(MutexHandle&& other) noexcept : fd_(other.fd_), holds_(other.holds_) {
  // Without this both destructors would close the same descriptor number.
  other.fd_ = -1;
  other.holds_ = false;
}

MutexHandle& MutexHandle::operator=(MutexHandle&& other) noexcept {
  if (this != &other) {
    // The old descriptor has to go first, or it would leak and keep its name locked.
    Close();
    fd_ = other.fd_;
    holds_ = other.holds_;
    other.fd_ = -1;
    other.holds_ = false;
  }
  return *this;
}

bool MutexHandle::Close() {
  if (fd_ < 0) return false;
  // Closing the only descriptor of the open file drops its lock.
  close(fd_);
  fd_ = -1;
  holds_ = false;
  return true;
}

MutexHandle CreateMutex(std::u16string_view name) {
  const std::string file = MutexFileName(name);
  if (file.empty()) return {};
  const int fd = sql::OpenRunFile(RunFolder(DeviceRoot()), file.c_str());
  if (fd < 0) return {};
  // flock locks belong to the open file, so a second handle in this same process is
  // refused like one of another process.
  int rc;
  while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    SetLastError(ERROR_SUCCESS);
    return MutexHandle(fd, true);
  }
  if (errno == EWOULDBLOCK) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return MutexHandle(fd, false);
  }
  // Saved because close may overwrite errno.
  const int error = errno;
  close(fd);
  SetLastError(ERROR_ACCESS_DENIED, file + ": " + std::strerror(error));
  return {};
}

bool ReleaseMutex(MutexHandle& mutex) {
  if (!mutex.Valid()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!mutex.holds_) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  flock(mutex.fd_, LOCK_UN);
  mutex.holds_ = false;
  return true;
}

}  // namespace qv::platform
