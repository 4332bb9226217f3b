#include "corvane/entity_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "corvane/tests/test_image.h"
#include "toolkit/testing/temp_dir.h"

namespace corvane {
namespace {

using testing::Bytes;
using disc::kGameImageBytes;

Bytes StoreBytes(const EntdStore& store) { return Bytes(store.bytes().begin(), store.bytes().end()); }

EntdStore FilledStore(std::uint8_t value) {
  EntdStore store;
  std::fill(store.bytes().begin(), store.bytes().end(), value);
  return store;
}

class EntityFilesTest : public ::testing::Test {
 protected:
  disc::DiscImage MakeAndOpen(std::uint64_t size) {
    testing::MakeImage(image_path_, size);
    auto image = disc::DiscImage::Open(image_path_);
    if (!image) throw std::runtime_error(toolkit::ErrorText(image.error()));
    return std::move(*image);
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path image_path_ = dir_ / "kessa.img";
  std::filesystem::path export_dir_ = dir_.path();
};

TEST_F(EntityFilesTest, LoadReadsExactlyTheUserDataOfSectors60353To60512) {
  disc::DiscImage image = MakeAndOpen(kGameImageBytes);
  EntdStore store;
  ASSERT_TRUE(LoadEntityFiles(image, /*check_size=*/true, store).ok());
  EXPECT_EQ(StoreBytes(store), testing::PatternStore());
}

struct SizeCase {
  std::int64_t size_delta;  // from the game's size
  bool check_size;
  bool loads;
};

class EntityFilesSizeTest : public EntityFilesTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(EntityFilesSizeTest, TheSizeCheckRefusesOtherSizesAndLeavesTheStoreAlone) {
  const SizeCase c = GetParam();
  disc::DiscImage image = MakeAndOpen(static_cast<std::uint64_t>(static_cast<std::int64_t>(kGameImageBytes) + c.size_delta));
  EntdStore store = FilledStore(0xAB);
  const toolkit::Status loaded = LoadEntityFiles(image, c.check_size, store);
  EXPECT_EQ(loaded.ok(), c.loads);
  if (c.loads) {
    EXPECT_EQ(StoreBytes(store), testing::PatternStore());
  } else {
    EXPECT_EQ(loaded.error().code, toolkit::ErrorCode::BadFormat);
    EXPECT_EQ(store, FilledStore(0xAB));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EntityFilesSizeTest,
                         ::testing::Values(SizeCase{0, true, true}, SizeCase{1, true, false}, SizeCase{-1, true, false},
                                           SizeCase{0, false, true}, SizeCase{1, false, true}));

TEST_F(EntityFilesTest, AShortImageLoadsAsFarAsItGoesAndRefusesTheWriteBack) {
  // The image ends 100 bytes into the user data of sector 60440 (inside ENTD3.ENT).
  constexpr disc::Lba kLastLba = 60440;
  const std::uint64_t size = disc::UserDataOffset(kLastLba) + 100;
  disc::DiscImage image = MakeAndOpen(size);
  EntdStore store = FilledStore(0xCD);
  ASSERT_TRUE(LoadEntityFiles(image, /*check_size=*/false, store).ok());

  Bytes expected = testing::PatternStore();
  const std::size_t read_up_to = (kLastLba - kEntityFiles[0].first_lba) * disc::RawSectorLayout::kUserDataBytes + 100;
  std::fill(expected.begin() + static_cast<std::ptrdiff_t>(read_up_to), expected.end(), std::uint8_t{0xCD});
  EXPECT_EQ(StoreBytes(store), expected);

  const Bytes before = testing::ReadAll(image_path_);
  const WriteBackOutcome outcome = WriteBackEntityFiles(image, FilledStore(0x11), export_dir_);
  ASSERT_FALSE(outcome.image.ok());
  EXPECT_EQ(outcome.image.error().code, toolkit::ErrorCode::Refused);
  EXPECT_NE(outcome.image.error().detail.find("60512"), std::string::npos) << outcome.image.error().detail;
  EXPECT_EQ(testing::ReadAll(image_path_), before);
  EXPECT_FALSE(std::filesystem::exists(export_dir_ / "ENTD1.ENT"));
}

TEST_F(EntityFilesTest, AnImageEndingRightAfterSector60512CanBeWrittenBack) {
  {
    disc::DiscImage image = MakeAndOpen(testing::kSmallestImage);
    EXPECT_TRUE(ImageHoldsEntityFiles(image));
    EXPECT_TRUE(WriteEntityFiles(image, FilledStore(0x22)).ok());
    EXPECT_EQ(std::filesystem::file_size(image_path_), testing::kSmallestImage);
  }
  disc::DiscImage shorter = MakeAndOpen(testing::kSmallestImage - 1);
  EXPECT_FALSE(ImageHoldsEntityFiles(shorter));
}

TEST_F(EntityFilesTest, AWriteBackWithoutEditsLeavesTheImageByteIdentical) {
  disc::DiscImage image = MakeAndOpen(testing::kSmallestImage);
  EntdStore store;
  ASSERT_TRUE(LoadEntityFiles(image, /*check_size=*/false, store).ok());
  const Bytes before = testing::PatternWindow(image_path_);
  const WriteBackOutcome outcome = WriteBackEntityFiles(image, store, export_dir_);
  ASSERT_TRUE(outcome.image.ok());
  ASSERT_TRUE(outcome.export_files.ok());
  EXPECT_EQ(testing::PatternWindow(image_path_), before);
  EXPECT_EQ(std::filesystem::file_size(image_path_), testing::kSmallestImage);
  EXPECT_TRUE(testing::ZeroOutsideWindow(image_path_));
}

TEST_F(EntityFilesTest, AWriteBackChangesOnlyTheUserDataOfTheEntitySectorsAndExportsEachFile) {
  disc::DiscImage image = MakeAndOpen(testing::kSmallestImage);
  EntdStore store;
  const Bytes loaded = testing::PatternStore();
  for (std::size_t i = 0; i < kStoreBytes; ++i) store.bytes()[i] = static_cast<std::uint8_t>(~loaded[i] + i % 3);
  const Bytes before = testing::PatternWindow(image_path_);
  const WriteBackOutcome outcome = WriteBackEntityFiles(image, store, export_dir_);
  ASSERT_TRUE(outcome.image.ok());
  ASSERT_TRUE(outcome.export_files.ok());

  const Bytes after = testing::PatternWindow(image_path_);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::uint64_t offset = testing::kPatternBegin + i;
    const std::uint64_t lba = offset / disc::RawSectorLayout::kSectorBytes;
    const std::uint64_t within = offset % disc::RawSectorLayout::kSectorBytes;
    const bool user_data = within >= disc::RawSectorLayout::kHeaderBytes &&
                           within < disc::RawSectorLayout::kHeaderBytes + disc::RawSectorLayout::kUserDataBytes;
    if (lba >= kEntityFiles[0].first_lba && lba <= kLastEntityLba && user_data) {
      const std::size_t store_offset = (lba - kEntityFiles[0].first_lba) * disc::RawSectorLayout::kUserDataBytes +
                                       (within - disc::RawSectorLayout::kHeaderBytes);
      ASSERT_EQ(after[i], store.bytes()[store_offset]) << "byte " << offset;
    } else {
      ASSERT_EQ(after[i], before[i]) << "byte " << offset << " outside the user data was changed";
    }
  }
  EXPECT_TRUE(testing::ZeroOutsideWindow(image_path_));

