/*
 * Keeps the device's windows as small files in the run folder and uses file locks to tell living
 * owners from ended ones. AddTopLevelWindow takes a number from the counter file, fills a locked
 * temporary file and renames it; the WindowEntryHandle it returns keeps the descriptor, and so the
 * lock, open until Remove. FindWindow, GetWindowEntry and ListTopLevelWindows all go through
 * ReadEntries, which scans the folder afresh on each call and clears away entries whose lock is
 * free.
 */
#include "common/platform/windows/window_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/platform/device/device.h"
#include "common/platform/device/device_files.h"
#include "common/platform/errors.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Has an "s" where kEntryPrefix has its dash, so a scan does not take the counter for an entry.
constexpr char kCounterFile[] = "windows-next";
constexpr char kEntryPrefix[] = "window-";
constexpr char kEntryMark[] = "qvwindow1";
// Sockets of window hosts (window_host.cpp) in the run folder start with this.
constexpr char kSocketPrefix[] = "wsock-";

bool LockWait(int fd, int operation) {
  // A signal can interrupt a waiting flock; only that case is tried again.
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The next window handle of the device (rule 2), from a counter file kept under a lock.
std::uint64_t NextWindowHandle(const fs::path& runFolder) {
  // The result 0 means failure, which is why handles start at 1.
  const int fd = sql::OpenRunFile(runFolder, kCounterFile);
  if (fd < 0) return 0;
  std::uint64_t next = 0;
  if (LockWait(fd, LOCK_EX)) {
    unsigned char bytes[8] = {};
    std::uint64_t last = 0;
    // A new, still empty file gives a short read and leaves last at 0, so the first handle is 1.
    if (pread(fd, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes)) {
      // The number is stored low byte first: the bytes 05 01 and six zeros read as 0x0105, or 261.
      for (int i = 7; i >= 0; --i)
        last = last << 8 | bytes[i];
    }
    next = last + 1;
    for (int i = 0; i < 8; ++i)
      bytes[i] = static_cast<unsigned char>(next >> (8 * i));
    if (pwrite(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
      SetLastError(ERROR_WRITE_FAULT, std::string(kCounterFile) + ": " + std::strerror(errno));
      next = 0;
    }
  } else {
    SetLastError(ERROR_ACCESS_DENIED, std::string(kCounterFile) + ": " + std::strerror(errno));
  }
  // Closing also releases the lock. Reading and writing both happen under it, so two processes
  // cannot draw the same number.
  close(fd);
  return next;
}

// The fields of an entry file, NUL-separated: mark, class, title, process id, socket.
std::string EncodeEntry(std::u16string_view className, std::u16string_view title,
                        std::string_view socketPath) {
  // The last field ends with a NUL too, because DecodeEntry counts only fields that are closed by
  // one.
  std::string text = kEntryMark;
  text += '\0';
  text += ToUtf8(className);
  text += '\0';
  text += ToUtf8(title);
  text += '\0';
  text += std::to_string(getpid());
  text += '\0';
  text += socketPath;
  text += '\0';
  return text;
}

std::optional<WindowEntry> DecodeEntry(std::uint64_t id, const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Two NULs in a row give an empty field, so a window without a title still has five. Text after
  // the last NUL is ignored.
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(text.substr(start, end - start));
  }
  if (fields.size() != 5 || fields[0] != kEntryMark) return std::nullopt;
  WindowEntry entry;
  entry.window = HWnd{id};
  entry.className = ToUtf16(fields[1]);
  entry.title = ToUtf16(fields[2]);
  entry.processId = static_cast<pid_t>(std::strtol(fields[3].c_str(), nullptr, 10));
  entry.socketPath = fields[4];
  return entry;
}

// The handle number of an entry's file name, or 0 for any other name.
std::uint64_t EntryId(const char* name) {
  // sizeof counts the closing zero of the literal, which is not part of the prefix.
  const std::size_t prefix = sizeof kEntryPrefix - 1;
  if (std::strncmp(name, kEntryPrefix, prefix) != 0) return 0;
  const char* digits = name + prefix;
  // Refusing a leading zero gives each handle one possible file name: "window-7" is 7, while
  // "window-07" and a bare "window-" give 0.
  if (*digits < '1' || *digits > '9') return 0;
  std::uint64_t id = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    // The bound is tested before the multiplication, so id * 10 + 9 still fits in 64 bits. A dot
    // is no digit, which keeps the ".new" files of AddTopLevelWindow out of the scan.
    if (*p < '0' || *p > '9' || id > (UINT64_MAX - 9) / 10) return 0;
    id = id * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  return id;
}

// Every live entry (rule 1), oldest first; files of ended owners are removed on the way.
std::vector<WindowEntry> ReadEntries() {
  std::vector<WindowEntry> entries;
  const fs::path runFolder = RunFolder(DeviceRoot());
  const int folder = open(runFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return entries;
  // On success the stream owns the descriptor and closedir closes it; only a failure leaves it to
  // be closed here.
  DIR* dir = fdopendir(folder);
  if (dir == nullptr) {
    close(folder);
    return entries;
  }
  while (const dirent* item = readdir(dir)) {
    const std::uint64_t id = EntryId(item->d_name);
    if (id == 0) continue;
    // O_NONBLOCK keeps the open from waiting on a named pipe; the fstat below then passes over
    // whatever is not a regular file.
    const int fd = openat(folder, item->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64 * 1024) {
      close(fd);
      continue;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    const bool read = pread(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    // An flock belongs to one opening of the file, so this test also fails, as it should, for
    // windows of the calling process. The lock is shared so that two searches at once do not take
    // each other for the owner.
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
      // Nobody holds it: its owner has ended without removing it, or its socket.
      if (auto dead = read ? DecodeEntry(id, text) : std::nullopt) {
        // Only the last part of the stored path is used, inside the run folder and with the socket
        // prefix. An entry that names "/run/app" therefore has no socket removed.
        const std::string socket = fs::path(dead->socketPath).filename().string();
        if (socket.starts_with(kSocketPrefix)) unlinkat(folder, socket.c_str(), 0);
      }
      unlinkat(folder, item->d_name, 0);
      close(fd);
      continue;
    }
    close(fd);
    if (!read) continue;
    if (auto entry = DecodeEntry(id, text)) entries.push_back(std::move(*entry));
  }
  closedir(dir);
  // readdir promises no order. Handles only grow, so sorting by number sorts by age.
  std::sort(entries.begin(), entries.end(), [](const WindowEntry& a, const WindowEntry& b) {
    return ToUint(a.window) < ToUint(b.window);
  });
  return entries;
}

bool Matches(const std::optional<std::u16string_view>& wanted, const std::u16string& text) {
  return !wanted || EqualsNoCase(*wanted, text);
}

}  // namespace

WindowEntryHandle::~WindowEntryHandle() {
  Remove();
}

// The source is left with fd -1, so its destructor finds nothing to remove and the entry stays
// with the new object.
WindowEntryHandle::WindowEntryHandle(WindowEntryHandle&& other) noexcept
    : fd_(other.fd_), window_(other.window_), file_(std::move(other.file_)) {
  other.fd_ = -1;
  other.window_ = kNoWindow;
  other.file_.clear();
}

WindowEntryHandle& WindowEntryHandle::operator=(WindowEntryHandle&& other) noexcept {
  // Without this test, assigning a handle to itself would remove its own entry.
  if (this != &other) {
    Remove();
    fd_ = other.fd_;
    window_ = other.window_;
    file_ = std::move(other.file_);
    other.fd_ = -1;
    other.window_ = kNoWindow;
    other.file_.clear();
  }
  return *this;
}

bool WindowEntryHandle::Remove() {
  if (fd_ < 0) return false;
  // Unlinked before the lock goes, so no search reads it as a live window afterwards.
  unlink(file_.c_str());
  close(fd_);
  fd_ = -1;
  window_ = kNoWindow;
  file_.clear();
  return true;
}

WindowEntryHandle AddTopLevelWindow(std::u16string_view className, std::u16string_view title,
                                    std::string_view socketPath) {
  // NUL separates the fields of the file, so one inside a text would shift the fields after it.
  if (className.find(u'\0') != std::u16string_view::npos ||
      title.find(u'\0') != std::u16string_view::npos ||
      socketPath.find('\0') != std::string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER, "a window's class, title and socket hold no NUL");
    return {};
  }
  const fs::path runFolder = RunFolder(DeviceRoot());
  const std::uint64_t id = NextWindowHandle(runFolder);
  if (id == 0) return {};
  const std::string name = kEntryPrefix + std::to_string(id);
  const std::string temporary = name + ".new";
  const int fd = sql::OpenRunFile(runFolder, temporary.c_str());
  if (fd < 0) return {};
  const std::string text = EncodeEntry(className, title, socketPath);
  // The order matters: the lock is taken before the rename, so the entry is already locked when a
  // search can first see it. The lock stays with the descriptor when the name changes.
  const bool written =
      flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) == 0 &&
      pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
      rename((runFolder / temporary).c_str(), (runFolder / name).c_str()) == 0;
  if (!written) {
    // Saved first, because unlink and close may overwrite errno.
    const int error = errno;
    unlink((runFolder / temporary).c_str());
    close(fd);
    SetLastError(ERROR_WRITE_FAULT, name + ": " + std::strerror(error));
    return {};
  }
  SetLastError(ERROR_SUCCESS);
  return WindowEntryHandle(fd, HWnd{id}, (runFolder / name).string());
}

HWnd FindWindow(std::optional<std::u16string_view> className,
                std::optional<std::u16string_view> title) {
  const std::vector<WindowEntry> entries = ReadEntries();
  // Walks from the newest entry back, so the first match is the one wanted.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (Matches(className, it->className) && Matches(title, it->title)) {
      SetLastError(ERROR_SUCCESS);
      return it->window;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return kNoWindow;
}

std::optional<WindowEntry> GetWindowEntry(HWnd window) {
  for (WindowEntry& entry : ReadEntries()) {
    if (entry.window == window) return std::move(entry);
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return std::nullopt;
}

std::vector<WindowEntry> ListTopLevelWindows() {
  return ReadEntries();
}

}  // namespace qv::platform
