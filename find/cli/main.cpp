#include <unistd.h>

#include <iostream>

#include "find/cli/find_cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  // The count and time of a search are for a person, never for a script reading a pipe.
  return qv::find::RunFindCli(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