  for (std::size_t f = 0; f < kEntityFileCount; ++f) {
    const Bytes exported = testing::ReadAll(export_dir_ / kEntityFiles[f].name);
    Bytes sectors;
    for (disc::Lba lba = kEntityFiles[f].first_lba; lba < kEntityFiles[f].first_lba + kSectorsPerFile; ++lba) {
      const Bytes user = testing::ReadRange(image_path_, disc::UserDataOffset(lba), disc::RawSectorLayout::kUserDataBytes);
      sectors.insert(sectors.end(), user.begin(), user.end());
    }
    EXPECT_EQ(exported.size(), kEntityFileBytes) << kEntityFiles[f].name;
    EXPECT_EQ(exported, sectors) << kEntityFiles[f].name;
  }
}

TEST_F(EntityFilesTest, AnExportFileThatCannotBeCreatedIsNamedAndTheImageStaysWritten) {
  disc::DiscImage image = MakeAndOpen(testing::kSmallestImage);
  std::filesystem::create_directory(export_dir_ / "ENTD2.ENT");  // cannot be created as a file
  { std::ofstream(export_dir_ / "ENTD3.ENT") << "old"; }
  const EntdStore store = FilledStore(0x5E);

  const WriteBackOutcome outcome = WriteBackEntityFiles(image, store, export_dir_);
  ASSERT_TRUE(outcome.image.ok());
  ASSERT_FALSE(outcome.export_files.ok());
  EXPECT_EQ(outcome.export_files.failed_file, "ENTD2.ENT");
  EXPECT_EQ(std::filesystem::file_size(export_dir_ / "ENTD1.ENT"), 0u);
  EXPECT_EQ(testing::ReadAll(export_dir_ / "ENTD3.ENT"), Bytes({'o', 'l', 'd'}));
  EXPECT_FALSE(std::filesystem::exists(export_dir_ / "ENTD4.ENT"));
  EXPECT_EQ(testing::ReadRange(image_path_, disc::UserDataOffset(60353), 4), Bytes(4, 0x5E));
  EXPECT_EQ(testing::ReadRange(image_path_, disc::UserDataOffset(60512) + 2047, 1), Bytes(1, 0x5E));
}

TEST_F(EntityFilesTest, AFailedImageWriteIsReportedAndNothingIsExported) {
  testing::MakeImage(image_path_, testing::kSmallestImage);
  // An image opened for reading only: every write into it fails.
  auto file = toolkit::OpenFile(image_path_, toolkit::FileAccess::ReadShared);
  ASSERT_TRUE(file.ok());
  disc::DiscImage image(std::move(*file), image_path_, testing::kSmallestImage);
  const Bytes before = testing::PatternWindow(image_path_);

  const WriteBackOutcome outcome = WriteBackEntityFiles(image, FilledStore(0x33), export_dir_);
  EXPECT_FALSE(outcome.image.ok());
  EXPECT_FALSE(std::filesystem::exists(export_dir_ / "ENTD1.ENT"));
  EXPECT_EQ(testing::PatternWindow(image_path_), before);
}

}  // namespace
}  // namespace corvane
