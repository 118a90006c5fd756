// QuorvaneNotesLauncher: hands its command line on to the running main application.
#include "common/platform/process/process.h"
#include "launcher/launcher.h"

int main(int argc, char** argv) {
  qv::platform::SetCommandLineFromArgs(argc, argv);
  return qv::launcher::RunLauncher(qv::platform::GetCommandLine());
}
