/*
 * Translates backslash-separated device paths to host paths and carries out file operations on
 * them with POSIX calls. ParseDevicePath splits and checks a path, then MapParsed picks the host
 * base folder and matches existing names without regard to case; the path operations reach both
 * through Map, except FindFiles, whose last name is a pattern and must not be mapped. An open file
 * lives in a FileHandle, whose access bits CheckHandle tests before the descriptor is used.
 * Failures are recorded as the thread's last error, and HostToDevicePath goes the opposite way,
 * refusing names that the forward mapping would lead elsewhere.
 */
#include "common/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/platform/device/device.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kSystemName[] = u".system";
// These names are compared without regard to case, but the host path is built with the spelling
// given here, so \windows and \WINDOWS both lead to the host folder Windows.
constexpr char16_t kPersonalName[] = u"My Documents";
constexpr char16_t kWindowsName[] = u"Windows";
constexpr char16_t kProgramFilesName[] = u"Program Files";
constexpr char16_t kQuorvaneName[] = u"Quorvane";
constexpr char16_t kStorageCardName[] = u"Storage Card";

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kFileTimeEpochSeconds = 11644473600;

// A device path taken apart: its names, with "." and empty names dropped.
struct ParsedPath {
  std::vector<std::u16string> names;
};

// A device path with its host path.
struct MappedPath {
  fs::path host;
  std::vector<std::u16string> names;
  // The device root or the storage card folder itself (rule 8).
  bool mountPoint = false;
};

// Returns false so that a caller can record the error and leave in one statement.
bool Fail(ErrorCode code) {
  SetLastError(code);
  return false;
}

bool Fail(ErrorCode code, std::string_view text) {
  SetLastError(code, text);
  return false;
}

bool IsWildcard(char16_t c) {
  return c == u'*' || c == u'?';
}

// Characters no device name may hold (besides the wildcards, handled by the caller).
bool IsInvalidNameChar(char16_t c) {
  // The backslash cannot come from ParseDevicePath, which splits on it, but a host file name read
  // back may contain one.
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'/' || c == u'|' ||
         c == u'\\';
}

// A name a device path can carry (a host name read back must pass it too).
bool IsValidName(std::u16string_view name, bool allowWildcards) {
  // Refusing ".." keeps a path from climbing out of its base folder. A "." needs no test here,
  // because ParseDevicePath drops it and FindFiles skips it.
  if (name.empty() || name == u"..") return false;
  for (char16_t c : name) {
    if (IsInvalidNameChar(c)) return false;
    if (IsWildcard(c) && !allowWildcards) return false;
  }
  return true;
}

// Splits at backslashes and checks every name; a leading backslash makes no difference. For
// example \a\\.\b gives the names a and b, and a lone backslash gives no names, which stands for
// the device root.
std::optional<ParsedPath> ParseDevicePath(std::u16string_view path, bool wildcardsInLast) {
  if (path.empty()) {
    SetLastError(ERROR_INVALID_NAME, "empty path");
    return std::nullopt;
  }
  if (path.size() >= kMaxPath) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::nullopt;
  }
  ParsedPath parsed;
  std::size_t start = 0;
  // The start may equal the size after a trailing backslash, which yields one more empty name that
  // is dropped. The loop ends because the last name has its end at the size, so the next start is
  // one past it.
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view name = path.substr(start, end - start);
    if (!name.empty() && name != u".") parsed.names.emplace_back(name);
    start = end + 1;
  }
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    // Wildcards can pass in the final name only, so a pattern such as \a*\b is refused even for a
    // search.
    const bool last = i + 1 == parsed.names.size();
    if (!IsValidName(parsed.names[i], wildcardsInLast && last)) {
      SetLastError(ERROR_INVALID_NAME, "invalid name in path: " + ToUtf8(path));
      return std::nullopt;
    }
  }
  // Looks at the first name only. MapParsed tests the finished host path too, since another route
  // can end in the same folder.
  if (!parsed.names.empty() && EqualsNoCase(parsed.names.front(), kSystemName)) {
    SetLastError(ERROR_INVALID_NAME, "the system folder is not reachable by path");
    return std::nullopt;
  }
  return parsed;
}

// Normalizing "/a/b/" leaves an empty last component, which would make the component comparison in
// IsAtOrBelow fail for paths below it; taking the parent gives "/a/b". The root "/" has no
// relative part and stays as it is.
fs::path WithoutTrailingSeparator(fs::path path) {
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// Uses lstat, so a symbolic link counts as an entry even when its target is missing.
bool HostEntryExists(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The name in `folder` that equals `name` without regard to case; the smallest such
// name when there are several, so the choice does not depend on the directory order.
std::optional<std::string> FindNameNoCase(const fs::path& folder, std::u16string_view name) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    // Names are compared by bytes for the tie: with FILE.txt and File.txt both present, a search
    // for file.txt gives FILE.txt, because 'I' sorts before 'i'. The name is copied, since the
    // next readdir may overwrite the entry.
    if (EqualsNoCase(ToUtf16(entryName), name) && (!best || entryName < *best)) {
      best = std::string(entryName);
    }
  }
  ::closedir(dir);
  return best;
}

