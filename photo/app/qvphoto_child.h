// For tests: qvphoto as a child process, and the demo contacts it is started for.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "common/pim/pim_schema.h"
#include "common/platform/object_store/object_store.h"
#include "common/platform/process/process.h"

namespace qv::photo::testing {

using namespace std::chrono_literals;

// The record identifier of the contact filed as `fileAs`, or 0.
inline std::uint32_t ContactId(std::u16string_view fileAs) {
  platform::Oid database = platform::kNoOid;
  platform::DbHandle contacts = platform::OpenDatabase(
      &database, pim::kContactsDbName, pim::kPropContactDisplayName, platform::CEDB_AUTOINCREMENT);
  if (!contacts) return 0;
  const platform::PropVal name =
      platform::MakeProp(pim::kPropContactDisplayName, std::u16string(fileAs));
  return platform::ToUint(
      platform::SeekDatabase(contacts, platform::SeekType::ValueFirstEqual, name));
}

// qvphoto started with `commandLine`, its standard error into a file; one still running
// when the test ends (it failed on the way) is killed.
class Picker {
 public:
  Picker(std::u16string_view commandLine, const std::filesystem::path& errors) : errors_(errors) {
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    platform::StartupInfo startup;
    startup.stdError = fd;
    started_ = platform::CreateProcess(u"qvphoto.exe", commandLine, &info_, &startup);
    if (fd >= 0) close(fd);
  }
  ~Picker() {
    if (started_ && Running()) kill(ProcessId(), SIGKILL);
  }
  Picker(const Picker&) = delete;
  Picker& operator=(const Picker&) = delete;
  bool started() const { return started_; }
  std::optional<std::uint32_t> Finish() { return info_.process.Wait(30s); }
  bool Running() { return !info_.process.Wait(0ms).has_value(); }
  pid_t ProcessId() const { return info_.process.ProcessId(); }
  std::string Errors() const {
    std::ifstream in(errors_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path errors_;
  platform::ProcessInformation info_;
  bool started_ = false;
};

}  // namespace qv::photo::testing
