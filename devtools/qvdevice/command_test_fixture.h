// A fresh device per test and a way to run qvdevice commands on it in-process.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "devtools/qvdevice/qvdevice.h"
#include "testing/temp_device.h"

namespace qv::devtools {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

class CommandTest : public qv::testing::DeviceTest {
 protected:
  // Runs `qvdevice --device ROOT args...`.
  CommandResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--device", root().string()});
    std::ostringstream out;
    std::ostringstream err;
    CommandResult result;
    result.status = RunQvdevice(std::move(args), out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  // A file beside the device (inside its temporary folder).
  std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
    auto path = root() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

}  // namespace qv::devtools
