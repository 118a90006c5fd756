// Test support: a program of the build run as a child process with its own command-line
// arguments (not one command line, as CreateProcess hands over), its output read line by
// line. Found in $QV_BIN_DIR, which ctest sets.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace qv::testing {

using namespace std::chrono_literals;

// A program of the build ($QV_BIN_DIR) run with its own arguments and this process's
// environment less the variables named in `unset`, its standard output on a pipe; ended
// with SIGTERM (then SIGKILL) when the test is done with it.
class Spawned {
 public:
  explicit Spawned(const std::vector<std::string>& args,
                   const std::vector<std::string>& unset = {}) {
    const char* binDir = std::getenv("QV_BIN_DIR");
    if (binDir == nullptr) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    const std::string program = std::string(binDir) + "/" + args[0];
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::size_t i = 1; i < args.size(); ++i)
      argv.push_back(const_cast<char*>(args[i].c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const bool dropped = std::any_of(unset.begin(), unset.end(), [&](const std::string& name) {
        return text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=';
      });
      if (!dropped) env.push_back(*entry);
    }
    env.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    out_ = ends[0];
  }
  ~Spawned() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGTERM);
      if (!WaitEnd(10s)) kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  bool started() const { return pid_ > 0; }
  // All it wrote so far.
  const std::string& output() const { return output_; }

  // Its output up to the first `count` lines; the guard only ends a hang.
  std::vector<std::string> ReadLines(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (Lines().size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 500) <= 0) continue;
      char chunk[1024];
      const ssize_t got = read(out_, chunk, sizeof chunk);
      if (got <= 0) break;
      output_.append(chunk, static_cast<std::size_t>(got));
    }
    return Lines();
  }

  // Waits for the end; its exit status, or nothing within the guard.
  std::optional<int> Finish() {
    if (!WaitEnd(30s)) return std::nullopt;
    return status_;
  }
  // Sends SIGTERM and waits for the end.
  std::optional<int> Stop() {
    if (pid_ > 0 && !ended_) kill(pid_, SIGTERM);
    return Finish();
  }

 private:
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(output_);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }
  bool WaitEnd(std::chrono::seconds guard) {
    if (ended_) return true;
    const auto deadline = std::chrono::steady_clock::now() + guard;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
  int status_ = -1;
  std::string output_;
};

}  // namespace qv::testing
