/*
 * Writes a built volume to disk, reads it back and compares the free runs found with expected
 * pairs of first sector and length; a run holds only empty sectors outside the recorded extents.
 */
#include "disc/iso9660/iso9660_free.h"

#include <gtest/gtest.h>

#include "disc/iso9660/tests/iso9660_fixture.h"
#include "toolkit/testing/temp_dir.h"

namespace disc::iso {
namespace {

using namespace testing;

std::vector<FreeRun> FreeRunsOf(const demo_iso::HandBuiltVolume& built, const std::filesystem::path& path) {
  EXPECT_TRUE(built.Write(path).ok());
  auto image = DiscImage::OpenReadOnly(path);
  EXPECT_TRUE(image.ok());
  auto volume = ReadVolume(*image);
  EXPECT_TRUE(volume.ok());
  auto runs = FindFreeRuns(*image, *volume);
  EXPECT_TRUE(runs.ok());
  return runs.ok() ? *runs : std::vector<FreeRun>{};
}

// The fixture's map: 0-26 are system area, descriptors, path tables and directories,
// then files at 30, 31-33, 34, 40-41 and 50-89; 99 is the last sector.
TEST(Iso9660Free, RunsAreTheEmptySectorsNoExtentUses) {
  toolkit::testing::TempDir dir;
  const std::vector<FreeRun> expected{{27, 3}, {35, 5}, {42, 8}, {90, 10}};
  EXPECT_EQ(FreeRunsOf(BuildVolume(), dir / "free.img"), expected);
}

TEST(Iso9660Free, DataNoRecordDescribesSplitsARun) {
  toolkit::testing::TempDir dir;
  demo_iso::HandBuiltVolume built = BuildVolume();
  // The one byte written is 9, so sector 45 is no longer empty although no record names it: the
  // run of 8 at 42 becomes 42-44 and 46-49.
  built.Put(45, FileBytes(1, 9));
  const std::vector<FreeRun> runs = FreeRunsOf(built, dir / "stray.img");
  const std::vector<FreeRun> expected{{27, 3}, {35, 5}, {42, 3}, {46, 4}, {90, 10}};
  EXPECT_EQ(runs, expected);
  // The lengths are 3, 5, 3, 4 and 10, so a request for 4 passes over the run at 27.
  EXPECT_EQ(LowestFreeRun(runs, 4), Lba{35});
  EXPECT_EQ(LowestFreeRun(runs, 6), Lba{90});
  EXPECT_EQ(LowestFreeRun(runs, 11), std::nullopt);
}

}  // namespace
}  // namespace disc::iso
