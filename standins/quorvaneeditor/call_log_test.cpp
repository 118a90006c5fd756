// The stand-ins' call log: the line format that docs/editor.md describes, and appends
// that leave earlier lines in place.
#include "standins/quorvaneeditor/call_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/scoped_env.h"

namespace qv::standins {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CallLogTest, LinesAreAppendedOnePerCallInTheDocumentedForm) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qv_call_log_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path log = folder / "calls.log";
  {
    qv::testing::ScopedEnv env(kCallLogVariable, log.string());
    const std::uint8_t record[] = {0xbc, 0x00, 0x0f, 0xff};
    AppendToCallLog(CallLine("First").Unsigned("window", 18446744073709551615u).Number("s", -2));
    AppendToCallLog(CallLine("Second").Bytes(record).Field("resources", "set"));
    AppendToCallLog(CallLine("Third"));
  }
  EXPECT_EQ(ReadAll(log),
            "First window=18446744073709551615 s=-2\n"
            "Second size=4 bytes=bc000fff resources=set\n"
            "Third\n");

  // Without the variable, or with a log that cannot be written, the call goes on.
  {
    qv::testing::ScopedEnv env(kCallLogVariable, "");
    AppendToCallLog(CallLine("Lost"));
  }
  {
    qv::testing::ScopedEnv env(kCallLogVariable, (folder / "missing" / "calls.log").string());
    AppendToCallLog(CallLine("Lost"));
  }
  EXPECT_EQ(ReadAll(log).find("Lost"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qv::standins
