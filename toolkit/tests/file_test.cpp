#include "toolkit/file.h"

#include <gtest/gtest.h>

#include "toolkit/testing/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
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

TEST(OpenFileTest, AWriterIsSeenWhileItLivesAndReadersStillReadEveryByte) {
  testing::TempDir dir;
  const auto path = dir / "image.img";
  const Bytes bytes(5000, 7);
  ASSERT_TRUE(WriteWholeFile(path, bytes).ok());
  EXPECT_FALSE(IsHeldByWriter(path));
  EXPECT_FALSE(IsHeldByWriter(dir / "missing.img"));
  auto writer = OpenFile(path, FileAccess::ReadWriteImage);
  ASSERT_TRUE(writer.ok()) << writer.error().detail;
  EXPECT_TRUE(IsHeldByWriter(path));
  auto reader = OpenFile(path, FileAccess::ReadImage);
  ASSERT_TRUE(reader.ok()) << reader.error().detail;
  Bytes read(bytes.size());
  auto got = (*reader)->ReadAt(0, read);
  ASSERT_TRUE(got.ok()) << got.error().detail;
  EXPECT_EQ(*got, bytes.size());
  EXPECT_EQ(read, bytes);
  writer->reset();
  EXPECT_FALSE(IsHeldByWriter(path));
}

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

// The kernel's own table of locks (/proc/locks) lines for the file at path.
std::vector<std::string> KernelLocksOn(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream table("/proc/locks");
  std::vector<std::string> lines;
  for (std::string line; std::getline(table, line);) {
    if (line.find(inode) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(OpenFileTest, AWriterHoldsAnOpenFileRecordLockOnTheWriterByte) {
  if (!std::filesystem::exists("/proc/locks")) GTEST_SKIP() << "no /proc/locks";
  testing::TempDir dir;
  const auto path = dir / "image.img";
  ASSERT_TRUE(WriteWholeFile(path, Bytes(100, 3)).ok());
  auto writer = OpenFile(path, FileAccess::ReadWriteImage);
  ASSERT_TRUE(writer.ok()) << writer.error().detail;
  const std::string byte = " 4611686018427387904 4611686018427387904";  // 2^62, first and last
  bool listed = false;
  for (const std::string& line : KernelLocksOn(path)) {
    listed = listed || (line.find("OFDLCK") != std::string::npos && line.find("WRITE") != std::string::npos &&
                        line.ends_with(byte));
  }
  EXPECT_TRUE(listed) << "the kernel lists no OFD write lock of byte 2^62";
  writer->reset();
  EXPECT_TRUE(KernelLocksOn(path).empty()) << "the locks end with the file";
}

// Another process holding byte 2^62 with a process-associated record lock, as Wine's
// server holds a Windows program's LockFileEx, until it is let go.
class RecordLockHolder {
 public:
  explicit RecordLockHolder(const std::filesystem::path& path) {
    int locked[2];
    if (::pipe(locked) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(locked[0]);
      ::close(release_[1]);
      const int fd = ::open(path.c_str(), O_RDWR);
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = static_cast<off_t>(std::uint64_t{1} << 62);
      range.l_len = 1;
      const char answer = fd >= 0 && ::fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
      static_cast<void>(::write(locked[1], &answer, 1));
      char ignored = 0;
      static_cast<void>(::read(release_[0], &ignored, 1));  // until the test lets go
      ::_exit(0);
    }
    ::close(locked[1]);
    ::close(release_[0]);
    char answer = 'n';
    holds_ = ::read(locked[0], &answer, 1) == 1 && answer == 'y';
    ::close(locked[0]);
  }
  ~RecordLockHolder() { Release(); }
  RecordLockHolder(const RecordLockHolder&) = delete;
  RecordLockHolder& operator=(const RecordLockHolder&) = delete;

  bool holds() const { return holds_; }
  // Ends the holder and waits for it, so its lock is gone.
  void Release() {
    if (pid_ <= 0) return;
    ::close(release_[1]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holds_ = false;
};

TEST(OpenFileTest, ARecordLockOnTheWriterByteRefusesAWriter) {
  testing::TempDir dir;
  const auto path = dir / "image.img";
  ASSERT_TRUE(WriteWholeFile(path, Bytes(100, 3)).ok());
  RecordLockHolder holder(path);
  ASSERT_TRUE(holder.holds());

  auto writer = OpenFile(path, FileAccess::ReadWriteImage);
  ASSERT_FALSE(writer.ok());
  EXPECT_EQ(writer.error().detail, PathText(path) + " is in use by another program");
  EXPECT_TRUE(IsHeldByWriter(path));
  EXPECT_TRUE(OpenFile(path, FileAccess::ReadImage).ok()) << "readers still read";

  holder.Release();
  EXPECT_FALSE(IsHeldByWriter(path));
  EXPECT_TRUE(OpenFile(path, FileAccess::ReadWriteImage).ok()) << "the lock ends with its holder";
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
