/*
 * Hands the arguments after the program name to RunQvdevice and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "devtools/qvdevice/qvdevice.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qv::devtools::RunQvdevice(std::move(args), std::cout, std::cerr);
}