// Appends `names` to `base`, taking for each the existing entry of any case (rule 2).
fs::path ResolveBelow(const fs::path& base, const std::vector<std::u16string>& names,
                      std::size_t first) {
  fs::path exact = base;
  for (std::size_t i = first; i < names.size(); ++i)
    exact /= ToUtf8(names[i]);
  // An entry with the exact spelling wins over one that differs in case, and finding it this way
  // avoids reading directories. With no names left the base itself is the answer, whether it
  // exists or not.
  if (first == names.size() || HostEntryExists(exact)) return exact;

  fs::path current = base;
  bool lookUp = true;
  for (std::size_t i = first; i < names.size(); ++i) {
    std::string name = ToUtf8(names[i]);
    // Names that are not found keep the caller's spelling, which is how a new file gets its name:
    // with a host folder Docs, docs\New.txt becomes Docs/New.txt if nothing there matches New.txt.
    if (lookUp && !HostEntryExists(current / name)) {
      if (auto found = FindNameNoCase(current, names[i])) {
        name = *found;
      } else {
        lookUp = false;  // nothing below a missing entry exists either
      }
    }
    current /= name;
  }
  return current;
}

// Compares whole components, so /a/bc is not below /a/b, while a path equal to the base counts as
// inside. The test is lexical and case-sensitive: links are not followed, and both paths should be
// normalized first.
bool IsAtOrBelow(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

std::optional<fs::path> HomeFolder() {
  // A relative or empty HOME is ignored and the user's password entry is asked instead.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return WithoutTrailingSeparator(home);
  }
  passwd entry;
  passwd* pw = nullptr;
  // The buffer holds the strings that the entry points to, so the folder must be copied into a
  // path before this function returns.
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &pw) == 0 && pw != nullptr &&
      pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
    return WithoutTrailingSeparator(pw->pw_dir);
  }
  return std::nullopt;
}

// Chooses the base folder from the first one or two names and resolves the rest below it. The
// names are kept in the caller's spelling, because MoveFile needs them for a rename that changes
// only the case.
std::optional<MappedPath> MapParsed(ParsedPath parsed) {
  const fs::path root = WithoutTrailingSeparator(DeviceRoot());
  MappedPath mapped;
  mapped.names = std::move(parsed.names);
  const auto& names = mapped.names;
  if (names.empty()) {
    mapped.host = root;
    // MoveFile, DeleteFile and RemoveDirectory refuse a mount point, so the device root and the
    // card folder cannot be moved or removed by path.
    mapped.mountPoint = true;
    return mapped;
  }
  fs::path base = root;
  std::size_t first = 0;
  if (EqualsNoCase(names[0], kPersonalName)) {
    base /= ToUtf8(kPersonalName);
    first = 1;
  } else if (EqualsNoCase(names[0], kWindowsName)) {
    base /= ToUtf8(kWindowsName);
    first = 1;
  } else if (EqualsNoCase(names[0], kProgramFilesName)) {
    base /= ToUtf8(kProgramFilesName);
    first = 1;
    // This name has a fixed spelling only directly below Program Files; anywhere else it is
    // resolved like an ordinary name.
    if (names.size() > 1 && EqualsNoCase(names[1], kQuorvaneName)) {
      base /= ToUtf8(kQuorvaneName);
      first = 2;
    }
  } else if (EqualsNoCase(names[0], kStorageCardName)) {
    // The card folder is looked up again for each path that starts with its name, so a changed
    // setting takes effect with the next call.
    auto card = StorageCardHostFolder();
    if (!card) {
      SetLastError(ERROR_PATH_NOT_FOUND, "the storage card has no host folder");
      return std::nullopt;
    }
    base = *card;
    first = 1;
    mapped.mountPoint = names.size() == 1;
  }
  mapped.host = ResolveBelow(base, names, first);
  // A storage card set to a folder of the device must not open the way to its registry.
  if (IsAtOrBelow(mapped.host, SystemFolder(root))) {
    SetLastError(ERROR_INVALID_NAME, "the system folder is not reachable by path");
    return std::nullopt;
  }
  return mapped;
}

std::optional<MappedPath> Map(std::u16string_view devicePath, bool wildcardsInLast = false) {
  auto parsed = ParseDevicePath(devicePath, wildcardsInLast);
  if (!parsed) return std::nullopt;
  return MapParsed(std::move(*parsed));
}

