// Named mutexes shared by every process of the device: a program's guard against a second
// instance of itself.
//
// Rules kept on purpose (tests pin each one):
//  1. CreateMutex(name) gives a handle. The first handle of a name, in any process, holds
//     the name and sets ERROR_SUCCESS; while it is held, every other CreateMutex of that
//     name (from any process, this one included) gives a valid handle that does not hold
//     it, with ERROR_ALREADY_EXISTS. Names compare without regard to case.
//  2. The name is free again once its holder releases it (ReleaseMutex), closes its handle
//     or its process ends in any way, kill -9 included: the hold is a lock on a file that
//     the kernel drops with the process. A handle that found the name held does not take
//     it over later; it is a handle to ask with, as a second instance does before it ends.
//  3. Each name is a lock file "mutex-<encoded name>" in the device's run folder, opened
//     without following links; the encoding keeps a-z, 0-9, "_" and "-" of the case-folded
//     UTF-8 name and writes every other byte as "%XX". The files stay (removing a lock file
//     another process may be opening is a race); they are empty.
//  4. An empty name, one holding NUL, or one whose file name would pass
//     kMaxMutexFileName bytes is refused (invalid handle, ERROR_INVALID_NAME resp.
//     ERROR_FILENAME_EXCED_RANGE).
//
// Threading: any thread may call CreateMutex; a MutexHandle is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr std::size_t kMaxMutexFileName = 255;

// A handle to a named mutex (rule 1). Move-only; closing it releases a hold.
class MutexHandle {
 public:
  MutexHandle() = default;
  ~MutexHandle();
  MutexHandle(MutexHandle&& other) noexcept;
  MutexHandle& operator=(MutexHandle&& other) noexcept;
  MutexHandle(const MutexHandle&) = delete;
  MutexHandle& operator=(const MutexHandle&) = delete;

  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return Valid(); }
  // True while this handle holds the name.
  bool Holds() const { return holds_; }
  // Releases a hold (if any) and closes the handle; false when it was not open.
  bool Close();

 private:
  friend MutexHandle CreateMutex(std::u16string_view name);
  friend bool ReleaseMutex(MutexHandle& mutex);
  MutexHandle(int fd, bool holds) : fd_(fd), holds_(holds) {}
  int fd_ = -1;
  bool holds_ = false;
};

// Opens the mutex called `name` (rules 1 and 4).
MutexHandle CreateMutex(std::u16string_view name);
// Gives up the hold of `mutex`; the handle stays open. False with ERROR_NOT_OWNER when it
// does not hold the name, ERROR_INVALID_HANDLE when it is not open.
bool ReleaseMutex(MutexHandle& mutex);
inline bool CloseHandle(MutexHandle& mutex) {
  return mutex.Close();
}

// The lock file name of a mutex name (rule 3); empty, with the last error set, when the
// name is refused (rule 4).
std::string MutexFileName(std::u16string_view name);

}  // namespace qv::platform
