#include "toolkit/aligned_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace toolkit {
namespace {

bool StartsAPage(const std::uint8_t* data) { return reinterpret_cast<std::uintptr_t>(data) % 4096 == 0; }

TEST(AlignedBufferTest, StartsOnAPageAndIsReusedUntilItMustGrow) {
  AlignedBuffer buffer;
  const auto first = buffer.First(1000);
  ASSERT_EQ(first.size(), 1000u);
  EXPECT_TRUE(StartsAPage(first.data()));
  first[999] = 7;
  // A smaller or equal request is served from the same memory, its bytes kept.
  const auto again = buffer.First(1000);
  EXPECT_EQ(again.data(), first.data());
  EXPECT_EQ(again[999], 7);
  EXPECT_EQ(buffer.First(10).data(), first.data());
  const auto grown = buffer.First(3 * 4096 + 5);
  EXPECT_EQ(grown.size(), 3u * 4096 + 5);
  EXPECT_TRUE(StartsAPage(grown.data()));
  EXPECT_EQ(buffer.size(), 3u * 4096 + 5);
}

TEST(AlignedBufferTest, AMovedBufferHandsOverItsMemory) {
  AlignedBuffer from(64);
  const std::uint8_t* data = from.First(64).data();
  AlignedBuffer to(std::move(from));
  EXPECT_EQ(to.First(64).data(), data);
  EXPECT_EQ(from.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
}

}  // namespace
}  // namespace toolkit
