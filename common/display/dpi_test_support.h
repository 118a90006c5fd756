// For tests: a fresh device whose screen is pinned to a resolution through the device
// registry, with the DPI table read again from it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "common/display/dpi_scale.h"
#include "common/platform/files.h"
#include "common/platform/registry/registry.h"
#include "common/platform/ui/gdi/screen.h"
#include "testing/temp_device.h"

namespace qv::display::testing {

class DpiTest : public qv::testing::DeviceTest {
 protected:
  void TearDown() override {
    ResetDpiScaleForTests();
    DeviceTest::TearDown();
  }

  // Declares `dpi` on the device and fills the table from it.
  void PinDpi(std::uint32_t dpi) {
    platform::HKey key;
    ASSERT_EQ(
        platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, platform::kPlatformDeviceKey, &key),
        platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::RegWriteDword(key, platform::kScreenDpiValue, dpi),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
    ResetDpiScaleForTests();
    InitDpiScale();
  }
};

}  // namespace qv::display::testing