// The platform error of a failed host call on `host`.
ErrorCode ErrorFromErrno(int err, const fs::path& host) {
  switch (err) {
    // The parent decides between the two errors: for a missing \a\b.txt the result is "file not
    // found" when the folder a exists and "path not found" when it does not.
    case ENOENT: {
      struct stat st;
      const bool parentIsFolder =
          ::stat(host.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      return parentIsFolder ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case ELOOP:
      return ERROR_ACCESS_DENIED;
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
      return ERROR_BUSY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
    case EOVERFLOW:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// The error number comes in by value because ErrorFromErrno may call stat, which can change errno
// before the message is built.
bool FailErrno(int err, const fs::path& host) {
  return Fail(ErrorFromErrno(err, host), host.string() + ": " + std::strerror(err));
}

// Counts 100-nanosecond steps from 1601. For 1.5 seconds after the start of 1970 this is
// 11644473601 * 10,000,000 + 5,000,000 = 116444736015000000. Times before 1601 become 0, since the
// result is unsigned.
std::uint64_t ToFileTime(const timespec& ts) {
  const std::int64_t seconds = ts.tv_sec + kFileTimeEpochSeconds;
  if (seconds < 0) return 0;
  return static_cast<std::uint64_t>(seconds) * 10'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec / 100);
}

// All bits of `needed` must have been asked for when the file was opened; 0 asks only for a valid
// handle.
bool CheckHandle(const FileHandle& file, std::uint32_t needed) {
  if (!file.IsValid()) return Fail(ERROR_INVALID_HANDLE);
  if ((file.access() & needed) != needed) return Fail(ERROR_ACCESS_DENIED);
  return true;
}

// Opens a regular file as CreateFile does; -1 with the last error set on failure. The
// last error is not touched on success; *existed tells whether the file was there.
int OpenHost(const fs::path& host, std::uint32_t access, std::uint32_t shareMode,
             std::uint32_t disposition, bool* existed) {
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // Truncating needs a writable descriptor even if the caller did not ask for write access. An
  // access of 0 without truncation opens for reading, because open needs some mode; the FileHandle
  // keeps the caller's bits, so ReadFile still refuses such a handle.
  const bool writes = (access & GENERIC_WRITE) != 0 || truncates;
  const bool reads = (access & GENERIC_READ) != 0 || !writes;
  // O_NONBLOCK keeps the open from waiting on a pipe that has no partner, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. Such objects are turned away further down, once
  // their type is known.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;

  int fd = -1;
  *existed = false;
  switch (disposition) {
    case CREATE_NEW:
      // With O_EXCL the check and the creation are one step, so of two callers racing for the same
      // name only one succeeds.
      fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Open first, create only when missing: the result must tell which happened.
      for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        // The file may appear or vanish between the two opens. If the exclusive create fails with
        // EEXIST, another process made the file first and the next round opens it; the limit of
        // eight rounds keeps the loop finite when the file keeps coming and going.
        fd = ::open(host.c_str(), flags);
        if (fd >= 0) {
          *existed = true;
        } else if (errno == ENOENT) {
          fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
          if (fd < 0 && errno != EEXIST) break;
        } else {
          break;
        }
      }
      break;
    default:  // OPEN_EXISTING, TRUNCATE_EXISTING
      fd = ::open(host.c_str(), flags);
      *existed = fd >= 0;
      break;
  }
  if (fd < 0) {
    FailErrno(errno, host);
    return -1;
  }
  // The arguments are worked out before the close, so an errno passed through them is not
  // disturbed by it.
  auto fail = [&](ErrorCode code, const char* what) {
    ::close(fd);
    SetLastError(code, host.string() + ": " + what);
    return -1;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(ERROR_ACCESS_DENIED, std::strerror(errno));
  // A folder can be opened for reading without an error, so the type has to be checked on the
  // descriptor.
  if (!S_ISREG(st.st_mode)) return fail(ERROR_ACCESS_DENIED, "not a file");
  // The hold of rule 6: exclusive, or shared among writers that all allow other writers.
  // Taken before truncating so a failed open never changes a held file.
  if (writes) {
    // The lock belongs to the open file and lasts until it is closed; LOCK_NB makes a conflict
    // fail at once instead of waiting. For example, after a writer that shares writing, a second
    // one without FILE_SHARE_WRITE asks for the exclusive lock and gets a sharing violation. Opens
    // for reading take no lock and so are not held up by writers.
    const int op = (shareMode & FILE_SHARE_WRITE) != 0 ? LOCK_SH : LOCK_EX;
    int rc;
    do {
      rc = ::flock(fd, op | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      return errno == EWOULDBLOCK ? fail(ERROR_SHARING_VIOLATION, "the file is open for writing")
                                  : fail(ERROR_ACCESS_DENIED, std::strerror(errno));
    }
  }
  if (truncates && *existed && ::ftruncate(fd, 0) != 0) {
    return fail(ErrorFromErrno(errno, host), std::strerror(errno));
  }
  const int flagsNow = ::fcntl(fd, F_GETFL);
  // Non-blocking mode was wanted for the open alone, so the descriptor goes back to blocking.
  if (flagsNow >= 0) ::fcntl(fd, F_SETFL, flagsNow & ~O_NONBLOCK);
  return fd;
}

// Copies the bytes and the last-write time of `from` to `to`; on failure no partial
// target is left behind.
bool CopyHost(const fs::path& from, const fs::path& to, bool failIfExists) {
  const int src = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (src < 0) return FailErrno(errno, from);
  struct stat srcStat;
  if (::fstat(src, &srcStat) != 0 || !S_ISREG(srcStat.st_mode)) {
    ::close(src);
    return Fail(ERROR_ACCESS_DENIED, from.string() + ": not a file");
  }
  struct stat dstStat;
  // Device and inode are compared because links and different spellings can name one file. Opening
  // the target would otherwise truncate the source before a byte of it was read.
  if (::stat(to.c_str(), &dstStat) == 0 && dstStat.st_dev == srcStat.st_dev &&
      dstStat.st_ino == srcStat.st_ino) {
    ::close(src);
    return Fail(ERROR_SHARING_VIOLATION, "cannot copy a file onto itself");
  }
  bool existed = false;
  // A share mode of 0 takes the exclusive lock, so the copy fails if another writer holds the
  // target and keeps other writers out until it is done.
  const int dst =
      OpenHost(to, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, &existed);
  if (dst < 0) {
    ::close(src);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  while (ok) {
    const ssize_t got = ::read(src, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = Fail(ERROR_READ_FAULT, from.string() + ": " + std::strerror(errno));
      break;
    }
    if (got == 0) break;
    ssize_t done = 0;
    // A write may take fewer bytes than it was given: if 40000 of 65536 are written, the next
    // round sends the remaining 25536 from where it stopped.
    while (done < got) {
      const ssize_t put = ::write(dst, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        // Saved first, because building the message may change errno.
        const int err = errno;
        ok = Fail(err == ENOSPC || err == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT,
                  to.string() + ": " + std::strerror(err));
        break;
      }
      done += put;
    }
  }
  if (ok) {
    // Set after the last write, which would itself move the time. UTIME_OMIT leaves the access
    // time alone, and a failure here does not fail the copy, since the bytes are complete.
    const timespec times[2] = {{0, UTIME_OMIT}, srcStat.st_mtim};
    ::futimens(dst, times);
  }
  ::close(src);
  ::close(dst);
  // This also removes a target that existed before the copy; its old content was already gone when
  // it was opened.
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// Matches without regard to case, one UTF-16 unit at a time, and goes back only to the latest
// star. For a*b and axbyb, the star first takes "x" and b matches, but "yb" is left over; the star
// then grows to "xby" and the final b matches.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  // Taken literally the pattern would demand a dot and miss a name such as README.
  if (pattern == u"*.*") return true;  // the classic "all files" pattern
  std::size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || FoldUnit(pattern[p]) == FoldUnit(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      // The star takes one more unit of the name and the pattern resumes right after it. Earlier
      // stars need no retry, because the latest one can take up whatever they could have.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Stars left at the end match nothing at all, so "abc*" also matches "abc".
  while (p < pattern.size() && pattern[p] == u'*')
    ++p;
  return p == pattern.size();
}

// Follows symbolic links, so a link is described by its target under its own name. Broken links,
// devices and pipes give nothing and leave the last error alone, so that FindFiles can just pass
// over them.
std::optional<FindData> DescribeEntry(const fs::path& host, std::u16string name) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
  FindData data;
  data.fileName = std::move(name);
  data.isDirectory = S_ISDIR(st.st_mode);
  data.size = data.isDirectory ? 0 : static_cast<std::uint64_t>(st.st_size);
  data.lastWriteTime = ToFileTime(st.st_mtim);
  return data;
}

// The names of `path` below `base`, or nothing when it is not inside it.
std::optional<std::vector<std::string>> NamesBelow(const fs::path& path, const fs::path& base) {
  // A path equal to the base gives an empty list, which differs from no result: /r/a/b below /r
  // gives a and b, and /r below /r gives no names.
  if (!IsAtOrBelow(path, base)) return std::nullopt;
  std::vector<std::string> names;
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b)
    ++p;
  for (; p != path.end(); ++p) {
    if (!p->empty()) names.push_back(p->string());
  }
  return names;
}

// The host path of the running executable; the kernel marks one that was replaced on
// disk while running (a rebuild) with " (deleted)", which is not part of its name.
fs::path RunningExecutable() {
  // If the link cannot be read the result is an empty path; ModuleDevicePath has a fallback for
  // that.
  std::error_code ec;
  std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted)) {
    exe.resize(exe.size() - kDeleted.size());
  }
  return exe;
}

}  // namespace

// Uses the folder set in the registry if it is an absolute path, and the user's home folder
// otherwise. An empty or relative value counts as not set.
std::optional<fs::path> StorageCardHostFolder() {
  // Reading the registry must not disturb the caller's last error.
  const ErrorCode savedCode = GetLastError();
  // Gives the standard wording when no detail was stored, so restoring it keeps the message the
  // same.
  const std::string savedText = LastErrorText();
  std::optional<fs::path> folder;
  HKey key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key) == ERROR_SUCCESS) {
    if (auto value = RegReadString(key, kStorageCardValue); value && !value->empty()) {
      fs::path configured(ToUtf8(*value));
      if (configured.is_absolute()) folder = WithoutTrailingSeparator(configured);
    }
    RegCloseKey(key);
  }
  SetLastError(savedCode, savedText);
  if (!folder) folder = HomeFolder();
  return folder;
}

