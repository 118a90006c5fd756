// Files of the device: device paths (UTF-16, "\" separators) and the file calls the
// suite's modules make on them. This is the only place where a device path becomes a
// host path.
//
// Rules kept on purpose (tests pin each one):
//  1. "\My Documents", "\Windows" and "\Program Files\Quorvane" are the folders of those
//     names under the device root; "\Storage Card" is a host folder of its own (the
//     registry value HKLM "Platform\Device" "StorageCard" when it holds an absolute host
//     path, else $HOME); any other "\X\Y" is <root>/X/Y. A path without a leading "\"
//     starts at the device root as well.
//  2. Names compare without regard to case, as on the handheld: an existing file or
//     folder is found whatever the case of the name given, a new one gets the case given.
//  3. A device path never leaves its place. Refused with ERROR_INVALID_NAME: an empty
//     path, a ".." name, "/" (not a separator here, and not allowed in a name), ":"
//     (drive and device syntax), < > " | ? * and control characters including NUL, and
//     ".system" as the first name (the registry and the store live there). "." names and
//     doubled "\" are dropped. FindFiles alone accepts * and ? in the last name.
//  4. A device path of kMaxPath (260) or more characters is refused with
//     ERROR_FILENAME_EXCED_RANGE, so a path that fits the suite's fixed buffers is one
//     that this layer accepts. Host paths mapped back obey the same rule.
//  5. CreateFile with CREATE_ALWAYS or OPEN_ALWAYS on an existing file succeeds and sets
//     the last error to ERROR_ALREADY_EXISTS; every other successful CreateFile sets
//     ERROR_SUCCESS. Other calls leave the last error alone when they succeed.
//  6. Sharing: a handle opened for writing (or one that truncates) holds the file, across
//     processes, until it is closed; another such open fails with ERROR_SHARING_VIOLATION
//     unless both sides passed FILE_SHARE_WRITE. A held file is never truncated by the
//     open that fails. Reading is never refused, and moving or deleting a file that is
//     open elsewhere works as the host allows it.
//  7. MoveFile fails with ERROR_ALREADY_EXISTS when the target exists (a change of case
//     only of the same file is a rename); CopyFile keeps the bytes and the last-write
//     time, and refuses to copy a file onto itself (ERROR_SHARING_VIOLATION).
//  8. The device root and the "\Storage Card" folder themselves cannot be moved, deleted
//     or removed (ERROR_ACCESS_DENIED).
//  9. FindFiles matches without regard to case, "*.*" matches every name, results come
//     sorted by name; the root lists "Storage Card" and never ".system". Host names that
//     no device path can carry (a "\", ":" and the like, or bytes that are not UTF-8)
//     are left out.
//
// Threading: every call may be made from any thread; a FileHandle is used by one thread
// at a time (its file position is shared by all its users).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/errors.h"

namespace qv::platform {

// The length of the suite's path buffers, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// Device paths of the special folders.
inline constexpr char16_t kPersonalFolder[] = u"\\My Documents";
inline constexpr char16_t kWindowsFolder[] = u"\\Windows";
inline constexpr char16_t kProgramFolder[] = u"\\Program Files\\Quorvane";
inline constexpr char16_t kStorageCardFolder[] = u"\\Storage Card";

// Where the host folder of "\Storage Card" may be set (REG_SZ, an absolute host path).
inline constexpr char16_t kPlatformDeviceKey[] = u"Platform\\Device";
inline constexpr char16_t kStorageCardValue[] = u"StorageCard";

// The host path of a device path (rules 1 to 4), or nothing with the last error set.
std::optional<std::filesystem::path> DeviceToHostPath(std::u16string_view devicePath);
// The device path of a host path inside the device root (outside ".system") or inside
// the storage card folder; nothing, with the last error set, for any other path.
std::optional<std::u16string> HostToDevicePath(const std::filesystem::path& hostPath);
// The host folder of "\Storage Card" (rule 1); nothing when there is no home folder.
std::optional<std::filesystem::path> StorageCardHostFolder();

// The running program's own device path: "\Program Files\Quorvane\" + the host
// executable's file name + ".exe".
std::u16string ModuleDevicePath();
// The host folder that holds the suite's programs: $QV_BIN_DIR when set (tests run from
// a folder of their own), else the folder of the running executable.
std::filesystem::path ProgramHostFolder();

// Access, share and creation values of CreateFile.
inline constexpr std::uint32_t GENERIC_READ = 0x80000000;
inline constexpr std::uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr std::uint32_t FILE_SHARE_READ = 0x1;
inline constexpr std::uint32_t FILE_SHARE_WRITE = 0x2;
inline constexpr std::uint32_t CREATE_NEW = 1;
inline constexpr std::uint32_t CREATE_ALWAYS = 2;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t OPEN_ALWAYS = 4;
inline constexpr std::uint32_t TRUNCATE_EXISTING = 5;
// Move methods of SetFilePointer.
inline constexpr std::uint32_t FILE_BEGIN = 0;
inline constexpr std::uint32_t FILE_CURRENT = 1;
inline constexpr std::uint32_t FILE_END = 2;

// An open file; closes it when destroyed. Move-only.
class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsValid() const { return fd_ >= 0; }
  explicit operator bool() const { return IsValid(); }
  // GENERIC_READ and GENERIC_WRITE as opened.
  std::uint32_t access() const { return access_; }
  // The host file descriptor, for host libraries that read the file themselves.
  int NativeFd() const { return fd_; }
  // Closes the file (releasing its hold, rule 6); false when it was not open.
  bool Close();

