// The written image: raw sectors with valid headers and tails, the ISO 9660 structures
// where the tools look for them, the files at their extents, holes where nothing is.
#include "demo/synthetic_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "demo/disc_content.h"
#include "demo/entd_fixture.h"
#include "toolkit/byte_order.h"
#include "toolkit/file.h"
#include "disc/sectors/sector_ecc.h"
#include "toolkit/testing/temp_dir.h"

namespace demo {
namespace {

constexpr std::size_t kRaw = disc::RawSectorLayout::kSectorBytes;
constexpr std::size_t kUser = disc::RawSectorLayout::kUserDataBytes;

class ImageReader {
 public:
  explicit ImageReader(const std::filesystem::path& path) {
    auto file = toolkit::OpenFile(path, toolkit::FileAccess::ReadShared);
    EXPECT_TRUE(file.ok());
    if (file) file_ = std::move(*file);
  }
  std::uint64_t Size() { return file_ ? file_->Size().value() : 0; }
  disc::RawSector Raw(Lba lba) {
    disc::RawSector sector{};
    if (file_) {
      EXPECT_EQ(file_->ReadAt(disc::SectorOffset(lba), sector).value(), kRaw);
    }
    return sector;
  }
  std::vector<std::uint8_t> User(Lba lba, std::uint32_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < count; ++i) {
      const disc::RawSector sector = Raw(lba + i);
      bytes.insert(bytes.end(), sector.begin() + 24, sector.begin() + 24 + kUser);
    }
    return bytes;
  }

 private:
  std::unique_ptr<toolkit::File> file_;
};

// The sector as the encoder makes it for its own user data and submode.
bool IsValidSector(const disc::RawSector& sector, Lba lba) {
  const disc::UserDataSpan user(sector.data() + 24, kUser);
  return sector == disc::BuildMode2Form1Sector(lba, user, sector[18]) && sector[18] == sector[22] &&
         (sector[18] == disc::kSubmodeData || sector[18] == disc::kSubmodeEndOfFile);
}

class SyntheticImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new toolkit::testing::TempDir();
    path_ = new std::filesystem::path(*dir_ / "kessa.img");
    ASSERT_TRUE(WriteSyntheticImage(*path_, {kMinimumSectorCount, SectorFill::kUsedSectors}).ok());
  }
  static void TearDownTestSuite() {
    delete path_;
    delete dir_;
  }
  static toolkit::testing::TempDir* dir_;
  static std::filesystem::path* path_;
};
toolkit::testing::TempDir* SyntheticImageTest::dir_ = nullptr;
std::filesystem::path* SyntheticImageTest::path_ = nullptr;

TEST_F(SyntheticImageTest, HasTheRequestedSizeAndValidSectorsWhereWritten) {
  ImageReader image(*path_);
  EXPECT_EQ(image.Size(), std::uint64_t{kMinimumSectorCount} * kRaw);
  for (const SectorRange& range : UsedSectorRanges(kMinimumSectorCount)) {
    for (Lba lba = range.first; lba < range.end; ++lba) {
      ASSERT_TRUE(IsValidSector(image.Raw(lba), lba)) << "sector " << lba;
    }
  }
  // Room behind the files has whole empty sectors; further on the file system keeps a hole.
  EXPECT_TRUE(IsValidSector(image.Raw(SpriteAreaEnd() + 1000), SpriteAreaEnd() + 1000));
  EXPECT_EQ(image.Raw(10'000), disc::RawSector{});
}

TEST_F(SyntheticImageTest, UsedRangesCoverEveryExtentAndTheLastSector) {
  const std::vector<SectorRange> ranges = UsedSectorRanges(kMinimumSectorCount);
  auto covered = [&](Lba lba) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const SectorRange& r) { return r.first <= lba && lba < r.end; });
  };
  for (const DiscExtent& extent : BuildDiscContent(kMinimumSectorCount)) {
    EXPECT_TRUE(covered(extent.lba) && covered(extent.lba + extent.Sectors() - 1)) << extent.name;
  }
  EXPECT_TRUE(covered(kMinimumSectorCount - 1));
  for (std::size_t i = 1; i < ranges.size(); ++i) EXPECT_LT(ranges[i - 1].end, ranges[i].first) << "rising, apart";
  EXPECT_TRUE(covered(SpriteAreaEnd() + 1023));
  EXPECT_FALSE(covered(SpriteAreaEnd() + 1024));
}

TEST_F(SyntheticImageTest, LastSectorOfEachFileEndsTheRecord) {
  ImageReader image(*path_);
  const SpriteFile& sprite = SpriteFiles()[2];
  const Lba last = sprite.lba + static_cast<Lba>(disc::SectorsFor(sprite.size)) - 1;
  EXPECT_EQ(image.Raw(sprite.lba)[18], disc::kSubmodeData);
  EXPECT_EQ(image.Raw(last - 1)[18], disc::kSubmodeData);
  EXPECT_EQ(image.Raw(last)[18], disc::kSubmodeEndOfFile);
  EXPECT_EQ(image.Raw(EntdFileLba(0) + 39)[18], disc::kSubmodeEndOfFile);
  EXPECT_EQ(image.Raw(EntdFileLba(1))[18], disc::kSubmodeData);
}