// The result need not exist: missing names are appended as the caller spelled them.
std::optional<fs::path> DeviceToHostPath(std::u16string_view devicePath) {
  auto mapped = Map(devicePath);
  if (!mapped) return std::nullopt;
  return std::move(mapped->host);
}

std::optional<std::u16string> HostToDevicePath(const fs::path& hostPath) {
  if (hostPath.empty()) {
    SetLastError(ERROR_INVALID_NAME, "empty path");
    return std::nullopt;
  }
  std::error_code ec;
  // A relative host path is taken from the process's current folder.
  fs::path path = hostPath.is_absolute() ? hostPath : fs::absolute(hostPath, ec);
  if (ec) {
    SetLastError(ERROR_INVALID_NAME, ec.message());
    return std::nullopt;
  }
  path = WithoutTrailingSeparator(path);
  const fs::path root = WithoutTrailingSeparator(DeviceRoot());
  const std::optional<fs::path> card = StorageCardHostFolder();

  // The innermost of the two places holds the path; symlinked spellings of the same
  // folders are tried second.
  auto place = [&](const fs::path& p, const fs::path& r, const std::optional<fs::path>& c)
      -> std::optional<std::pair<bool, std::vector<std::string>>> {
    auto inRoot = NamesBelow(p, r);
    auto inCard = c ? NamesBelow(p, *c) : std::nullopt;
    // Fewer remaining names mean a deeper base. With the root at /home/u/dev and the card at
    // /home/u, the path /home/u/dev/Windows/x leaves two names below the root and three below the
    // card, so the root wins. If both leave the same number, the root is taken.
    if (inCard && (!inRoot || inCard->size() < inRoot->size())) {
      return std::make_pair(true, std::move(*inCard));
    }
    if (inRoot) return std::make_pair(false, std::move(*inRoot));
    return std::nullopt;
  };
  auto found = place(path, root, card);
  if (!found) {
    // weakly_canonical resolves links in the part of the path that exists and keeps the rest, so a
    // file that has not been created yet can be placed too.
    fs::path canonicalPath = fs::weakly_canonical(path, ec);
    fs::path canonicalRoot = fs::weakly_canonical(root, ec);
    std::optional<fs::path> canonicalCard;
    if (card) canonicalCard = fs::weakly_canonical(*card, ec);
    found = place(
        WithoutTrailingSeparator(canonicalPath), WithoutTrailingSeparator(canonicalRoot),
        canonicalCard ? std::optional(WithoutTrailingSeparator(*canonicalCard)) : std::nullopt);
  }
  if (!found) {
    SetLastError(ERROR_PATH_NOT_FOUND, path.string() + " is not on the device");
    return std::nullopt;
  }
  const auto& [onCard, names8] = *found;
  std::vector<std::u16string> names;
  for (const auto& name8 : names8) {
    std::u16string name = ToUtf16(name8);
    // Bytes that do not survive the trip to UTF-16 and back would make the device path name a
    // different file, so such a name is refused.
    if (ToUtf8(name) != name8 || !IsValidName(name, false)) {
      SetLastError(ERROR_INVALID_NAME, "no device path can name " + path.string());
      return std::nullopt;
    }
    names.push_back(std::move(name));
  }
  // Names of the root that a device path would send elsewhere are not reachable.
  if (!onCard && !names.empty()) {
    // MapParsed sends every spelling of these names to one fixed folder. A host folder "windows"
    // next to "Windows" therefore has no device path of its own, while the fixed spelling itself
    // is fine.
    auto shadowed = [](const std::u16string& name, const char16_t* canonical) {
      return EqualsNoCase(name, canonical) && name != canonical;
    };
    const bool unreachable =
        EqualsNoCase(names[0], kSystemName) || EqualsNoCase(names[0], kStorageCardName) ||
        shadowed(names[0], kPersonalName) || shadowed(names[0], kWindowsName) ||
        shadowed(names[0], kProgramFilesName) ||
        (names.size() > 1 && names[0] == kProgramFilesName && shadowed(names[1], kQuorvaneName));
    if (unreachable) {
      SetLastError(ERROR_INVALID_NAME, "no device path can name " + path.string());
      return std::nullopt;
    }
  }
  std::u16string device = onCard ? std::u16string(kStorageCardFolder) : std::u16string();
  for (const auto& name : names)
    device += u'\\' + name;
  // The list is empty for the root itself, which is written as a single backslash.
  if (device.empty()) device = u"\\";
  // The same limit as in ParseDevicePath, so a path returned from here is not too long to be
  // passed back in.
  if (device.size() >= kMaxPath) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::nullopt;
  }
  return device;
}

