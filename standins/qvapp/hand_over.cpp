/*
 * Passes a text between processes through a file that is written once and taken once.
 * WriteHandOver picks a random id, writes header and text under a temporary name and renames the
 * file; TakeHandOver opens it by that id, unlinks it and then checks it against the announced
 * length. RemoveHandOver and SweepHandOvers clear away what was not taken. The functions share no
 * state in memory: each opens the run folder anew and works relative to that descriptor.
 */
#include "standins/qvapp/hand_over.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/platform/device/device.h"
#include "common/platform/errors.h"

namespace qv::qvapp {

using namespace qv::platform;

namespace {

constexpr char kPrefix[] = "handover-";

// The device's run folder, opened without following links; -1 with the last error set.
int OpenRunFolder() {
  const std::string folder = RunFolder(DeviceRoot()).string();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) SetLastError(ERROR_PATH_NOT_FOUND, folder + ": " + std::strerror(errno));
  return fd;
}

// Owns the folder's descriptor for the length of one call. Copying is deleted because two copies
// would close the same descriptor. fd() is -1 when the folder could not be opened, so callers test
// it first.
class Folder {
 public:
  Folder() : fd_(OpenRunFolder()) {}
  ~Folder() {
    if (fd_ >= 0) close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::optional<std::uint64_t> NewId() {
  // Draws again after an interrupted call and when the id comes out as 0, which is never given
  // out.
  for (;;) {
    std::uint64_t id = 0;
    const ssize_t got = getrandom(&id, sizeof id, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof id)) return std::nullopt;
    if (id != 0) return id;
  }
}

// Shifts fix the byte order whatever the machine's own: 2 becomes 02 00 00 00.
void PutLe(std::vector<unsigned char>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::uint32_t GetLe32(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// write may take only part of the data, so the loop goes on from where it stopped.
bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string HandOverFileName(std::uint64_t id) {
  // sizeof kPrefix already counts the terminating null, so 10 + 16 holds nine prefix characters,
  // sixteen digits and the null.
  char name[sizeof kPrefix + 16];
  std::snprintf(name, sizeof name, "%s%016llx", kPrefix, static_cast<unsigned long long>(id));
  return name;
}

std::optional<std::uint64_t> WriteHandOver(std::u16string_view text) {
  if (text.size() > kMaxHandOverUnits) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE, "a command line of " + std::to_string(text.size()) +
                                                 " characters is too long to hand over");
    return std::nullopt;
  }
  const Folder folder;
  if (folder.fd() < 0) return std::nullopt;
  const std::optional<std::uint64_t> id = NewId();
  if (!id) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY, "no random hand-over id");
    return std::nullopt;
  }
  std::vector<unsigned char> bytes;
  bytes.reserve(kHandOverHeaderSize + 2 * text.size());
  PutLe(bytes, kHandOverMark);
  PutLe(bytes, static_cast<std::uint32_t>(text.size()));
  for (char16_t unit : text) {
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
  }
  const std::string name = HandOverFileName(*id);
  const std::string partial = name + ".new";
  // O_EXCL makes an existing name an error instead of overwriting it. The temporary file is in the
  // same folder as the final one, so the rename needs no copying.
  const int fd = openat(folder.fd(), partial.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_WRITE_FAULT, partial + ": " + std::strerror(errno));
    return std::nullopt;
  }
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  close(fd);
  if (!written || renameat(folder.fd(), partial.c_str(), folder.fd(), name.c_str()) != 0) {
    SetLastError(ERROR_WRITE_FAULT, name + ": " + std::strerror(errno));
    unlinkat(folder.fd(), partial.c_str(), 0);
    return std::nullopt;
  }
  return id;
}

std::optional<std::u16string> TakeHandOver(std::uint64_t id, std::int64_t units) {
  const Folder folder;
  if (folder.fd() < 0) return std::nullopt;
  const std::string name = HandOverFileName(id);
  // O_NONBLOCK keeps the open from waiting for a writer if the name is a pipe. A link makes the
  // open fail, and the unlink below then removes the link itself, not its target.
  const int fd = openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // Gone from the folder before anything is read: nobody else may take it, and a failed
  // check below leaves nothing behind.
  unlinkat(folder.fd(), name.c_str(), 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::u16string> text;
  struct stat st {};
  // The range of units is tested before the arithmetic, so a negative count never reaches the size
  // formula and the buffer stays within 8 + 2 * 32768 bytes. For 3 units the file must have
  // exactly 14 bytes.
  if (units >= 0 && static_cast<std::uint64_t>(units) <= kMaxHandOverUnits && fstat(fd, &st) == 0 &&
      S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) ==
          kHandOverHeaderSize + 2 * static_cast<std::uint64_t>(units)) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // The size test guarantees at least the 8 header bytes, even for 0 units, so both reads stay
    // inside the buffer.
    if (got == bytes.size() && GetLe32(bytes.data()) == kHandOverMark &&
        GetLe32(bytes.data() + 4) == static_cast<std::uint32_t>(units)) {
      text.emplace();
      for (std::size_t i = kHandOverHeaderSize; i + 1 < bytes.size(); i += 2)
        text->push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    }
  }
  close(fd);
  return text;
}

void RemoveHandOver(std::uint64_t id) {
  const Folder folder;
  if (folder.fd() >= 0) unlinkat(folder.fd(), HandOverFileName(id).c_str(), 0);
}

int SweepHandOvers(std::chrono::seconds age) {
  const Folder folder;
  if (folder.fd() < 0) return 0;
  // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate leaves
  // the folder's own descriptor usable for fstatat and unlinkat, and for its destructor to close.
  const int listed = dup(folder.fd());
  if (listed < 0) return 0;
  DIR* dir = fdopendir(listed);
  if (dir == nullptr) {
    close(listed);
    return 0;
  }
  const std::time_t limit = std::time(nullptr) - static_cast<std::time_t>(age.count());
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    // Compares the prefix without its null, so names ending in ".new" match too.
    if (std::strncmp(entry->d_name, kPrefix, sizeof kPrefix - 1) != 0) continue;
    struct stat st {};
    if (fstatat(folder.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_mtime >= limit) continue;  // perhaps still on its way
    if (unlinkat(folder.fd(), entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

}  // namespace qv::qvapp
