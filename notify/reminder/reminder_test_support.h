// Test support for the reminder's end-to-end tests: the suite's programs run as real
// processes on the test's device, and waits with a guard that only ends a hang.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/audio/audio_capture.h"
#include "common/platform/clock.h"
#include "common/platform/files.h"
#include "common/platform/registry/registry.h"
#include "common/platform/windows/window_table.h"
#include "notify/reminder/reminder_dialog.h"
#include "testing/spawned_program.h"
#include "testing/temp_device.h"

namespace qv::notify::testing {

using qv::testing::Spawned;

using namespace std::chrono_literals;

// Polls `done` until it holds; the guard only ends a hang (the programs answer within
// a second).
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

inline platform::SystemTime At(int hour, int minute, int second = 0) {
  platform::SystemTime time;
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 17;
  time.wHour = static_cast<std::uint16_t>(hour);
  time.wMinute = static_cast<std::uint16_t>(minute);
  time.wSecond = static_cast<std::uint16_t>(second);
  return time;
}

// A device whose clock reads 2026-12-17 09:00 and whose sound goes to the capture device,
// returned at once.
class ReminderFlowTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    using namespace qv::platform;
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, kAudioDeviceValue, u"capture"), ERROR_SUCCESS);
    ASSERT_EQ(RegWriteString(key, kAudioCapturePaceValue, u"instant"), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(SetDeviceLocalTime(At(9, 0)), ERROR_SUCCESS);
  }

  static platform::HWnd ReminderWindow() {
    return platform::FindWindow(kReminderWindowClass, std::nullopt);
  }

  std::string CaptureLog() const {
    std::ifstream in(root() / ".system/run/audio-capture.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // `qvdevice notes add` for HH:MM that day; the note file's device path it printed, or
  // nothing when it failed.
  std::string AddNote(const std::string& hhmm, const std::string& name, const std::string& text) {
    Spawned add({"qvdevice", "--device", root().string(), "notes", "add", "--at",
                 "2026-12-17 " + hhmm, "--name", name, "--text", text});
    const std::vector<std::string> out = add.ReadLines(1);
    if (add.Finish() != 0 || out.size() != 1) return {};
    return out[0];
  }
};

}  // namespace qv::notify::testing
