#include "disc/image/disc_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "toolkit/testing/temp_dir.h"

namespace disc {
namespace {

using toolkit::WriteWholeFile;
using toolkit::ReadWholeFile;
namespace testing = toolkit::testing;

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSector = RawSectorLayout::kSectorBytes;
constexpr std::size_t kUser = RawSectorLayout::kUserDataBytes;

// An image of `sectors` raw sectors where every byte is non-zero and depends on its
// position, so a shifted or overwritten header or tail shows up in a comparison.
Bytes PatternedImage(std::size_t sectors, std::size_t extra_bytes = 0) {
  Bytes bytes(sectors * kSector + extra_bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + i / 2352) % 251);
  return bytes;
}

Bytes Filled(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), seed);
  return bytes;
}

bool InsideUserData(std::size_t offset) {
  const std::size_t within = offset % kSector;
  return within >= RawSectorLayout::kHeaderBytes && within < RawSectorLayout::kHeaderBytes + kUser;
}

class DiscImageTest : public ::testing::Test {
 protected:
  DiscImage OpenWith(const Bytes& content) {
    EXPECT_TRUE(WriteWholeFile(path_, content).ok());
    auto image = DiscImage::Open(path_);
    EXPECT_TRUE(image.ok());
    return std::move(*image);
  }
  // Read with the C runtime, which shares write access, so the open image may stay open.
  Bytes FileBytes() {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "image.img";
};

TEST_F(DiscImageTest, AddressesSectorsFromTheFirstByte) {
  EXPECT_EQ(SectorOffset(0), 0u);
  EXPECT_EQ(UserDataOffset(16), 37'656u);
  EXPECT_EQ(SectorOffset(60353), 141'950'256u);
  EXPECT_EQ(UserDataOffset(60353), 141'950'280u);
  // Past the reach of a signed 32-bit position.
  EXPECT_EQ(SectorOffset(913'046), 2'147'484'192u);
}

TEST_F(DiscImageTest, ReadsTheUserDataWindowsOfAnArea) {
  const Bytes content = PatternedImage(8);
  DiscImage image = OpenWith(content);
  Bytes data(3 * kUser, 0);
  ASSERT_TRUE(ReadUserData(image, 2, 3, data).ok());
  for (std::size_t i = 0; i < 3; ++i) {
    const auto expected = content.begin() + static_cast<std::ptrdiff_t>((2 + i) * kSector + 24);
    EXPECT_TRUE(std::equal(expected, expected + kUser, data.begin() + static_cast<std::ptrdiff_t>(i * kUser)))
        << "sector " << 2 + i;
  }
}

TEST_F(DiscImageTest, ReadPastTheEndLeavesTheBufferAsItWas) {
  DiscImage image = OpenWith(PatternedImage(2));
  Bytes data(3 * kUser, 0xEE);
  ASSERT_TRUE(ReadUserData(image, 1, 3, data).ok());
  EXPECT_NE(data[0], 0xEE);
  EXPECT_TRUE(std::all_of(data.begin() + kUser, data.end(), [](auto b) { return b == 0xEE; }));
}

TEST_F(DiscImageTest, InPlaceWriteChangesOnlyUserDataAndReadsBack) {
  const Bytes before = PatternedImage(300);
  DiscImage image = OpenWith(before);
  // More sectors than one transfer chunk, so chunk boundaries are crossed.
  const Bytes data = Filled(280 * kUser, 3);
  ASSERT_TRUE(WriteUserData(image, 10, 280, data).ok());

  Bytes back(280 * kUser);
  ASSERT_TRUE(ReadUserData(image, 10, 280, back).ok());
  EXPECT_EQ(back, data);

  const Bytes after = FileBytes();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const bool in_area = i >= 10 * kSector && i < 290 * kSector;
    if (!(in_area && InsideUserData(i))) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
}

TEST_F(DiscImageTest, WriteRunningPastTheEndAppendsWholeSectors) {
  const Bytes before = PatternedImage(10);
  DiscImage image = OpenWith(before);
  const Bytes data = Filled(4 * kUser, 9);
  ASSERT_TRUE(WriteUserData(image, 8, 4, data).ok());

  const Bytes after = FileBytes();
  ASSERT_EQ(after.size(), 12 * kSector);
  EXPECT_EQ(image.size(), 12 * kSector);
  // Sectors 8 and 9 keep their headers and tails.
  for (std::size_t i = 0; i < 10 * kSector; ++i) {
    if (!InsideUserData(i) || i < 8 * kSector) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  // Sectors 10 and 11 are whole sectors with zero header and tail.
  for (std::size_t i = 10 * kSector; i < after.size(); ++i) {
    if (!InsideUserData(i)) {
      ASSERT_EQ(after[i], 0) << "byte " << i;
    }
  }
  Bytes back(4 * kUser);
  ASSERT_TRUE(ReadUserData(image, 8, 4, back).ok());
  EXPECT_EQ(back, data);
}

TEST_F(DiscImageTest, AppendAtTheEndGrowsByWholeSectors) {
  DiscImage image = OpenWith(PatternedImage(5));
  const Bytes data = Filled(2 * kUser, 1);
  ASSERT_TRUE(AppendSectors(image, 5, 2, data).ok());
  const Bytes after = FileBytes();
  ASSERT_EQ(after.size(), 7 * kSector);
  for (std::size_t i = 5 * kSector; i < after.size(); ++i) {
    const std::size_t within = (i - 5 * kSector) % kSector;
    const std::size_t sector = (i - 5 * kSector) / kSector;
    const std::uint8_t expected = InsideUserData(i) ? data[sector * kUser + within - 24] : 0;
    ASSERT_EQ(after[i], expected) << "byte " << i;
  }
}

TEST_F(DiscImageTest, AppendBeyondTheEndLeavesAZeroGap) {
  DiscImage image = OpenWith(PatternedImage(5));
  ASSERT_TRUE(AppendSectors(image, 8, 1, Filled(kUser, 1)).ok());
  const Bytes after = FileBytes();
  ASSERT_EQ(after.size(), 9 * kSector);
  EXPECT_TRUE(std::all_of(after.begin() + 5 * kSector, after.begin() + 8 * kSector, [](auto b) { return b == 0; }));
}

TEST_F(DiscImageTest, AppendRefusesAnAreaInsideTheImage) {
  const Bytes before = PatternedImage(5);
  DiscImage image = OpenWith(before);
  EXPECT_FALSE(AppendSectors(image, 4, 1, Filled(kUser, 1)).ok());
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(DiscImageTest, AreaHasDataLooksOnlyAtUserData) {
  Bytes content = PatternedImage(6);
  for (std::size_t s = 0; s < 6; ++s) std::fill_n(content.begin() + static_cast<std::ptrdiff_t>(s * kSector + 24), kUser, 0);
  content[4 * kSector + 24 + 2047] = 1;
  DiscImage image = OpenWith(content);
  EXPECT_FALSE(*AreaHasData(image, 0, 4));
  EXPECT_TRUE(*AreaHasData(image, 3, 2));
  EXPECT_FALSE(*AreaHasData(image, 5, 10));  // runs past the end: counts as empty
}

TEST_F(DiscImageTest, ChecksTheGameImageSizeExactly) {
  for (std::uint64_t size : {kGameImageBytes - 1, kGameImageBytes, kGameImageBytes + 1}) {
    DiscImage image(nullptr, "sized", size);
    EXPECT_EQ(CheckImageSize(image), size == kGameImageBytes) << size;
  }
}

TEST_F(DiscImageTest, RefusesABufferThatIsNotWholeSectors) {
  const Bytes before = PatternedImage(3);
  DiscImage image = OpenWith(before);
  EXPECT_FALSE(WriteUserData(image, 0, 1, Filled(kUser - 1, 1)).ok());
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(DiscImageTest, FailsToOpenAMissingImage) {
  auto image = DiscImage::Open(dir_ / "missing.img");
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error().code, ErrorCode::OpenFailed);
}

}  // namespace
}  // namespace disc
