#include "common/platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qv::platform {
namespace {

TEST(LargePageBufferTest, AppendedBytesStayPutUntilClearAndTheCapacityHolds) {
  LargePageBuffer buffer(3 * kLargePageSize);
  // Copies of different sizes, each kept where it was put while more is appended.
  std::vector<std::pair<const std::uint8_t*, std::vector<std::uint8_t>>> kept;
  for (std::size_t i = 0; i < 40; ++i) {
    std::vector<std::uint8_t> bytes(1 + i * 3'701, static_cast<std::uint8_t>(i));
    const std::uint8_t* at = buffer.Append(bytes);
    ASSERT_NE(at, nullptr) << "append " << i;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % 8, 0u);
    kept.emplace_back(at, std::move(bytes));
  }
  for (const auto& [at, bytes] : kept)
    ASSERT_EQ(std::memcmp(at, bytes.data(), bytes.size()), 0);

  // What does not fit is refused and changes nothing.
  const std::size_t used = buffer.used();
  std::vector<std::uint8_t> big(3 * kLargePageSize - used + 1, 0xAB);
  EXPECT_EQ(buffer.Append(big), nullptr);
  EXPECT_EQ(buffer.used(), used);
  big.resize(3 * kLargePageSize - ((used + 7) & ~std::size_t{7}));
  EXPECT_NE(buffer.Append(big), nullptr) << "the exact rest fits";

  // After Clear the same space is handed out again from its start.
  buffer.Clear();
  const std::uint8_t one[] = {42};
  EXPECT_EQ(buffer.Append(one), kept.front().first);
}

}  // namespace
}  // namespace qv::platform
