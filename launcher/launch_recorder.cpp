// Stands for the main application's program in the launcher tests: writes the command line
// it was started with, in UTF-8, to "\My Documents\Launched\<process id>.txt" on the device
// ($QV_DEVICE), one file per start so that a test can count the starts.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/platform/files.h"
#include "common/platform/process/process.h"
#include "common/platform/text.h"

int main(int argc, char** argv) {
  using namespace qv::platform;
  SetCommandLineFromArgs(argc, argv);
  const auto folder = DeviceToHostPath(u"\\My Documents\\Launched");
  if (!folder) return 1;
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  const std::string id = std::to_string(getpid());
  // Written aside and renamed into place, so a reader never sees half a command line.
  const std::filesystem::path temporary = *folder / ("." + id + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary);
    out << ToUtf8(GetCommandLine());
    if (!out.flush()) return 1;
  }
  std::filesystem::rename(temporary, *folder / (id + ".txt"), ec);
  return ec ? 1 : 0;
}
