// Starting the suite's programs, and a program's own command line.
//
// Rules kept on purpose (tests pin each one):
//  1. A program is named by its device path ("\Program Files\Quorvane\NAME.exe" or
//     "\Windows\NAME.exe") or by its bare name "NAME.exe"; either runs the host executable
//     NAME from ProgramHostFolder(), found without regard to case. ".exe" may be left out.
//     A device path in any other folder, or a name that is not there, fails with
//     ERROR_FILE_NOT_FOUND; a name holding "/" or "\0", or "." / "..", with
//     ERROR_INVALID_NAME.
//  2. No shell: the whole command line is handed to the program as ONE argument (none when
//     it is empty), in UTF-8. The program rebuilds it by joining its arguments with blanks
//     (SetCommandLineFromArgs), so blanks, quotes and any text arrive unchanged. A command
//     line holding NUL fails with ERROR_INVALID_PARAMETER.
//  3. The started program gets no descriptor of this process but 0, 1 and 2 (those given
//     in StartupInfo, else this process's own), whether or not they are close-on-exec. It
//     inherits the environment, so it works on the same device ($QV_DEVICE).
//  4. A started program is always reaped: a ProcessHandle waits for it, and one that is
//     closed (or never asked for) hands the child to a background waiter, so no program
//     stays a zombie.
//
// Threading: every call may be made from any thread. A ProcessHandle is used by one thread
// at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform/errors.h"

namespace qv::platform {

// Records this program's command line from main's arguments (rule 2). Called once, first
// thing in main, by every program of the suite.
void SetCommandLineFromArgs(int argc, const char* const* argv);
// The command line this program was started with: its arguments after the program name,
// joined with blanks (empty when it had none). Malformed UTF-8 becomes U+FFFD.
std::u16string GetCommandLine();

struct ProcessInformation;
struct StartupInfo;

// A started program; reaps it when closed (rule 4). Move-only.
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ~ProcessHandle();
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  bool Valid() const { return pid_ > 0; }
  explicit operator bool() const { return Valid(); }
  // The host process id (for kill and for the window table).
  pid_t ProcessId() const { return pid_; }

  // Waits for the program to end (nullopt: no time-out) and gives its exit code: the
  // status it exited with, or 128 + the signal that ended it. Nothing on time-out (the
  // program keeps running) or for an invalid handle (ERROR_INVALID_HANDLE). Once it has
  // ended, every later call gives the same code.
  std::optional<std::uint32_t> Wait(std::optional<std::chrono::milliseconds> timeout);
  // Lets go of the program without waiting (rule 4).
  void Close();

 private:
  friend bool CreateProcess(std::u16string_view, std::u16string_view, ProcessInformation*,
                            const StartupInfo*);
  explicit ProcessHandle(pid_t pid);
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<std::uint32_t> exitCode_;
};

// Host descriptors that become the program's standard input, output and error; -1 keeps
// this process's own. For tools and tests that talk to the program through pipes.
struct StartupInfo {
  int stdInput = -1;
  int stdOutput = -1;
  int stdError = -1;
};

struct ProcessInformation {
  ProcessHandle process;
  pid_t processId = 0;
};

// Starts `application` (rule 1) with `commandLine` (rule 2). `startup` and `info` may be
// null; without `info` the program runs on unwatched. False, with the last error set, when
// the program cannot be started; `info` is then left as it was.
bool CreateProcess(std::u16string_view application, std::u16string_view commandLine,
                   ProcessInformation* info = nullptr, const StartupInfo* startup = nullptr);

}  // namespace qv::platform
