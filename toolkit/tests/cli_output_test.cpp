#include "toolkit/cli_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace toolkit::cli {
namespace {

using Bytes = std::vector<std::uint8_t>;

#ifndef _WIN32
TEST(DescriptorBufferTest, AFullDeviceMakesTheStreamFailWithTheReason) {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  {
    DescriptorBuffer buffer(full);
    std::ostream out(&buffer);
    std::ostringstream err;
    out << "a report line\n";
    EXPECT_FALSE(FinishOutput({out, err}));
    EXPECT_EQ(buffer.failure(), std::strerror(ENOSPC));
    EXPECT_EQ(err.str(), "kessa: cannot write to standard output (" + std::string(std::strerror(ENOSPC)) + ")\n");
    // Every later write is refused too, so nothing after the failure passes for success.
    out.clear();
    out << "more";
    out.flush();
    EXPECT_FALSE(out.good());
  }
  ::close(full);
}

TEST(DescriptorBufferTest, PassesEveryByteThrough) {
  testing::TempDir dir;
  const auto path = dir / "out.bin";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string bytes(200'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  {
    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    out << 'x';
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out << "\r\n";
    std::ostringstream err;
    EXPECT_TRUE(FinishOutput({out, err}));
    EXPECT_EQ(err.str(), "");
  }
  ::close(fd);
  auto back = ReadWholeFile(path);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(std::string(back->begin(), back->end()), "x" + bytes + "\r\n");
}
#endif

TEST(WriteOutputFileTest, DashWritesTheBytesToStandardOutputUnchanged) {
  std::ostringstream out, err;
  const Bytes bytes{0x0A, 0x0D, 0x00, 0x1A, 0xFF};
  ASSERT_TRUE(WriteOutputFile("-", bytes, {out, err}).ok());
  EXPECT_EQ(out.str(), std::string("\x0A\x0D\x00\x1A\xFF", 5));
  EXPECT_EQ(OutputName("-"), "standard output");
}

TEST(WriteOutputFileTest, AFileIsReplacedWhole) {
  testing::TempDir dir;
  std::ostringstream out, err;
  const auto path = dir / "out.bin";
  ASSERT_TRUE(WriteWholeFile(path, Bytes(5000, 1)).ok());
  ASSERT_TRUE(WriteOutputFile(PathText(path), Bytes{1, 2}, {out, err}).ok());
  EXPECT_EQ(*ReadWholeFile(path), (Bytes{1, 2}));
  EXPECT_EQ(out.str(), "");
}

TEST(ProgressTest, DrawsInPlaceAndClearsTheLineOnlyWhenWanted) {
  std::ostringstream out, err;
  {
    Progress progress({out, err, false, /*progress=*/true}, "writing", 200);
    progress.Update(0);
    progress.Update(1);  // still 0%: not redrawn
    progress.Update(100);
    progress.Update(200);
  }
  EXPECT_EQ(err.str(), "\rwriting: 0%\rwriting: 50%\rwriting: 100%\r             \r");

  for (const bool quiet : {false, true}) {
    std::ostringstream silent;
    {
      Progress progress({out, silent, quiet, /*progress=*/quiet}, "writing", 10);
      progress.Update(5);
    }
    EXPECT_EQ(silent.str(), "") << (quiet ? "-q" : "not a terminal");
  }
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace toolkit::cli
