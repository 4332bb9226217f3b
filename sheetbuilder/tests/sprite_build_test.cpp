#include "sheetbuilder/sprite_build.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "sheetbuilder/portrait.h"
#include "sheetbuilder/sprite_loads.h"
#include "toolkit/shared_texts.h"
#include "sheetbuilder/tests/sprite_fixtures.h"
#include "sheetbuilder/tests/zero_run_test_support.h"
#include "toolkit/palette_file.h"

namespace sheetbuilder {
namespace {

using namespace testing;

bool SameBuild(const SpriteBuild& a, const SpriteBuild& b) {
  return a.palettes == b.palettes && a.main_sheet == b.main_sheet && a.lower_block == b.lower_block &&
         a.portrait == b.portrait && a.zero_run_bytes == b.zero_run_bytes &&
         a.zero_run_section == b.zero_run_section;
}

Bytes PaletteBytes(const toolkit::Palette16& palette) {
  Bytes bytes(kPaletteBytes);
  toolkit::WritePalette16(bytes, palette);
  return bytes;
}

TEST(SpriteBuildTest, AttackFillsLowerBlockZeroRunSectionAndSlotZero) {
  auto build = std::make_unique<SpriteBuild>();
  const PixelPicture attack = PatternPicture(256, 232, 3);
  ASSERT_TRUE(LoadAttackBitmap(*build, BitmapFile(attack, ExactColors(5))).ok());

  EXPECT_EQ(Bytes(build->lower_block.begin(), build->lower_block.end()), SheetRows(attack, 200, 32));
  const auto decoded = DecodeZeroRuns(std::span(build->zero_run_section).first(build->zero_run_bytes),
                                      2 * kAttackEncodedBytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, SheetRows(attack, 0, 200));
  EXPECT_EQ(PaletteBytes(build->palettes[0]), ExactPaletteBytes(5));
  for (std::size_t slot = 1; slot < kPaletteSlots; ++slot) EXPECT_EQ(build->palettes[slot], toolkit::Palette16{});
}

TEST(SpriteBuildTest, SecondAttackReplacesEveryAttackPartTogether) {
  const Bytes first = BitmapFile(PatternPicture(256, 232, 1), ExactColors(1));
  const Bytes second = BitmapFile(PatternPicture(256, 232, 9), ExactColors(2));
  auto both = std::make_unique<SpriteBuild>();
  auto only_second = std::make_unique<SpriteBuild>();
  ASSERT_TRUE(LoadAttackBitmap(*both, first).ok());
  const std::size_t first_length = both->zero_run_bytes;
  ASSERT_TRUE(LoadAttackBitmap(*both, second).ok());
  ASSERT_TRUE(LoadAttackBitmap(*only_second, second).ok());
  EXPECT_NE(first_length, only_second->zero_run_bytes) << "the fixtures should differ in n";
  EXPECT_EQ(both->zero_run_bytes, only_second->zero_run_bytes);
  EXPECT_EQ(both->lower_block, only_second->lower_block);
  EXPECT_EQ(both->palettes, only_second->palettes);
  // Bytes past n may keep the first attack's tail; only the section's first n count.
  EXPECT_TRUE(std::equal(both->zero_run_section.begin(), both->zero_run_section.begin() + static_cast<std::ptrdiff_t>(both->zero_run_bytes),
                         only_second->zero_run_section.begin()));
}

TEST(SpriteBuildTest, WaitAndSp2SheetFillTheSameMainSheet) {
  auto build = std::make_unique<SpriteBuild>();
  const PixelPicture wait = PatternPicture(256, 256, 4);
  const PixelPicture sheet = PatternPicture(256, 256, 11);
  ASSERT_TRUE(LoadMainSheetBitmap(*build, BitmapFile(wait, ExactColors(0)), kWaitBitmap).ok());
  EXPECT_EQ(Bytes(build->main_sheet.begin(), build->main_sheet.end()), wait.GameOrder());
  ASSERT_TRUE(LoadMainSheetBitmap(*build, BitmapFile(sheet, ExactColors(0)), kSp2Bitmap).ok());
  EXPECT_EQ(Bytes(build->main_sheet.begin(), build->main_sheet.end()), sheet.GameOrder());
  EXPECT_EQ(build->palettes, (std::array<toolkit::Palette16, kPaletteSlots>{})) << "sheets carry no palette";
}

// Portrait pixel (x, y) is the face pixel in column y and row 47 - x, counted from the
// face's top left; the portrait is 48 x 32 in game pixel order.
TEST(SpriteBuildTest, FaceFillsThePortraitTurnedAQuarterClockwiseAndSlotEight) {
  auto build = std::make_unique<SpriteBuild>();
  const PixelPicture face = toolkit::testing::AsymmetricPicture(32, 48);
  ASSERT_TRUE(LoadFaceBitmap(*build, BitmapFile(face, ExactColors(7))).ok());
  PixelPicture portrait{48, 32, std::vector<std::uint8_t>(48 * 32)};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 48; ++x) portrait.pixels[static_cast<std::size_t>(y * 48 + x)] = face.At(y, 47 - x);
  }
  EXPECT_EQ(Bytes(build->portrait.begin(), build->portrait.end()), portrait.GameOrder());
  // The corners: the face's bottom left starts the top row, its top right ends the bottom row.
  EXPECT_EQ(build->portrait[0] & 0x0F, face.At(0, 47));
  EXPECT_EQ(build->portrait[kPortraitBytes - 1] >> 4, face.At(31, 0));
  EXPECT_EQ(PaletteBytes(build->palettes[kFacePaletteSlot]), ExactPaletteBytes(7));
}

