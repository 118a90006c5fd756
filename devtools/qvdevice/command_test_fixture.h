// A fresh device per test and a way to run qvdevice commands on it in-process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "devtools/qvdevice/qvdevice.h"
#include "testing/scoped_env.h"
#include "testing/temp_device.h"

namespace qv::devtools {

using qv::testing::ScopedEnv;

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
    return RunWithoutDevice(std::move(args));
  }

  // Runs `qvdevice args...` as typed, without the fixture's --device.
  static CommandResult RunWithoutDevice(std::vector<std::string> args) {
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

  // The text's lines, without their line ends.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

}  // namespace qv::devtools
