// A small program for the platform tests that start real processes. Its command line says
// what to do:
//   mutex NAME     CreateMutex(NAME); prints "held", "exists" or "failed", then keeps the
//                  handle until its standard input ends.
//   atoms A B ...  waits for one byte on standard input (so that several start together),
//                  registers each name and prints "NAME NUMBER" per line.
//   window C T     enters a top-level window of class C and title T, prints its handle
//                  number, then keeps it until its standard input ends.
//   host C T       makes a window of class C and title T that takes messages, prints its
//                  handle number, then prints "MESSAGE WPARAM LPARAM" (decimal) for each
//                  message it gets, until its standard input ends.
//   dword NAME     prints the REG_DWORD NAME of HKLM "Probe" in decimal, or "none".
//   anything else  prints the command line, then the descriptors it has open.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/process/process.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/windows/atoms.h"
#include "common/platform/windows/mutex.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"

namespace {

using namespace qv::platform;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

void DrainInput() {
  char buffer[64];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
}

int Mutex(const std::string& name) {
  MutexHandle mutex = CreateMutex(ToUtf16(name));
  const char* state = !mutex                                   ? "failed"
                      : GetLastError() == ERROR_ALREADY_EXISTS ? "exists"
                                                               : "held";
  std::printf("%s\n", state);
  std::fflush(stdout);
  DrainInput();
  return mutex ? 0 : 1;
}

int Window(const std::string& className, const std::string& title) {
  WindowEntryHandle entry = AddTopLevelWindow(ToUtf16(className), ToUtf16(title), "/probe.sock");
  std::printf("%llu\n", static_cast<unsigned long long>(ToUint(entry.window())));
  std::fflush(stdout);
  DrainInput();
  return entry ? 0 : 1;
}

int Host(const std::string& className, const std::string& title) {
  const ThreadId self = GetCurrentThreadId();
  WindowHost window = CreateTopLevelWindow(ToUtf16(className), ToUtf16(title), self);
  std::printf("%llu\n", static_cast<unsigned long long>(ToUint(window.window())));
  std::fflush(stdout);
  if (!window) return 1;
  // The end of standard input ends the message loop.
  std::thread watcher([self] {
    DrainInput();
    Message quit;
    quit.message = WM_QUIT;
    PostThreadMessage(self, std::move(quit));
  });
  Message message;
  while (GetMessage(&message)) {
    std::printf("%u %llu %lld\n", message.message, static_cast<unsigned long long>(message.wParam),
                static_cast<long long>(message.lParam));
    std::fflush(stdout);
  }
  watcher.join();
  return 0;
}

int Atoms(const std::vector<std::string>& names) {
  char go = 0;
  if (read(0, &go, 1) != 1) return 2;
  for (const std::string& name : names) {
    std::printf("%s %u\n", name.c_str(), RegisterWindowMessage(ToUtf16(name)));
  }
  return 0;
}

int Dword(const std::string& name) {
  HKey key;
  std::optional<std::uint32_t> value;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Probe", &key) == ERROR_SUCCESS) {
    value = RegReadDword(key, ToUtf16(name));
    RegCloseKey(key);
  }
  std::printf("%s\n", value ? std::to_string(*value).c_str() : "none");
  return 0;
}

int Echo(const std::string& line) {
  std::printf("%s\n", line.c_str());
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return 3;
  const int own = dirfd(folder);
  std::string fds;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own) continue;
    if (!fds.empty()) fds += ' ';
    fds += entry->d_name;
  }
  closedir(folder);
  std::printf("%s\n", fds.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetCommandLineFromArgs(argc, argv);
  const std::string line = ToUtf8(GetCommandLine());
  const std::vector<std::string> words = Words(line);
  if (words.size() == 2 && words[0] == "mutex") return Mutex(words[1]);
  if (words.size() == 3 && words[0] == "window") return Window(words[1], words[2]);
  if (words.size() == 3 && words[0] == "host") return Host(words[1], words[2]);
  if (words.size() == 2 && words[0] == "dword") return Dword(words[1]);
  if (!words.empty() && words[0] == "atoms") {
    return Atoms(std::vector<std::string>(words.begin() + 1, words.end()));
  }
  return Echo(line);
}
