#include <iostream>

#include "find/cli/find_cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return qv::find::RunFindCli(args, std::cout, std::cerr);
}
