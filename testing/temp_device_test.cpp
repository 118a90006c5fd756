/*
 * Checks that a temporary device takes over the process while it lives and leaves no trace
 * afterwards. The root and the environment variable are noted first, then compared inside the
 * device's scope, after a nested device has ended and after the outer one has.
 */
#include "testing/temp_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "common/platform/device/device.h"
#include "common/platform/registry/registry.h"
#include "devtools/qvdevice/device_setup.h"

namespace qv::testing {
namespace {

using namespace qv::platform;

// Keeps an unset variable apart from an empty one, so the final comparison catches either being
// turned into the other.
std::optional<std::string> DeviceEnv() {
  const char* env = std::getenv("QV_DEVICE");
  return env != nullptr ? std::optional<std::string>(env) : std::nullopt;
}

TEST(TempDeviceTest, IsAnInstalledDeviceWhileItLivesAndGoneAfter) {
  const auto rootBefore = DeviceRoot();
  const auto envBefore = DeviceEnv();
  std::filesystem::path made;
  {
    TempDevice device;
    ASSERT_TRUE(device.ok()) << device.error();
    // A copy, because the path is still needed once the device is gone.
    made = device.root();
    EXPECT_NE(made, rootBefore);
    EXPECT_EQ(DeviceRoot(), made);
    EXPECT_EQ(DeviceEnv(), made.string());
    EXPECT_TRUE(DeviceExists(made));
    EXPECT_TRUE(std::filesystem::is_directory(device.HostPath("My Documents")));

    HKey suite;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, devtools::kSuiteKey, &suite), ERROR_SUCCESS);
    EXPECT_EQ(RegReadDword(suite, u"VerMajor"), 6u);

    // A second device in the same test is a different one with its own registry.
    {
      TempDevice inner;
      ASSERT_TRUE(inner.ok()) << inner.error();
      EXPECT_NE(inner.root(), made);
      HKey key;
      ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"OnlyInner", &key), ERROR_SUCCESS);
    }
    // The nested device must hand back the outer one, not the root from before the test.
    EXPECT_EQ(DeviceRoot(), made);
    HKey key;
    // The key was created in the inner registry, so finding it here would mean that the two
    // devices share one.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"OnlyInner", &key), ERROR_FILE_NOT_FOUND);
  }
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_EQ(DeviceRoot(), rootBefore);
  EXPECT_EQ(DeviceEnv(), envBefore);
}

}  // namespace
}  // namespace qv::testing
