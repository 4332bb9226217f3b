#include "sheetbuilder/sprite_files.h"

#include <gtest/gtest.h>

#include <memory>

#include "sheetbuilder/sprite_loads.h"
#include "sheetbuilder/tests/sprite_fixtures.h"
#include "sheetbuilder/tests/zero_run_test_support.h"
#include "toolkit/testing/temp_dir.h"

namespace sheetbuilder {
namespace {

using namespace testing;

Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t size) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
}

// sheet_rows (game order, 128 bytes a row) with bytes 40-63 of 32 rows from first_row
// replaced by the portrait's rows.
Bytes WithPortrait(Bytes sheet_rows, const SpriteBuild& build, std::size_t first_row) {
  for (std::size_t r = 0; r < kPortraitHeight; ++r) {
    std::copy_n(build.portrait.begin() + static_cast<std::ptrdiff_t>(r * kPortraitRowBytes), kPortraitRowBytes,
                sheet_rows.begin() + static_cast<std::ptrdiff_t>((first_row + r) * kSheetRowBytes + 40));
  }
  return sheet_rows;
}

class SpriteFilesTest : public ::testing::Test {
 protected:
  Bytes WriteSpr() {
    EXPECT_TRUE(WriteSprFile(*build_, spr_).ok());
    return Load(spr_);
  }
  Bytes WriteSp2() {
    EXPECT_TRUE(WriteSp2File(*build_, sp2_).ok());
    return Load(sp2_);
  }

  std::unique_ptr<SpriteBuild> build_ = std::make_unique<SpriteBuild>();
  toolkit::testing::TempDir dir_;
  std::filesystem::path spr_ = dir_ / "OUT.SPR";
  std::filesystem::path sp2_ = dir_ / "OUT.SP2";
};

