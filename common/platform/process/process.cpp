/*
 * Turns a program name and command line into a running child and follows it until its exit status
 * is collected. CreateProcess checks the name, finds the host file, spawns it and gives the pid to
 * a ProcessHandle. From then on either Wait collects the status and keeps it, or Close passes the
 * pid to a detached waiter. In the started program, SetCommandLineFromArgs must run before
 * GetCommandLine, because the text they share starts out empty.
 */
#include "common/platform/process/process.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "common/platform/files.h"
#include "common/platform/text.h"

extern char** environ;

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

std::mutex gCommandLineMutex;
std::u16string gCommandLine;

bool Fail(ErrorCode code, std::string_view text) {
  SetLastError(code, text);
  return false;
}

// A death by signal maps above 128: SIGKILL (9) gives 137, the same number as a program that
// itself exits with 137.
std::uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 255;
}

// Reaps a child whose handle was let go, so that it does not stay a zombie.
void ReapInBackground(pid_t pid) {
  // std::thread throws when no thread can be created, and ProcessHandle's destructor comes through
  // here, where an escaping exception would terminate the process.
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the child stays a zombie until this process ends. Harmless.
  }
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// The program part of an application name: "NAME" of "...\NAME.exe" (rule 1).
bool ProgramName(std::u16string_view application, std::u16string* name) {
  std::u16string_view last = application;
  // The last backslash splits, so "\Windows\Sub\x.exe" yields the folder "\Windows\Sub", which
  // matches neither accepted folder. A bare name skips this check.
  if (const auto cut = application.rfind(u'\\'); cut != std::u16string_view::npos) {
    const std::u16string_view folder = application.substr(0, cut);
    if (!EqualsNoCase(folder, kProgramFolder) && !EqualsNoCase(folder, kWindowsFolder)) {
      return Fail(ERROR_FILE_NOT_FOUND,
                  ToUtf8(application) + ": programs run only from the programs' folder");
    }
    last = application.substr(cut + 1);
  }
  if (last.size() >= 4 && EqualsNoCase(last.substr(last.size() - 4), u".exe")) {
    last.remove_suffix(4);
  }
  // Runs after the suffix is cut, so a lone ".exe" is caught as empty. The explicit length 2 keeps
  // the NUL in the searched set; without it the literal would end after "/".
  if (last.empty() || last == u"." || last == u".." ||
      last.find_first_of(std::u16string_view(u"/\0", 2)) != std::u16string_view::npos) {
    return Fail(ERROR_INVALID_NAME, ToUtf8(application) + ": not a program name");
  }
  *name = std::u16string(last);
  return true;
}

// The host executable of a program name, exact case first, then any case.
bool FindExecutable(std::u16string_view application, const std::u16string& name, fs::path* out) {
  const fs::path folder = ProgramHostFolder();
  const std::string exact = ToUtf8(name);
  std::error_code ec;
  fs::path found;
  if (fs::is_regular_file(folder / exact, ec)) {
    found = folder / exact;
  } else {
    // When several entries differ only in case, the first one the directory yields wins, and that
    // order is unspecified. A folder that cannot be read ends the loop and is reported as a
    // missing program.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string entry = it->path().filename().string();
      if (EqualsNoCase(ToUtf16(entry), name) && it->is_regular_file(ec)) {
        found = it->path();
        break;
      }
    }
  }
  if (found.empty()) {
    return Fail(ERROR_FILE_NOT_FOUND,
                ToUtf8(application) + ": no program " + exact + " in " + folder.string());
  }
  if (access(found.c_str(), X_OK) != 0) {
    return Fail(ERROR_ACCESS_DENIED, found.string() + ": not executable");
  }
  *out = found;
  return true;
}

}  // namespace

void SetCommandLineFromArgs(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  std::u16string text = ToUtf16(joined);
  std::lock_guard lock(gCommandLineMutex);
  gCommandLine = std::move(text);
}

std::u16string GetCommandLine() {
  std::lock_guard lock(gCommandLineMutex);
  return gCommandLine;
}

ProcessHandle::ProcessHandle(pid_t pid) : pid_(pid), pidfd_(OpenPidFd(pid)) {}

