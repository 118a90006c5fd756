/*
 * Checks the resolution lookup and the scaling against a test device's registry and the offscreen
 * screen. The fixture's helpers write or remove the declared value, and the tests then read it
 * back through the public functions. Where no usable value is declared, the expected number is
 * worked out from the screen itself, so the tests do not depend on what the offscreen platform
 * reports. The included GUI environment must have made the application before ScreenOwnDpi runs.
 */
#include "common/platform/ui/gdi/screen.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common/platform/errors.h"
#include "common/platform/files.h"
#include "common/platform/registry/registry.h"
#include "common/platform/ui/gdi/gui_test_environment.h"
#include "testing/temp_device.h"

namespace qv::platform {
namespace {

class ScreenTest : public qv::testing::DeviceTest {
 protected:
  void SetDeclared(std::uint32_t type, const std::u16string& text, std::uint32_t number) {
    HKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key), ERROR_SUCCESS);
    // Only REG_DWORD stores the number; any other type stores the text as a string, which is how a
    // value of the wrong type is set up.
    if (type == REG_DWORD) {
      ASSERT_EQ(RegWriteDword(key, kScreenDpiValue, number), ERROR_SUCCESS);
    } else {
      ASSERT_EQ(RegWriteString(key, kScreenDpiValue, text), ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }

  void ClearDeclared() {
    HKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPlatformDeviceKey, &key) == ERROR_SUCCESS) {
      RegDeleteValue(key, kScreenDpiValue);
      RegCloseKey(key);
    }
  }

  // What the offscreen screen itself reports.
  static int ScreenOwnDpi(bool across) {
    // Repeats the product ScreenDpi forms, but without its null and range checks, so it needs a
    // screen to exist.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double logical = across ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
    return static_cast<int>(std::lround(logical * screen->devicePixelRatio()));
  }
};

TEST_F(ScreenTest, DeclaredDpiWinsWhenItIsAUsableNumber) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> type;  // nothing: no value at all
    std::u16string text;
    std::uint32_t number;
    std::optional<int> expected;  // nothing: the screen's own dpi
  };
  const Case cases[] = {
      {"no value", std::nullopt, u"", 0, std::nullopt},
      {"96", REG_DWORD, u"", 96, 96},
      {"131", REG_DWORD, u"", 131, 131},
      {"192", REG_DWORD, u"", 192, 192},
      {"zero is ignored", REG_DWORD, u"", 0, std::nullopt},
      {"out of range is ignored", REG_DWORD, u"", kMaxScreenDpi + 1, std::nullopt},
      {"a huge number is ignored", REG_DWORD, u"", 0xFFFFFFFFu, std::nullopt},
      {"a text is ignored", REG_SZ, u"131", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The value is removed before each case; otherwise the 192 of an earlier row would still be
    // declared in a row that writes nothing.
    ClearDeclared();
    if (c.type) SetDeclared(*c.type, c.text, c.number);
    EXPECT_EQ(ScreenDpiX(), c.expected.value_or(ScreenOwnDpi(true)));
    EXPECT_EQ(ScreenDpiY(), c.expected.value_or(ScreenOwnDpi(false)));
  }
}

TEST_F(ScreenTest, ReadingTheDpiKeepsTheCallersLastError) {
  SetLastError(ERROR_BUSY);
  ScreenDpiX();
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
  SetDeclared(REG_DWORD, u"", 131);
  // Set after SetDeclared, whose own registry calls may change the last error. The code differs
  // from the first one, so a leftover ERROR_BUSY cannot pass the check.
  SetLastError(ERROR_DISK_FULL);
  EXPECT_EQ(ScreenDpiY(), 131);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

TEST_F(ScreenTest, HandheldScreenScalesWithTheDeclaredDpi) {
  struct Case {
    std::uint32_t dpi;
    QSize expected;
  };
  // At 131 dpi the height is (320 * 131 + 48) / 96 = 41968 / 96, cut to 437.
  const Case cases[] = {{96, QSize(240, 320)}, {131, QSize(328, 437)}, {192, QSize(480, 640)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    SetDeclared(REG_DWORD, u"", c.dpi);
    EXPECT_EQ(HandheldScreenSize(), c.expected);
  }
}

TEST(ScaleToDpiTest, RoundsToNearestAndKeepsTheSign) {
  struct Case {
    int n;
    int dpi;
    int expected;
  };
  // For -3 at 131 the size is scaled first: (393 + 48) / 96 = 4, then negated to -4.
  const Case cases[] = {
      {1, 96, 1},  {12, 96, 12},  {1, 131, 1},   {3, 131, 4},   {1, 192, 2},     {12, 192, 24},
      {0, 192, 0}, {-1, 131, -1}, {-1, 192, -2}, {-3, 131, -4}, {240, 131, 328},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleToDpi(c.n, c.dpi), c.expected) << c.n << " at " << c.dpi;
  }
}

}  // namespace
}  // namespace qv::platform
