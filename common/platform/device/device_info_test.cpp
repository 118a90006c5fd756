/*
 * Writes different declarations into the registry of a temporary device and checks the three
 * platform tests against them. A table covers present, missing and unsuitable values; a last test
 * covers values of the wrong type and the caller's last error.
 */
#include "common/platform/device/device_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/registry/registry.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

class DeviceInfoTest : public qv::testing::DeviceTest {};

TEST_F(DeviceInfoTest, AFreshDeviceIsAPocketPcWithoutTelephone) {
  EXPECT_TRUE(IsPocketPC());
  EXPECT_TRUE(IsPocketPC2003());
  EXPECT_FALSE(IsPhoneEdition());
}

// The first three fields are written to the registry, where an empty optional means that the value
// is left out. The last three are the expected answers.
struct Declaration {
  std::optional<std::u16string> type;
  std::optional<std::uint32_t> major;
  std::optional<std::uint32_t> phone;
  bool pocketPc;
  bool pocketPc2003;
  bool phoneEdition;
};

TEST_F(DeviceInfoTest, TheTestsFollowWhatTheDeviceDeclares) {
  const Declaration cases[] = {
      {u"PocketPC", 4, 1, true, true, true},
      {u"pocketpc", 3, 1, true, false, true},
      {u"PocketPC", 3, 0, true, false, false},
      {u"PocketPC", 5, 1, false, false, false},
      {u"PocketPC", 2, 0, false, false, false},
      {u"Smartphone", 4, 1, false, false, false},
      {std::nullopt, 4, 1, false, false, false},
      {u"PocketPC", std::nullopt, 1, false, false, false},
      {u"PocketPC", 4, std::nullopt, true, true, false},
  };
  for (const Declaration& c : cases) {
    // Narrowing each unit to char keeps the text intact because the names in the table are plain
    // ASCII.
    SCOPED_TRACE(c.type ? std::string(c.type->begin(), c.type->end()) : "(no type)");
    SCOPED_TRACE(c.major ? std::to_string(*c.major) : "(no version)");
    // Starting without the key keeps a value of the previous case from standing in for one this
    // case omits.
    ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, kPlatformDeviceKey), ERROR_SUCCESS);
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key), ERROR_SUCCESS);
    if (c.type) {
      ASSERT_EQ(RegWriteString(key, kPlatformTypeValue, *c.type), ERROR_SUCCESS);
    }
    if (c.major) {
      ASSERT_EQ(RegWriteDword(key, kOsMajorVersionValue, *c.major), ERROR_SUCCESS);
    }
    if (c.phone) {
      ASSERT_EQ(RegWriteDword(key, kPhoneEditionValue, *c.phone), ERROR_SUCCESS);
    }
    EXPECT_EQ(IsPocketPC(), c.pocketPc);
    EXPECT_EQ(IsPocketPC2003(), c.pocketPc2003);
    EXPECT_EQ(IsPhoneEdition(), c.phoneEdition);
  }
}

TEST_F(DeviceInfoTest, MistypedValuesCountAsMissingAndTheLastErrorSurvives) {
  HKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegWriteString(key, kPhoneEditionValue, u"1"), ERROR_SUCCESS);
  const std::uint8_t four[] = {4};
  // The byte holds 4, an accepted version, so a reader that ignored the type could take it for
  // valid.
  ASSERT_EQ(RegSetValueEx(key, kOsMajorVersionValue, REG_BINARY, four, 1), ERROR_SUCCESS);

  // Planted so that a platform test that reset or replaced the last error would be noticed.
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(IsPhoneEdition());
  // The platform type is untouched here, so the mistyped version alone makes this false.
  EXPECT_FALSE(IsPocketPC());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

}  // namespace
}  // namespace qv::platform