std::u16string ModuleDevicePath() {
  std::string name = RunningExecutable().filename().string();
  // Falls back to the name the program was started with when the link to the executable could not
  // be read.
  if (name.empty()) name = program_invocation_short_name;
  // The ending is added to the host name, so a host program named tool is reported as tool.exe in
  // the program folder.
  return std::u16string(kProgramFolder) + u'\\' + ToUtf16(name) + u".exe";
}

fs::path ProgramHostFolder() {
  // A non-empty QV_BIN_DIR wins and is used as it stands, without a check that the folder exists.
  if (const char* bin = std::getenv("QV_BIN_DIR"); bin != nullptr && bin[0] != '\0') {
    return fs::path(bin);
  }
  return RunningExecutable().parent_path();
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), access_(other.access_) {
  // The source must give up the descriptor; otherwise its destructor would close it a second time,
  // and by then the number might belong to another file.
  other.fd_ = -1;
  other.access_ = 0;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test, moving a handle onto itself would close its file.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    access_ = other.access_;
    other.fd_ = -1;
    other.access_ = 0;
  }
  return *this;
}

bool FileHandle::Close() {
  // A second Close, or one on a moved-from handle, fails instead of closing an unrelated
  // descriptor.
  if (fd_ < 0) return Fail(ERROR_INVALID_HANDLE);
  ::close(fd_);  // closing releases the hold of rule 6
  fd_ = -1;
  access_ = 0;
  return true;
}

