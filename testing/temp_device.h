// A fresh device for each test, and a gtest fixture that owns one.
//
// Threading:
//  1. A TempDevice is made and destroyed on the test's main thread, before any thread
//     of the test starts and after all have ended: it changes the process's device and
//     the environment.
//  2. Threads that still hold a connection to the device when it goes drop it at their
//     next platform call (the device generation changes).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/registry/registry.h"

namespace qv::testing {

// Makes a new folder under $TMPDIR (or /tmp), initialises it as the installer would
// (folders, system databases, the suite's installer values) and makes it the device of
// this process and of the programs it starts ($QV_DEVICE). The destructor closes this
// thread's connections, restores the previous device and $QV_DEVICE, and removes the
// folder.
class TempDevice {
 public:
  TempDevice();
  ~TempDevice();
  TempDevice(const TempDevice&) = delete;
  TempDevice& operator=(const TempDevice&) = delete;

  // False when the folder or the device could not be made; error() says why.
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  const std::filesystem::path& root() const { return root_; }
  // The host path of `relative` (host separators) under the device root.
  std::filesystem::path HostPath(std::string_view relative) const;
  std::filesystem::path RegistryFile() const;
  std::filesystem::path StoreFile() const;

  // Closes this thread's connections to the system databases, so that a test may
  // replace or damage their files; the next platform call opens them again.
  static void ReleaseConnections();

  // Runs SQL directly on the store file, behind the platform's back (to damage a
  // record, say), after closing this thread's connections. False, with SQLite's message
  // in error(), when it fails.
  bool ExecOnStoreFile(const std::string& sql);

  // Adds keys to the registry file behind the platform's back, as an older version
  // without today's bounds on key names could have made them: each name below the one
  // before, the first below `parent`. False, with SQLite's message in error(), on failure.
  bool AddRegistryKeysDirectly(platform::HKey parent, const std::vector<std::u16string>& names);

 private:
  std::filesystem::path root_;
  std::filesystem::path previousRoot_;
  std::optional<std::string> previousEnv_;
  bool ok_ = false;
  std::string error_;
};

// A test that runs on its own fresh device. The device is made in SetUp() and removed
// in TearDown(); a derived fixture that must act first (FaultVfs::Install) does so in
// its own SetUp() before calling this one.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TempDevice& device() { return *device_; }
  const std::filesystem::path& root() const { return device_->root(); }
  std::filesystem::path HostPath(std::string_view relative) const {
    return device_->HostPath(relative);
  }

 private:
  std::optional<TempDevice> device_;
};

}  // namespace qv::testing