TEST_F(SyntheticImageTest, VolumeDescriptorAndPathTableLocateTheSpriteDirectory) {
  ImageReader image(*path_);
  const std::vector<std::uint8_t> pvd = image.User(16, 1);
  EXPECT_EQ(pvd[0], 1);
  EXPECT_EQ(std::string(pvd.begin() + 1, pvd.begin() + 6), "CD001");
  EXPECT_EQ(std::string(pvd.begin() + 40, pvd.begin() + 50), "KESSA_DEMO");
  EXPECT_EQ(toolkit::read_both_endian32(pvd, 80), kMinimumSectorCount);
  EXPECT_EQ(toolkit::read_be32(pvd, 148), kMPathTableLba);
  EXPECT_EQ(toolkit::read_both_endian32(pvd, 156 + 2), kRootDirectoryLba);
  EXPECT_EQ(std::string(pvd.begin() + 1024, pvd.begin() + 1032), "CD-XA001");
  const std::vector<std::uint8_t> terminator = image.User(17, 1);
  EXPECT_EQ(terminator[0], 255);

  const std::vector<std::uint8_t> m_table = image.User(20, 1);
  EXPECT_EQ(toolkit::read_be32(m_table, 12), kSpriteDirectoryLba);  // what the sprite tools read
  const std::vector<std::uint8_t> l_table = image.User(18, 1);
  EXPECT_EQ(toolkit::read_le32(l_table, 12), kSpriteDirectoryLba);
}

TEST_F(SyntheticImageTest, SpriteRecordsPointAtTheSpriteFiles) {
  ImageReader image(*path_);
  const std::vector<std::uint8_t> directory = image.User(kSpriteDirectoryLba, kSpriteDirectorySectors);
  for (const SpriteFile& sprite : SpriteFiles()) {
    SCOPED_TRACE(sprite.name);
    const std::size_t at = kSpriteSlots[sprite.position].record_offset;
    EXPECT_EQ(toolkit::read_both_endian32(directory, at + 2), sprite.lba);
    EXPECT_EQ(toolkit::read_both_endian32(directory, at + 10), sprite.size);
    EXPECT_EQ(std::string(directory.begin() + static_cast<std::ptrdiff_t>(at + 33),
                          directory.begin() + static_cast<std::ptrdiff_t>(at + 33 + directory[at + 32])),
              sprite.name + ";1");
    std::vector<std::uint8_t> data = image.User(sprite.lba, sprite.usable_sectors);
    const std::vector<std::uint8_t> expected = SpriteFileBytes(sprite);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin()));
    EXPECT_TRUE(std::all_of(data.begin() + expected.size(), data.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

TEST_F(SyntheticImageTest, BattleEntityFilesSitAtTheirFixedSectors) {
  ImageReader image(*path_);
  for (std::uint32_t file = 0; file < kEntdFileCount; ++file) {
    EXPECT_EQ(image.User(60'353 + 40 * file, 40), BuildEntdFile(file)) << file;
  }
}

TEST(SyntheticImage, EverySectorFillWritesValidEmptySectors) {
  toolkit::testing::TempDir dir;
  const auto path = dir / "full.img";
  ASSERT_TRUE(WriteSyntheticImage(path, {kMinimumSectorCount, SectorFill::kEverySector}).ok());
  ImageReader image(path);
  EXPECT_EQ(image.Size(), std::uint64_t{kMinimumSectorCount} * kRaw);
  for (const Lba lba : {Lba{0}, Lba{15}, Lba{31}, Lba{3312}, Lba{10'000}, Lba{60'352}, Lba{60'512}}) {
    EXPECT_TRUE(IsValidSector(image.Raw(lba), lba)) << lba;
  }
}

TEST(SyntheticImage, RefusesSectorCountsOutsideTheLimits) {
  toolkit::testing::TempDir dir;
  for (const std::uint32_t sectors : {0u, kMinimumSectorCount - 1, kMaximumSectorCount + 1}) {
    const toolkit::Status written = WriteSyntheticImage(dir / "x.img", {sectors, SectorFill::kUsedSectors});
    EXPECT_FALSE(written.ok()) << sectors;
    EXPECT_EQ(written.error().code, toolkit::ErrorCode::OutOfRange);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.img"));
  }
}

TEST(SyntheticImage, ReportsAFileThatCannotBeCreated) {
  toolkit::testing::TempDir dir;
  const toolkit::Status written = WriteSyntheticImage(dir / "missing" / "x.img", {});
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, toolkit::ErrorCode::OpenFailed);
}

TEST(SyntheticImage, GameSizeImageHasTheGamesSizeAndItsLastSector) {
  toolkit::testing::TempDir dir;
  const auto path = dir / "game.img";
  ASSERT_TRUE(WriteSyntheticImage(path, {}).ok());
  ImageReader image(path);
  EXPECT_EQ(image.Size(), disc::kGameImageBytes);
  EXPECT_TRUE(IsValidSector(image.Raw(kGameSectorCount - 1), kGameSectorCount - 1));
  EXPECT_EQ(toolkit::read_both_endian32(image.User(16, 1), 80), kGameSectorCount);
}

}  // namespace
}  // namespace demo