// Checks the flags before mapping the path, so bad arguments have no effect on the host.
// Truncating an existing file requires write access from the caller, while CREATE_ALWAYS does not.
FileHandle CreateFile(std::u16string_view devicePath, std::uint32_t access, std::uint32_t shareMode,
                      std::uint32_t disposition) {
  if ((access & ~(GENERIC_READ | GENERIC_WRITE)) != 0 ||
      (shareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE)) != 0 || disposition < CREATE_NEW ||
      disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && (access & GENERIC_WRITE) == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  auto mapped = Map(devicePath);
  if (!mapped) return {};
  bool existed = false;
  const int fd = OpenHost(mapped->host, access, shareMode, disposition, &existed);
  if (fd < 0) return {};
  const bool reportExisting =
      existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // The last error is set on success too: a valid handle together with ERROR_ALREADY_EXISTS tells
  // the caller that the file was there before. Callers must therefore judge success by the handle,
  // not by this number.
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return FileHandle(fd, access);
}

// Reads on until the count is met or the file ends, so a short count with a true result means the
// end was reached. With 30 bytes left and 100 asked for, it returns true and stores 30; at the end
// of the file it returns true and stores 0.
bool ReadFile(const FileHandle& file, void* buffer, std::uint32_t count, std::uint32_t* read) {
  if (read != nullptr) *read = 0;
  if (!CheckHandle(file, GENERIC_READ)) return false;
  if (buffer == nullptr && count > 0) return Fail(ERROR_INVALID_PARAMETER);
  auto* out = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(file.NativeFd(), out + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Bytes read before the failure are already in the buffer and are counted for the caller.
      if (read != nullptr) *read = done;
      return Fail(ERROR_READ_FAULT, std::strerror(errno));
    }
    if (got == 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  if (read != nullptr) *read = done;
  return true;
}

// Continues after partial writes, so true means that every byte was accepted. On failure the count
// tells how much had been written before the error; those bytes stay in the file.
bool WriteFile(const FileHandle& file, const void* data, std::uint32_t count,
               std::uint32_t* written) {
  if (written != nullptr) *written = 0;
  if (!CheckHandle(file, GENERIC_WRITE)) return false;
  if (data == nullptr && count > 0) return Fail(ERROR_INVALID_PARAMETER);
  const auto* in = static_cast<const char*>(data);
  std::uint32_t done = 0;
  while (done < count) {
    const ssize_t put = ::write(file.NativeFd(), in + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      if (written != nullptr) *written = done;
      const bool full = errno == ENOSPC || errno == EDQUOT;
      return Fail(full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT, std::strerror(errno));
    }
    done += static_cast<std::uint32_t>(put);
  }
  if (written != nullptr) *written = done;
  return true;
}

std::optional<std::uint64_t> SetFilePointer(const FileHandle& file, std::int64_t distance,
                                            std::uint32_t moveMethod) {
  if (!CheckHandle(file, 0)) return std::nullopt;
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return std::nullopt;
  }
  // Moving past the end is allowed and does not change the size, while a position before the start
  // fails. For example, FILE_END with a distance of -10 in a file of 100 bytes gives 90.
  const off_t position = ::lseek(file.NativeFd(), static_cast<off_t>(distance), whence);
  if (position < 0) {
    SetLastError(ERROR_INVALID_PARAMETER, std::strerror(errno));
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(position);
}

std::optional<std::uint64_t> GetFileSize(const FileHandle& file) {
  if (!CheckHandle(file, 0)) return std::nullopt;
  struct stat st;
  if (::fstat(file.NativeFd(), &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE, std::strerror(errno));
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

// Makes the current position the new size. In a file of 100 bytes, position 40 cuts it to 40, and
// position 150 extends it to 150 with zero bytes.
bool SetEndOfFile(const FileHandle& file) {
  if (!CheckHandle(file, GENERIC_WRITE)) return false;
  const off_t position = ::lseek(file.NativeFd(), 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(file.NativeFd(), position) != 0) {
    const bool full = errno == ENOSPC || errno == EDQUOT;
    return Fail(full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT, std::strerror(errno));
  }
  return true;
}

bool FlushFileBuffers(const FileHandle& file) {
  // No access bit is asked for, so a handle opened for reading can be flushed as well.
  if (!CheckHandle(file, 0)) return false;
  if (::fsync(file.NativeFd()) != 0) return Fail(ERROR_WRITE_FAULT, std::strerror(errno));
  return true;
}

// Never replaces another entry: it tries a rename that refuses an existing target, and falls back
// to copying and deleting when the two places are on different host file systems.
bool MoveFile(std::u16string_view from, std::u16string_view to) {
  auto source = Map(from);
  if (!source) return false;
  auto target = Map(to);
  if (!target) return false;
  if (source->mountPoint || target->mountPoint) return Fail(ERROR_ACCESS_DENIED);
  struct stat srcStat;
  // Looks at the entry itself, so a symbolic link is moved as a link.
  if (::lstat(source->host.c_str(), &srcStat) != 0) return FailErrno(errno, source->host);

  fs::path destination = target->host;
  struct stat dstStat;
  // Mapping ignores case, so for a move from \a.txt to \A.txt the target resolves to the existing
  // a.txt, the source. The wanted spelling is then taken from the caller's last name; if that is
  // the same too, there is nothing to rename.
  if (::lstat(destination.c_str(), &dstStat) == 0 && dstStat.st_dev == srcStat.st_dev &&
      dstStat.st_ino == srcStat.st_ino) {
    // The target names the source itself; only a change of case is a rename.
    destination = destination.parent_path() / ToUtf8(target->names.back());
    if (destination == source->host) return Fail(ERROR_ALREADY_EXISTS);
    if (::rename(source->host.c_str(), destination.c_str()) != 0) {
      return FailErrno(errno, destination);
    }
    return true;
  }
  if (::renameat2(AT_FDCWD, source->host.c_str(), AT_FDCWD, destination.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return true;
  }
  // Saved because the checks below make further host calls.
  int err = errno;
  if (err == EINVAL && !HostEntryExists(destination)) {
    // A host file system without no-replace renames.
    if (::rename(source->host.c_str(), destination.c_str()) == 0) return true;
    err = errno;
  }
  // EINVAL is also what a rename without no-replace support reports, so an existing target has to
  // be recognized by looking for it.
  if (err == EEXIST || (err == EINVAL && HostEntryExists(destination))) {
    return Fail(ERROR_ALREADY_EXISTS, destination.string() + " exists");
  }
  if (err == EXDEV) {
    // Only a single file is carried across by copying; a folder would need its whole tree copied.
    if (!S_ISREG(srcStat.st_mode)) {
      return Fail(ERROR_ACCESS_DENIED, "a folder cannot move to another host file system");
    }
    if (!CopyHost(source->host, destination, true)) {
      // CopyHost reports an existing target with another number than the rename above; this gives
      // MoveFile's callers the same one in both cases.
      if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    // If the source cannot be removed, the copy is taken away again, so a failed move does not
    // leave the file in two places.
    if (::unlink(source->host.c_str()) != 0) {
      const int unlinkErr = errno;
      ::unlink(destination.c_str());
      return FailErrno(unlinkErr, source->host);
    }
    return true;
  }
  return FailErrno(err, destination);
}

bool CopyFile(std::u16string_view from, std::u16string_view to, bool failIfExists) {
  auto source = Map(from);
  if (!source) return false;
  auto target = Map(to);
  if (!target) return false;
  // Mount points need no test here: CopyHost refuses a folder as the source, and opening one for
  // writing fails.
  return CopyHost(source->host, target->host, failIfExists);
}

bool DeleteFile(std::u16string_view path) {
  auto mapped = Map(path);
  if (!mapped) return false;
  if (mapped->mountPoint) return Fail(ERROR_ACCESS_DENIED);
  if (::unlink(mapped->host.c_str()) != 0) return FailErrno(errno, mapped->host);
  return true;
}

bool CreateDirectory(std::u16string_view path) {
  auto mapped = Map(path);
  if (!mapped) return false;
  // Makes one level only. A missing parent is reported as "path not found", and an existing entry
  // of either kind as "already exists".
  if (::mkdir(mapped->host.c_str(), 0777) != 0) {
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS, mapped->host.string() + " exists");
    if (errno == ENOENT) return Fail(ERROR_PATH_NOT_FOUND, mapped->host.string());
    return FailErrno(errno, mapped->host);
  }
  return true;
}

bool RemoveDirectory(std::u16string_view path) {
  auto mapped = Map(path);
  if (!mapped) return false;
  if (mapped->mountPoint) return Fail(ERROR_ACCESS_DENIED);
  if (::rmdir(mapped->host.c_str()) != 0) {
    // POSIX lets rmdir report a folder that is not empty as EEXIST as well as ENOTEMPTY; without
    // this line the first would come out as "the file exists".
    if (errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return FailErrno(errno, mapped->host);
  }
  return true;
}

namespace {

// Follows links and sets the last error whenever it returns false, also when the entry exists but
// is of the other kind.
bool EntryIs(std::u16string_view path, bool folder) {
  auto mapped = Map(path);
  if (!mapped) return false;
  struct stat st;
  if (::stat(mapped->host.c_str(), &st) != 0) return FailErrno(errno, mapped->host);
  if ((folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) return true;
  return Fail(folder ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
}

}  // namespace

bool FileExists(std::u16string_view path) {
  return EntryIs(path, false);
}
bool DirectoryExists(std::u16string_view path) {
  return EntryIs(path, true);
}

std::vector<FindData> FindFiles(std::u16string_view pattern) {
  std::vector<FindData> found;
  auto parsed = ParseDevicePath(pattern, true);
  if (!parsed) return found;
  if (parsed->names.empty()) {
    SetLastError(ERROR_INVALID_NAME, "no name to look for");
    return found;
  }
  // The pattern is taken off before mapping, so that only its folder is resolved on the host. The
  // root test must also come before the names are moved into MapParsed.
  const std::u16string namePattern = std::move(parsed->names.back());
  parsed->names.pop_back();
  const bool inRoot = parsed->names.empty();
  auto folder = MapParsed(std::move(*parsed));
  if (!folder) return found;

  DIR* dir = ::opendir(folder->host.c_str());
  if (dir == nullptr) {
    const int err = errno;
    // The folder itself is what is missing here, so this is "path not found" even if its parent
    // exists, where ErrorFromErrno would say "file not found".
    SetLastError(
        err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(err, folder->host),
        folder->host.string() + ": " + std::strerror(err));
    return found;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name8 = entry->d_name;
    if (name8 == "." || name8 == "..") continue;
    std::u16string name = ToUtf16(name8);
    // Leaves out host names that no device path could carry, so a listed name can be used in a
    // path.
    if (ToUtf8(name) != name8 || !IsValidName(name, false)) continue;
    // In the root these two names do not lead to the host entries of that name. The card is added
    // after the loop from its real folder.
    if (inRoot && (EqualsNoCase(name, kSystemName) || EqualsNoCase(name, kStorageCardName))) {
      continue;
    }
    if (!WildcardMatch(namePattern, name)) continue;
    if (auto data = DescribeEntry(folder->host / name8, std::move(name))) {
      found.push_back(std::move(*data));
    }
  }
  ::closedir(dir);
  if (inRoot && WildcardMatch(namePattern, kStorageCardName)) {
    if (auto card = StorageCardHostFolder()) {
      if (auto data = DescribeEntry(*card, kStorageCardName); data && data->isDirectory) {
        found.push_back(std::move(*data));
      }
    }
  }
  // Directory order varies between hosts, so the result is sorted without regard to case; names
  // that differ only in case are ordered by their exact spelling, which keeps the order fixed.
  std::sort(found.begin(), found.end(), [](const FindData& a, const FindData& b) {
    const std::u16string foldedA = FoldCase(a.fileName);
    const std::u16string foldedB = FoldCase(b.fileName);
    return foldedA != foldedB ? foldedA < foldedB : a.fileName < b.fileName;
  });
  // An empty result always comes with an error, which tells "nothing matched" from a folder that
  // could not be read. When something was found, the last error is not reset.
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND, "no file matches " + ToUtf8(pattern));
  }
  return found;
}

}  // namespace qv::platform
