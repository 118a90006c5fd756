#include "launcher/main_app.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/platform/errors.h"
#include "common/platform/registry/registry.h"
#include "testing/temp_device.h"

namespace qv::launcher {
namespace {

using namespace qv::platform;

TEST(MainAppTest, RecordIdentifierIsDecimalInBrackets) {
  struct Case {
    std::uint32_t id;
    std::u16string text;
  };
  const Case cases[] = {
      {0, u"[0]"},
      {7, u"[7]"},
      {123, u"[123]"},
      {1000, u"[1000]"},
      // Record identifiers are unsigned: the top bit is no sign.
      {0x80000001u, u"[2147483649]"},
      {0xFFFFFFFFu, u"[4294967295]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(BracketedRecordId(c.id), c.text);
  }
}

class InstalledValuesTest : public qv::testing::DeviceTest {};

// The installer of a device writes the values that the programs read under these names.
TEST_F(InstalledValuesTest, SuiteKeyHoldsTheValuesByTheirNames) {
  HKey suite;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSuiteKey, &suite), ERROR_SUCCESS);
  EXPECT_EQ(RegReadString(suite, kAppLocationValue), u"\\Program Files\\Quorvane\\qvapp.exe");
  EXPECT_EQ(RegReadString(suite, kLangValue), u"EN");
  EXPECT_EQ(RegReadDword(suite, kVerMajorValue), 6u);
  EXPECT_NE(RegReadDword(suite, kVerMinorValue), std::nullopt);
  EXPECT_NE(RegReadDword(suite, kVerSubValue), std::nullopt);
  EXPECT_NE(RegReadString(suite, kDistValue), std::nullopt);
  RegCloseKey(suite);
}

}  // namespace
}  // namespace qv::launcher
