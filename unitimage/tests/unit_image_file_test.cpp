#include "unitimage/unit_image_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"
#include "unit_image_fixture.h"
#include "unitimage/slot_table.h"

namespace unitimage {
namespace {

using testing::Bytes;
using testing::PatternedFileBytes;

TEST(UnitImageFileTest, RefusesAFileShorterThanTheLastPalette) {
  auto refused = UnitImageFile::FromBytes(Bytes(kMinimumFileBytes - 1, 0), "short.bin");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, toolkit::ErrorCode::ShortFile);
  EXPECT_NE(refused.error().detail.find("short.bin"), std::string::npos);
  EXPECT_NE(refused.error().detail.find("65279"), std::string::npos);
  EXPECT_NE(refused.error().detail.find("65280"), std::string::npos);

  EXPECT_TRUE(UnitImageFile::FromBytes(Bytes(kMinimumFileBytes, 0), "exact.bin").ok());
}

class UnitImageFileOnDiskTest : public ::testing::Test {
 protected:
  toolkit::testing::TempDir dir_;
};

TEST_F(UnitImageFileOnDiskTest, OpeningAShortOrMissingFileFails) {
  const auto path = dir_ / "short.bin";
  ASSERT_TRUE(toolkit::WriteWholeFile(path, Bytes(1000, 1)).ok());
  auto shortFile = OpenUnitImageFile(path);
  ASSERT_FALSE(shortFile.ok());
  EXPECT_EQ(shortFile.error().code, toolkit::ErrorCode::ShortFile);

  EXPECT_EQ(OpenUnitImageFile(dir_ / "missing.bin").error().code, toolkit::ErrorCode::OpenFailed);
}

// Every byte is held, also those outside the two areas and past the last palette.
TEST_F(UnitImageFileOnDiskTest, SavingAnUnchangedFileWritesAnIdenticalCopy) {
  for (std::size_t size : {kMinimumFileBytes, std::size_t{0x10000}, std::size_t{70001}}) {
    SCOPED_TRACE(size);
    const Bytes original = PatternedFileBytes(size);
    const auto in = dir_ / "in.bin";
    const auto out = dir_ / "out.bin";
    ASSERT_TRUE(toolkit::WriteWholeFile(in, original).ok());
    ASSERT_TRUE(toolkit::WriteWholeFile(out, Bytes(100000, 0xEE)).ok());  // replaced, not overlaid

    auto file = OpenUnitImageFile(in);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(SaveUnitImageFile(*file, out).ok());
    EXPECT_EQ(toolkit::ReadWholeFile(out).value(), original);
  }
}

TEST_F(UnitImageFileOnDiskTest, SavingReportsFilesThatCannotBeWritten) {
  const UnitImageFile file = testing::PatternedFile();
  EXPECT_EQ(SaveUnitImageFile(file, dir_ / "no-such-dir" / "out.bin").error().code,
            toolkit::ErrorCode::OpenFailed);
#ifndef _WIN32
  // The device that is always full fails every write.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(SaveUnitImageFile(file, "/dev/full").error().code, toolkit::ErrorCode::WriteFailed);
  }
#endif
}

}  // namespace
}  // namespace unitimage
