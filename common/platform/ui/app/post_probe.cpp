// A small program for the tests of the message loop: posts messages to a window from
// another process. Its command line is the window's handle number followed by one
// MESSAGE:WPARAM:LPARAM triple (decimal) per message, posted in that order. Exits with 0
// when every post succeeded, else 1 after printing the failure.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "common/platform/errors.h"
#include "common/platform/process/process.h"
#include "common/platform/text.h"
#include "common/platform/windows/window_host.h"

int main(int argc, char** argv) {
  using namespace qv::platform;
  SetCommandLineFromArgs(argc, argv);
  std::istringstream words(ToUtf8(GetCommandLine()));
  std::uint64_t window = 0;
  if (!(words >> window)) {
    std::printf("usage: HANDLE MESSAGE:WPARAM:LPARAM ...\n");
    return 1;
  }
  for (std::string word; words >> word;) {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    long long lParam = 0;
    if (std::sscanf(word.c_str(), "%" SCNu32 ":%" SCNu64 ":%lld", &message, &wParam, &lParam) !=
        3) {
      std::printf("bad message %s\n", word.c_str());
      return 1;
    }
    if (!PostMessage(HWnd{window}, message, wParam, lParam)) {
      std::printf("post %s failed: %s\n", word.c_str(), LastErrorText().c_str());
      return 1;
    }
  }
  return 0;
}