TEST(SpriteBuildTest, PaletteFilesFillTheirSlotsOnly) {
  auto build = std::make_unique<SpriteBuild>();
  for (const std::size_t slot : kPaletteFileSlots) {
    ASSERT_TRUE(LoadPaletteSlotFile(*build, slot, PaletteFile(ExactColors(static_cast<unsigned>(20 + slot)))).ok());
  }
  for (std::size_t slot = 0; slot < kPaletteSlots; ++slot) {
    if (slot == kAttackPaletteSlot || slot == kFacePaletteSlot) {
      EXPECT_EQ(build->palettes[slot], toolkit::Palette16{}) << "slot " << slot;
    } else {
      EXPECT_EQ(PaletteBytes(build->palettes[slot]), ExactPaletteBytes(static_cast<unsigned>(20 + slot))) << "slot " << slot;
    }
  }
}

TEST(SpriteBuildTest, RefusesSlotsThatNoPaletteFileFills) {
  auto build = std::make_unique<SpriteBuild>();
  const toolkit::Palette16 palette{1, 2, 3};
  for (const std::size_t slot : {kAttackPaletteSlot, kFacePaletteSlot, kPaletteSlots, std::size_t{1000}}) {
    auto set = SetPaletteSlot(*build, slot, palette);
    ASSERT_FALSE(set.ok()) << "slot " << slot;
    EXPECT_EQ(set.error().code, toolkit::ErrorCode::OutOfRange);
  }
  EXPECT_TRUE(SameBuild(*build, SpriteBuild{}));
}

TEST(SpriteBuildTest, RefusesRowsOfTheWrongSize) {
  auto build = std::make_unique<SpriteBuild>();
  const Bytes short_rows(100, 0x11);
  EXPECT_FALSE(SetMainSheet(*build, short_rows).ok());
  EXPECT_FALSE(SetAttack(*build, Bytes(kAttackBytes + 1, 0x11), {}).ok());
  EXPECT_FALSE(SetFace(*build, Bytes(kFaceBytes - 1, 0x11), {}).ok());
  EXPECT_TRUE(SameBuild(*build, SpriteBuild{}));
}

// A refused file: the text the dialog shows, and the build left as it was.
struct RefusalCase {
  const char* name;
  std::function<toolkit::PictureStatus(SpriteBuild&)> load;
  const SheetBitmap* bitmap;  // the input the file was for; null for a palette
  std::string_view message;
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

Bytes GoodAttack() { return BitmapFile(PatternPicture(256, 232, 6), ExactColors(9)); }
Bytes GoodFace() { return BitmapFile(toolkit::testing::AsymmetricPicture(32, 48), ExactColors(8)); }
Bytes GoodSheet() { return BitmapFile(PatternPicture(256, 256, 2), ExactColors(0)); }

class RefusedLoadTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedLoadTest, ShowsTheUseMessageAndKeepsTheBuild) {
  auto build = std::make_unique<SpriteBuild>();
  ASSERT_TRUE(LoadAttackBitmap(*build, BitmapFile(PatternPicture(256, 232, 12), ExactColors(3))).ok());
  ASSERT_TRUE(LoadMainSheetBitmap(*build, BitmapFile(PatternPicture(256, 256, 13), ExactColors(0)), kWaitBitmap).ok());
  ASSERT_TRUE(LoadFaceBitmap(*build, BitmapFile(PatternPicture(32, 48, 14), ExactColors(4))).ok());
  ASSERT_TRUE(LoadPaletteSlotFile(*build, 3, PaletteFile(ExactColors(15))).ok());
  const auto before = std::make_unique<SpriteBuild>(*build);