TEST_F(SpriteFilesTest, SprOfNothingLoadedIsAllZero) {
  EXPECT_EQ(WriteSpr(), Bytes(37'376, 0));
}

TEST_F(SpriteFilesTest, Sp2OfNothingLoadedIsAllZero) {
  EXPECT_EQ(WriteSp2(), Bytes(32'768, 0));
}

TEST_F(SpriteFilesTest, SprWithOnlyTheWaitSheetHoldsItAtOffset0x200) {
  const PixelPicture wait = PatternPicture(256, 256, 8);
  ASSERT_TRUE(LoadMainSheetBitmap(*build_, BitmapFile(wait, ExactColors(1)), kWaitBitmap).ok());
  const Bytes spr = WriteSpr();
  ASSERT_EQ(spr.size(), 37'376u);
  EXPECT_EQ(Slice(spr, 0, 0x200), Bytes(0x200, 0));
  EXPECT_EQ(Slice(spr, 0x200, 0x8000), wait.GameOrder());
  EXPECT_EQ(Slice(spr, 0x8200, 0x1000), Bytes(0x1000, 0));
}

// With no face loaded the portrait is colour 0 and blanks pixels 80-127 of its rows.
TEST_F(SpriteFilesTest, NoFaceBlanksThePortraitAreaInBothFiles) {
  ASSERT_TRUE(SetMainSheet(*build_, Bytes(kMainSheetBytes, 0xFF)).ok());
  ASSERT_TRUE(SetAttack(*build_, Bytes(kAttackBytes, 0x77), {}).ok());
  const Bytes spr = WriteSpr();
  const Bytes sp2 = WriteSp2();
  for (std::size_t r = 0; r < kPortraitHeight; ++r) {
    const std::size_t spr_row = SprLayout::kLowerBlockOffset + r * kSheetRowBytes;
    EXPECT_EQ(Slice(spr, spr_row, 40), Bytes(40, 0x77)) << "row " << r;
    EXPECT_EQ(Slice(spr, spr_row + 40, 24), Bytes(24, 0)) << "row " << r;
    EXPECT_EQ(Slice(spr, spr_row + 64, 64), Bytes(64, 0x77)) << "row " << r;
    const std::size_t sp2_row = (200 + r) * kSheetRowBytes;
    EXPECT_EQ(Slice(sp2, sp2_row + 40, 24), Bytes(24, 0)) << "row " << r;
    EXPECT_EQ(Slice(sp2, sp2_row + 64, 64), Bytes(64, 0xFF)) << "row " << r;
  }
}

TEST_F(SpriteFilesTest, Sp2CarriesThePortraitInRows200To231) {
  const PixelPicture sheet = PatternPicture(256, 256, 5);
  ASSERT_TRUE(LoadMainSheetBitmap(*build_, BitmapFile(sheet, ExactColors(1)), kSp2Bitmap).ok());
  ASSERT_TRUE(LoadFaceBitmap(*build_, BitmapFile(toolkit::testing::AsymmetricPicture(32, 48), ExactColors(2))).ok());
  const Bytes sp2 = WriteSp2();
  ASSERT_EQ(sp2.size(), 32'768u);
  EXPECT_EQ(sp2, WithPortrait(sheet.GameOrder(), *build_, 200));
  // Portrait row 0 starts at byte 25640.
  EXPECT_EQ(Slice(sp2, 25'640, 24), Slice(Bytes(build_->portrait.begin(), build_->portrait.end()), 0, 24));
}

// The SP2 output leaves the portrait in the held main sheet, so a later SPR carries it
// in its sheet rows 200-231 as well as in the lower block.
TEST_F(SpriteFilesTest, SprAfterSp2CarriesThePortraitTwice) {
  const PixelPicture wait = PatternPicture(256, 256, 10);
  ASSERT_TRUE(LoadMainSheetBitmap(*build_, BitmapFile(wait, ExactColors(1)), kWaitBitmap).ok());
  ASSERT_TRUE(LoadFaceBitmap(*build_, BitmapFile(PatternPicture(32, 48, 3), ExactColors(2))).ok());
  const Bytes spr_before = WriteSpr();
  EXPECT_EQ(Slice(spr_before, 0x200, 0x8000), wait.GameOrder());
  WriteSp2();
  const Bytes spr_after = WriteSpr();
  EXPECT_EQ(Slice(spr_after, 0x200, 0x8000), WithPortrait(wait.GameOrder(), *build_, 200));
  EXPECT_EQ(Slice(spr_after, 0x8200, 0x1000), Slice(spr_before, 0x8200, 0x1000));
}

TEST_F(SpriteFilesTest, FullBuildPlacesEveryPart) {
  const PixelPicture attack = PatternPicture(256, 232, 2);
  const PixelPicture wait = PatternPicture(256, 256, 7);
  ASSERT_TRUE(LoadAttackBitmap(*build_, BitmapFile(attack, ExactColors(0))).ok());
  ASSERT_TRUE(LoadMainSheetBitmap(*build_, BitmapFile(wait, ExactColors(30)), kWaitBitmap).ok());
  ASSERT_TRUE(LoadFaceBitmap(*build_, BitmapFile(toolkit::testing::AsymmetricPicture(32, 48), ExactColors(8))).ok());
  for (const std::size_t slot : kPaletteFileSlots) {
    ASSERT_TRUE(LoadPaletteSlotFile(*build_, slot, PaletteFile(ExactColors(static_cast<unsigned>(slot)))).ok());
  }
  const Bytes spr = WriteSpr();
  ASSERT_GT(spr.size(), SprLayout::kFixedBytes);
  ASSERT_EQ(spr.size(), SprLayout::kFixedBytes + build_->zero_run_bytes);
  for (unsigned slot = 0; slot < kPaletteSlots; ++slot) {
    EXPECT_EQ(Slice(spr, 32 * slot, 32), ExactPaletteBytes(slot)) << "slot " << slot;
  }
  EXPECT_EQ(Slice(spr, 0x200, 0x8000), wait.GameOrder());
  EXPECT_EQ(Slice(spr, 0x8200, 0x1000), WithPortrait(SheetRows(attack, 200, 32), *build_, 0));
  const Bytes section = Slice(spr, 0x9200, spr.size() - 0x9200);
  const auto decoded = DecodeZeroRuns(section, 2 * kAttackEncodedBytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, SheetRows(attack, 0, 200));
  EXPECT_EQ(WriteSpr(), spr) << "a repeated output writes the same file";
}

TEST_F(SpriteFilesTest, AllZeroAttackGivesAFileOf37409Bytes) {
  ASSERT_TRUE(SetAttack(*build_, Bytes(kAttackBytes, 0), {}).ok());
  const Bytes spr = WriteSpr();
  ASSERT_EQ(spr.size(), 37'409u);
  EXPECT_EQ(spr.back(), 0x80);
}

TEST_F(SpriteFilesTest, WorstCaseAttackFitsWhole) {
  ASSERT_TRUE(SetAttack(*build_, Bytes(kAttackBytes, 0x10), {}).ok());
  EXPECT_EQ(build_->zero_run_bytes, 38'400u);
  EXPECT_EQ(WriteSpr().size(), SprLayout::kMaxFileBytes);
}

TEST_F(SpriteFilesTest, OutputThatCannotBeCreatedIsReportedAndNothingIsWritten) {
  const std::filesystem::path missing = dir_ / "no-such-folder" / "OUT.SPR";
  for (const bool spr : {true, false}) {
    const toolkit::Status written = spr ? WriteSprFile(*build_, missing) : WriteSp2File(*build_, missing);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code, toolkit::ErrorCode::OpenFailed);
  }
  EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

TEST_F(SpriteFilesTest, FailedWriteIsReported) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a device that refuses writes";
#else
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const toolkit::Status written = WriteSprFile(*build_, "/dev/full");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, toolkit::ErrorCode::WriteFailed);
  EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";
#endif
}

}  // namespace
}  // namespace sheetbuilder
