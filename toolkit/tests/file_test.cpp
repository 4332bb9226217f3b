#include "toolkit/file.h"

#include <gtest/gtest.h>

#include "toolkit/testing/temp_dir.h"

namespace toolkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WriteWholeFileTest, CreatesAndReplacesWithoutLeavingATemporaryFile) {
  testing::TempDir dir;
  const auto path = dir / "out.bin";
  ASSERT_TRUE(WriteWholeFile(path, Bytes(5000, 1)).ok());
  ASSERT_TRUE(WriteWholeFile(path, Bytes{7, 8, 9}).ok());
  EXPECT_EQ(*ReadWholeFile(path), (Bytes{7, 8, 9}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteWholeFileTest, AFailedReplaceLeavesTheTargetAsItWas) {
  testing::TempDir dir;
  const auto path = dir / "out.bin";
  ASSERT_TRUE(WriteWholeFile(path, Bytes{1, 2, 3}).ok());
  // The temporary name is taken by a directory, so the new content cannot be written.
  std::filesystem::create_directory(dir / "out.bin.kessa-new");
  EXPECT_FALSE(WriteWholeFile(path, Bytes(100, 5)).ok());
  EXPECT_EQ(*ReadWholeFile(path), (Bytes{1, 2, 3}));
}

#ifndef _WIN32
TEST(WriteWholeFileTest, WritesADeviceDirectlyAndReportsItsFailure) {
  const std::filesystem::path full = "/dev/full";
  if (!std::filesystem::is_character_file(full)) GTEST_SKIP() << "no /dev/full";
  const Status written = WriteWholeFile(full, Bytes(4096, 1));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, ErrorCode::WriteFailed);
  EXPECT_TRUE(std::filesystem::is_character_file(full));
}
#endif

TEST(WriteWholeFileTest, RefusesAPathInAMissingDirectory) {
  testing::TempDir dir;
  const Status written = WriteWholeFile(dir / "missing" / "out.bin", Bytes{1});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, ErrorCode::OpenFailed);
}

#ifndef _WIN32
TEST(OpenFileTest, ASecondWriterIsRefusedAtOnceAndReadersStillRead) {
  testing::TempDir dir;
  const auto path = dir / "image.img";
  ASSERT_TRUE(WriteWholeFile(path, Bytes(100, 3)).ok());
  auto writer = OpenFile(path, FileAccess::ReadWriteImage);
  ASSERT_TRUE(writer.ok()) << ErrorText(writer.error());
  auto second = OpenFile(path, FileAccess::ReadWriteImage);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().code, ErrorCode::Refused);
  EXPECT_EQ(second.error().detail, PathText(path) + " is in use by another program");
  auto reader = OpenFile(path, FileAccess::ReadShared);
  EXPECT_TRUE(reader.ok());
  writer->reset();
  EXPECT_TRUE(OpenFile(path, FileAccess::ReadWriteImage).ok()) << "the lock ends with the file";
}

TEST(OpenFileTest, ResizeCutsAndExtendsWithZeros) {
  testing::TempDir dir;
  const auto path = dir / "sized.bin";
  ASSERT_TRUE(WriteWholeFile(path, Bytes{1, 2, 3, 4, 5}).ok());
  {
    auto file = OpenFile(path, FileAccess::ReadWriteCreate);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE((*file)->Resize(2).ok());
    ASSERT_TRUE((*file)->Resize(4).ok());
  }
  EXPECT_EQ(*ReadWholeFile(path), (Bytes{1, 2, 0, 0}));
}
#endif

}  // namespace
}  // namespace toolkit
