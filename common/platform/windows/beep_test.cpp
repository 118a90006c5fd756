/*
 * Rings before, during and after a recording beeper is installed, and expects only the middle
 * calls in the record.
 */
#include "common/platform/windows/beep.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/platform/message_box.h"

namespace qv::platform {
namespace {

TEST(MessageBeepTest, TheInstalledBeeperHearsEachTypeAndNoneIsSilent) {
  EXPECT_TRUE(MessageBeep(MB_ICONHAND)) << "no beeper: silent, and still a success";
  std::vector<std::uint32_t> heard;
  const Beeper before = SetBeeper([&heard](std::uint32_t type) { heard.push_back(type); });
  EXPECT_FALSE(before);
  EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
  EXPECT_TRUE(MessageBeep(kSimpleBeep));
  // The lambda refers to the local `heard`, so it must be removed before the test returns.
  SetBeeper({});
  EXPECT_TRUE(MessageBeep(MB_OK));
  EXPECT_EQ(heard, (std::vector<std::uint32_t>{MB_ICONEXCLAMATION, kSimpleBeep}));
}

}  // namespace
}  // namespace qv::platform
