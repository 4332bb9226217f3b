/*
 * Checks that ReadAhead passes chunks from a read callback to a use callback in rising order, and
 * that an error from either one ends the run and comes back as its result. Fill ties a chunk's
 * length and content to its number, so a lost, repeated or swapped chunk shows as a wrong size or
 * value.
 */
#include "disc/image/read_ahead.h"

#include <gtest/gtest.h>

#include <vector>

namespace disc {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;

// Chunk c holds c + 1 bytes of value c.
toolkit::Result<std::size_t> Fill(std::uint64_t chunk, std::span<std::uint8_t> into) {
  // The tests pass 64 as the buffer size, which covers the longest chunk used: number 49 with 50
  // bytes.
  const auto bytes = static_cast<std::size_t>(chunk + 1);
  std::fill_n(into.begin(), bytes, static_cast<std::uint8_t>(chunk));
  return bytes;
}

TEST(ReadAheadTest, EveryChunkReachesTheUserInOrderWithItsBytes) {
  std::vector<std::vector<std::uint8_t>> seen;
  const auto status = ReadAhead(
      50, 64, Fill, [&](std::uint64_t chunk, std::span<const std::uint8_t> bytes) {
        EXPECT_EQ(chunk, seen.size());
        seen.emplace_back(bytes.begin(), bytes.end());
        return toolkit::Ok();
      });
  ASSERT_TRUE(status.ok());
  ASSERT_EQ(seen.size(), 50u);
  for (std::size_t c = 0; c < seen.size(); ++c) EXPECT_EQ(seen[c], std::vector<std::uint8_t>(c + 1, static_cast<std::uint8_t>(c)));
}

TEST(ReadAheadTest, AFailedReadOrUseStopsWithItsError) {
  std::uint64_t used = 0;
  const auto read_fails = ReadAhead(
      20, 64,
      [](std::uint64_t chunk, std::span<std::uint8_t> into) -> toolkit::Result<std::size_t> {
        if (chunk == 7) return MakeError(ErrorCode::ReadFailed, "chunk 7");
        return Fill(chunk, into);
      },
      [&](std::uint64_t, std::span<const std::uint8_t>) {
        ++used;
        return toolkit::Ok();
      });
  ASSERT_FALSE(read_fails.ok());
  EXPECT_EQ(read_fails.error().detail, "chunk 7");
  EXPECT_EQ(used, 7u);  // chunks 0 to 6, none after the failure

  used = 0;
  const auto use_fails = ReadAhead(20, 64, Fill, [&](std::uint64_t chunk, std::span<const std::uint8_t>) {
    ++used;
    return chunk == 3 ? toolkit::Status(MakeError(ErrorCode::WriteFailed, "full")) : toolkit::Ok();
  });
  ASSERT_FALSE(use_fails.ok());
  EXPECT_EQ(use_fails.error().detail, "full");
  // Chunks 0 to 3: the call that fails is counted too, and none follows it.
  EXPECT_EQ(used, 4u);
  // With no chunks neither callback has anything to do, and the result is success.
  EXPECT_TRUE(ReadAhead(0, 64, Fill, [](std::uint64_t, std::span<const std::uint8_t>) { return toolkit::Ok(); }).ok());
}

}  // namespace
}  // namespace disc