 private:
  friend FileHandle CreateFile(std::u16string_view, std::uint32_t, std::uint32_t, std::uint32_t);
  FileHandle(int fd, std::uint32_t access) : fd_(fd), access_(access) {}
  int fd_ = -1;
  std::uint32_t access_ = 0;
};

// Opens or creates a regular file. `access` is GENERIC_READ and/or GENERIC_WRITE, or 0
// to open the file only to query it (its size); `shareMode` FILE_SHARE_READ and/or
// FILE_SHARE_WRITE; `disposition` CREATE_NEW (ERROR_FILE_EXISTS when it exists),
// CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS or TRUNCATE_EXISTING (needs GENERIC_WRITE).
// A folder cannot be opened (ERROR_ACCESS_DENIED). Invalid handle on failure.
FileHandle CreateFile(std::u16string_view devicePath, std::uint32_t access, std::uint32_t shareMode,
                      std::uint32_t disposition);
inline bool CloseHandle(FileHandle& file) {
  return file.Close();
}

// Reads up to `count` bytes at the file position; *read (optional) tells how many. At the
// end of the file it succeeds with 0 bytes.
bool ReadFile(const FileHandle& file, void* buffer, std::uint32_t count, std::uint32_t* read);
// Writes all `count` bytes at the file position; *written (optional) tells how many were.
bool WriteFile(const FileHandle& file, const void* data, std::uint32_t count,
               std::uint32_t* written);
// Moves the file position; the new position, or nothing (ERROR_INVALID_PARAMETER for a
// position before the start, which leaves the position as it was). Past the end is fine:
// a write there fills the gap with zeros.
std::optional<std::uint64_t> SetFilePointer(const FileHandle& file, std::int64_t distance,
                                            std::uint32_t moveMethod);
std::optional<std::uint64_t> GetFileSize(const FileHandle& file);
// Cuts or extends the file to the file position (needs GENERIC_WRITE).
bool SetEndOfFile(const FileHandle& file);
bool FlushFileBuffers(const FileHandle& file);

// Renames a file or folder (rule 7); across host file systems a file is copied and the
// original deleted.
bool MoveFile(std::u16string_view from, std::u16string_view to);
// Copies a file (rule 7); with failIfExists an existing target gives ERROR_FILE_EXISTS.
bool CopyFile(std::u16string_view from, std::u16string_view to, bool failIfExists);
// Deletes a file; a folder gives ERROR_ACCESS_DENIED.
bool DeleteFile(std::u16string_view path);
// Creates one folder; ERROR_ALREADY_EXISTS when the name is taken, ERROR_PATH_NOT_FOUND
// when its parent is missing.
bool CreateDirectory(std::u16string_view path);
// Removes an empty folder; ERROR_DIR_NOT_EMPTY otherwise.
bool RemoveDirectory(std::u16string_view path);
// True for an existing file (not a folder), resp. an existing folder; false sets the
// last error.
bool FileExists(std::u16string_view path);
bool DirectoryExists(std::u16string_view path);

// One entry found by FindFiles.
struct FindData {
  std::u16string fileName;
  std::uint64_t size = 0;  // 0 for a folder
  bool isDirectory = false;
  std::uint64_t lastWriteTime = 0;  // FILETIME: 100-ns units since 1601-01-01 UTC
};

// The files and folders whose names match the last name of `pattern` (* any run, ? one
// character; rule 9). Empty, with the last error set, when nothing matches
// (ERROR_FILE_NOT_FOUND), the folder is missing (ERROR_PATH_NOT_FOUND) or the pattern is
// refused.
std::vector<FindData> FindFiles(std::u16string_view pattern);

}  // namespace qv::platform
