/*
 * Checks the exact wording for a run given by first sector and count, and for a bare count,
 * including the singular for one and the plural for zero.
 */
#include "disc/image/sector_run_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace disc {
namespace {

TEST(SectorRunTextTest, OneSectorIsNamedAloneAndARunByItsEnds) {
  const struct {
    std::uint64_t first, count;
    std::string_view text;
  } cases[] = {
      {30, 1, "sector 30"},
      {30, 2, "sectors 30 to 31"},
      {0, 23, "sectors 0 to 22"},
      {449849, 1, "sector 449849"},
      {4294967295u, 2, "sectors 4294967295 to 4294967296"},  // past 32 bits without wrapping
  };
  // The last sector named is first + count - 1, so 0 with 23 ends at 22.
  for (const auto& c : cases) EXPECT_EQ(SectorRunText(c.first, c.count), c.text);
}

TEST(SectorRunTextTest, ACountOfOneIsSingular) {
  EXPECT_EQ(SectorCountText(0), "0 sectors");
  EXPECT_EQ(SectorCountText(1), "1 sector");
  EXPECT_EQ(SectorCountText(2), "2 sectors");
}

}  // namespace
}  // namespace disc
