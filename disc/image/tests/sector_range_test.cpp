/*
 * Pins down the wording of sector texts and the arithmetic of sector ranges, whose two ends are
 * both inclusive. Ranges are joined in two ways: MergeRanges sorts a whole vector in place, while
 * SectorRangeList takes ranges in rising order and holds no more than the number given to it.
 */
#include "disc/image/sector_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace disc {
namespace {

TEST(SectorRangeTest, OneSectorIsNamedAloneAndARunByItsEnds) {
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
  for (const auto& c : cases) EXPECT_EQ(SectorRunText(c.first, c.count), c.text);
}

TEST(SectorRangeTest, ACountOfOneIsSingular) {
  EXPECT_EQ(SectorCountText(0), "0 sectors");
  EXPECT_EQ(SectorCountText(1), "1 sector");
  EXPECT_EQ(SectorCountText(2), "2 sectors");
}

TEST(SectorRangeTest, MergingSortsAndJoinsRangesThatOverlapOrTouch) {
  // 10-12, 13 and 11-20 become 10-20, since 13 touches 12 and 11-20 overlaps both. 22 stays apart
  // because 21 is missing between them.
  std::vector<SectorRange> ranges{{40, 40}, {10, 12}, {13, 13}, {11, 20}, {4294967295u, 4294967296u}, {22, 22}, {0, 0}};
  MergeRanges(ranges);
  EXPECT_EQ(ranges, (std::vector<SectorRange>{{0, 0}, {10, 20}, {22, 22}, {40, 40}, {4294967295u, 4294967296u}}));
  std::vector<SectorRange> none;
  MergeRanges(none);
  EXPECT_TRUE(none.empty());
}

TEST(SectorRangeTest, AListInRisingOrderJoinsAsItGoesAndWidensItsLastRangePastItsSize) {
  SectorRangeList list(2);
  list.Add(5);
  list.Add(6, 8);
  list.Add(7, 7);  // inside the last range: counted once
  list.Add(20);
  list.Add(30, 31);  // a third range: the second is widened to take it
  EXPECT_EQ(list.ranges(), (std::vector<SectorRange>{{5, 8}, {20, 31}}));
  // Counts the sectors added, not the span of the ranges: 5 to 8 give 4, 20 gives 1, 30 and 31
  // give 2. The gap 21 to 29 taken in by widening is left out.
  EXPECT_EQ(list.count(), 7u);
  EXPECT_FALSE(list.complete());
  // 25 was never added, but it lies in the widened range 20-31; complete() is false for such a
  // list.
  EXPECT_TRUE(list.Contains(25));
  EXPECT_FALSE(list.Contains(9));
  EXPECT_FALSE(list.Contains(4));
}

TEST(SectorRangeTest, ListsNameEachRangeByItsEndsAndCountWhatTheyLeaveOut) {
  const std::vector<SectorRange> three{{16, 17}, {300, 300}, {900, 905}};
  const std::vector<SectorRange> one{{300, 300}};
  const std::vector<SectorRange> none;
  EXPECT_EQ(RangeText({60353, 60360}), "60353-60360");
  EXPECT_EQ(RangeText({60353, 60353}), "60353");
  EXPECT_EQ(RangesText(three), "16-17, 300, 900-905");
  // The number after "up to" is the end of the last range left out, here 905.
  EXPECT_EQ(RangesText(three, 1), "16-17 and 2 more ranges up to 905");
  EXPECT_EQ(RangesText(none), "none");
  EXPECT_EQ(SectorsText(three, 2), "sectors 16-17, 300 and 1 more ranges up to 905");
  EXPECT_EQ(SectorsText(one), "sector 300");
  EXPECT_EQ(SectorsText(std::vector<SectorRange>{{16, 17}}), "sectors 16-17");
  EXPECT_EQ(SectorsText(none), "no sectors");
  EXPECT_EQ(SectorRange::Run(30, 6), (SectorRange{30, 35}));
  EXPECT_EQ(SectorRange::Run(30, 6).count(), 6u);
}

}  // namespace
}  // namespace disc