ProcessHandle::~ProcessHandle() {
  Close();
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), exitCode_(other.exitCode_) {
  // Emptying the source keeps its destructor from closing the same pidfd or starting a second
  // waiter for the same pid.
  other.pid_ = -1;
  other.pidfd_ = -1;
  other.exitCode_.reset();
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    Close();
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    exitCode_ = other.exitCode_;
    other.pid_ = -1;
    other.pidfd_ = -1;
    other.exitCode_.reset();
  }
  return *this;
}

void ProcessHandle::Close() {
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  // A stored exit code means the child is already reaped and its pid may belong to a newer child,
  // whose status a second waitpid would take.
  if (pid_ > 0 && !exitCode_) ReapInBackground(pid_);
  pid_ = -1;
  exitCode_.reset();
}

std::optional<std::uint32_t> ProcessHandle::Wait(std::optional<std::chrono::milliseconds> timeout) {
  if (!Valid()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  if (exitCode_) return exitCode_;
  const auto deadline = timeout ? std::chrono::steady_clock::now() + *timeout
                                : std::chrono::steady_clock::time_point::max();
  for (;;) {
    int status = 0;
    // With a time-out this returns 0 at once while the child runs; without one it blocks, so the
    // deadline never matters. Asking before looking at the clock lets Wait(0ms) still collect an
    // ended child.
    const pid_t got = waitpid(pid_, &status, timeout ? WNOHANG : 0);
    if (got == pid_) {
      exitCode_ = ExitCodeOf(status);
      return exitCode_;
    }
    if (got < 0 && errno != EINTR) {
      SetLastError(ERROR_INVALID_HANDLE, std::string("waitpid: ") + std::strerror(errno));
      return std::nullopt;
    }
    if (got < 0) continue;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      SetLastError(ERROR_BUSY, "the program is still running");
      return std::nullopt;
    }
    // The cast drops fractions, so 0.4 ms left would become 0 and the loop would spin; adding 1
    // makes it 1 ms.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    if (pidfd_ >= 0) {
      // The pidfd becomes readable when the child ends: no polling loop.
      pollfd p{pidfd_, POLLIN, 0};
      // The result is ignored because the next waitpid decides. The cap keeps the value within
      // int, and longer waits go round again.
      poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 5)));
    }
  }
}

bool CreateProcess(std::u16string_view application, std::u16string_view commandLine,
                   ProcessInformation* info, const StartupInfo* startup) {
  std::u16string name;
  if (!ProgramName(application, &name)) return false;
  // The argument is passed as a C string, so "a\0b" would reach the program as "a".
  if (commandLine.find(u'\0') != std::u16string_view::npos) {
    return Fail(ERROR_INVALID_PARAMETER, "a command line cannot carry NUL");
  }
  fs::path executable;
  if (!FindExecutable(application, name, &executable)) return false;

  const std::string program = executable.string();
  const std::string line = ToUtf8(commandLine);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  if (!line.empty()) argv.push_back(const_cast<char*>(line.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY, "posix_spawn_file_actions_init");
  }
  // The posix_spawn calls return an error number, so rc carries the first failure past the
  // remaining steps to the shared cleanup. The duplications are queued before the closing from 3
  // up, which would otherwise close a given pipe end first.
  int rc = 0;
  if (startup != nullptr) {
    const int given[] = {startup->stdInput, startup->stdOutput, startup->stdError};
    for (int target = 0; target < 3 && rc == 0; ++target) {
      if (given[target] >= 0)
        rc = posix_spawn_file_actions_adddup2(&actions, given[target], target);
    }
  }
  // Rule 3: nothing past the standard three, close-on-exec or not.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    const ErrorCode code = rc == ENOENT   ? ERROR_FILE_NOT_FOUND
                           : rc == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                          : ERROR_ACCESS_DENIED;
    return Fail(code, program + ": " + std::strerror(rc));
  }
  ProcessHandle handle(pid);
  if (info == nullptr) {
    handle.Close();
  } else {
    // Move assignment closes a handle that info still holds, so reusing info lets go of its former
    // program.
    info->process = std::move(handle);
    info->processId = pid;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace qv::platform