  const toolkit::PictureStatus loaded = GetParam().load(*build);
  ASSERT_NE(loaded.refused(), nullptr);
  EXPECT_EQ(RefusalMessage(*loaded.refused(), GetParam().bitmap), GetParam().message);
  EXPECT_TRUE(SameBuild(*build, *before));
}

constexpr std::size_t kWidthAt = toolkit::Bitmap16Layout::kWidthAt;
constexpr std::size_t kHeightAt = toolkit::Bitmap16Layout::kHeightAt;
constexpr std::size_t kBitsAt = toolkit::Bitmap16Layout::kBitsPerPixelAt;

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedLoadTest,
    ::testing::Values(
        RefusalCase{"AttackTooNarrow", [](SpriteBuild& b) { return LoadAttackBitmap(b, Patched(GoodAttack(), kWidthAt, 255)); }, &kAttackBitmap, "幅256ピクセル。"},
        // The width is checked first, whatever the height and depth.
        RefusalCase{"AttackWidthBeforeHeight", [](SpriteBuild& b) { return LoadAttackBitmap(b, Patched(Patched(Patched(GoodAttack(), kWidthAt, 255), kHeightAt, 1), kBitsAt, 8, 2)); }, &kAttackBitmap, "幅256ピクセル。"},
        RefusalCase{"AttackTooHigh", [](SpriteBuild& b) { return LoadAttackBitmap(b, Patched(GoodAttack(), kHeightAt, 233)); }, &kAttackBitmap, "高さ232ピクセル。"},
        RefusalCase{"AttackEightBits", [](SpriteBuild& b) { return LoadAttackBitmap(b, Patched(GoodAttack(), kBitsAt, 8, 2)); }, &kAttackBitmap, "16色。"},
        RefusalCase{"AttackCutShort", [](SpriteBuild& b) { Bytes f = GoodAttack(); f.resize(f.size() - 1); return LoadAttackBitmap(b, f); }, &kAttackBitmap, toolkit::kBrokenBitmapMessage},
        RefusalCase{"WaitTopDown", [](SpriteBuild& b) { return LoadMainSheetBitmap(b, Patched(GoodSheet(), kHeightAt, static_cast<std::uint32_t>(-256)), kWaitBitmap); }, &kWaitBitmap, "高さ256ピクセル。"},
        RefusalCase{"Sp2SheetOfAttackSize", [](SpriteBuild& b) { return LoadMainSheetBitmap(b, GoodAttack(), kSp2Bitmap); }, &kSp2Bitmap, "高さ256ピクセル。"},
        RefusalCase{"FaceTooWide", [](SpriteBuild& b) { return LoadFaceBitmap(b, Patched(GoodFace(), kWidthAt, 48)); }, &kFaceBitmap, "幅32ピクセル。"},
        RefusalCase{"FaceTooLow", [](SpriteBuild& b) { return LoadFaceBitmap(b, Patched(GoodFace(), kHeightAt, 32)); }, &kFaceBitmap, "高さ48ピクセル。"},
        RefusalCase{"FaceEightBits", [](SpriteBuild& b) { return LoadFaceBitmap(b, Patched(GoodFace(), kBitsAt, 8, 2)); }, &kFaceBitmap, "16色"},
        RefusalCase{"PaletteLowerCaseSignature", [](SpriteBuild& b) { Bytes f = PaletteFile(ExactColors(1)); f[0] = 'e'; return LoadPaletteSlotFile(b, 3, f); }, nullptr, "未対応のパレット。"},
        RefusalCase{"PaletteCutShort", [](SpriteBuild& b) { Bytes f = PaletteFile(ExactColors(1)); f.resize(50); return LoadPaletteSlotFile(b, 3, f); }, nullptr, toolkit::kBrokenPaletteMessage}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace sheetbuilder
