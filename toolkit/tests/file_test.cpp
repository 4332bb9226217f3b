#include "toolkit/file.h"

#include <gtest/gtest.h>

#include "toolkit/testing/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>
#endif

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

TEST(WriteFilesTogetherTest, AFailureOnAnyFileLeavesEveryPreviousFile) {
  testing::TempDir dir;
  const Bytes old_bytes{1, 2, 3};
  const Bytes new_bytes(70'000, 9);
  std::vector<FileContent> files;
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
    ASSERT_TRUE(WriteWholeFile(dir / name, old_bytes).ok());
    files.push_back({dir / name, new_bytes});
  }
  // The second file's new content cannot be written beside it.
  std::filesystem::create_directory(dir / "b.bin.kessa-new");
  EXPECT_FALSE(WriteFilesTogether(files).ok());
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) EXPECT_EQ(*ReadWholeFile(dir / name), old_bytes) << name;
  EXPECT_FALSE(std::filesystem::exists(dir / "a.bin.kessa-new"));

  std::filesystem::remove(dir / "b.bin.kessa-new");
  ASSERT_TRUE(WriteFilesTogether(files).ok());
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) EXPECT_EQ(*ReadWholeFile(dir / name), new_bytes) << name;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(WriteWholeFileTest, AFileAnotherWriterHoldsCannotBeReplacedAndStays) {
  testing::TempDir dir;
  const auto path = dir / "held.bin";
  ASSERT_TRUE(WriteWholeFile(path, Bytes{1, 2, 3}).ok());
  auto holder = OpenFile(path, FileAccess::ReadWriteImage);
  ASSERT_TRUE(holder.ok());
  const Status written = WriteWholeFile(path, Bytes(10, 9));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, ErrorCode::OpenFailed);
  EXPECT_EQ(written.error().detail, PathText(path) + " is in use by another program");
  holder->reset();
  EXPECT_EQ(*ReadWholeFile(path), (Bytes{1, 2, 3}));
}

TEST(WriteWholeFileTest, RefusesAPathInAMissingDirectory) {
  testing::TempDir dir;
  const Status written = WriteWholeFile(dir / "missing" / "out.bin", Bytes{1});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, ErrorCode::OpenFailed);
}

#ifndef _WIN32
TEST(ReadWholeFileTest, ReadsPastAReportedSizeOfZero) {
  // /proc files are plain files that report 0 bytes; an independent reader gives the text.
  const std::filesystem::path path = "/proc/version";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no /proc";
  ASSERT_EQ(std::filesystem::file_size(path), 0u);
  std::ifstream in(path, std::ios::binary);
  const Bytes expected((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(*ReadWholeFile(path), expected);
}

TEST(ReadWholeFileTest, ReadsAPipeToItsEnd) {
  // A pipe reports size 0; the whole stream must be read all the same.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  Bytes bytes(5 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(ends[1], bytes.data() + done, bytes.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::close(ends[1]);
  });
  auto read = ReadWholeFile("/dev/fd/" + std::to_string(ends[0]));
  writer.join();
  ::close(ends[0]);
  ASSERT_TRUE(read.ok()) << read.error().detail;
  EXPECT_EQ(*read, bytes);
}
#endif

TEST(ReadWholeFileTest, RefusesAMissingFileAndADirectory) {
  testing::TempDir dir;
  EXPECT_EQ(ReadWholeFile(dir / "missing").error().code, ErrorCode::OpenFailed);
  EXPECT_EQ(ReadWholeFile(dir.path()).error().code, ErrorCode::OpenFailed);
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
  EXPECT_EQ(second.error().code, ErrorCode::OpenFailed);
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
