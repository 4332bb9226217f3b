#include "toolkit/bitmap16.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolkit/file.h"
#include "toolkit/testing/pixel_picture.h"
#include "toolkit/testing/temp_dir.h"

namespace toolkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The sizes the programs' uses take (their own rows carry their texts).
constexpr BitmapUse kAttackBitmap{256, 232, true};
constexpr BitmapUse kWaitBitmap{256, 256, false};
constexpr BitmapUse kSp2Bitmap{256, 256, false};
constexpr BitmapUse kFaceBitmap{32, 48, true};
constexpr BitmapUse kSlot24x40Bitmap{24, 40, true};
constexpr BitmapUse kSlot48x48Bitmap{48, 48, true};

// A bitmap file laid out by hand, so the reader is not checked against the writer.
struct BitmapFields {
  std::int32_t width = 32;
  std::int32_t height = 48;
  std::uint16_t bits = 4;
  std::uint32_t pixel_offset = 118;
  Bytes pixels;  // placed at pixel_offset; zero rows of the full size if empty
};

Bytes HandMadeBitmap(const BitmapFields& fields) {
  const std::size_t rows =
      fields.pixels.empty() ? std::size_t(fields.width > 0 ? fields.width / 2 : 0) *
                                std::size_t(fields.height < 0 ? -fields.height : fields.height)
                          : fields.pixels.size();
  Bytes b(std::max<std::size_t>(118, fields.pixel_offset + rows), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 10, fields.pixel_offset);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(fields.width));
  Put32(b, 22, static_cast<std::uint32_t>(fields.height));
  Put16(b, 26, 1);
  Put16(b, 28, fields.bits);
  const Colors16 colors = testing::DistinctColors();
  for (std::size_t i = 0; i < 16; ++i) {
    b[54 + 4 * i] = colors[i].blue;
    b[55 + 4 * i] = colors[i].green;
    b[56 + 4 * i] = colors[i].red;
    b[57 + 4 * i] = 0xEE;  // reserved, must be dropped
  }
  std::copy(fields.pixels.begin(), fields.pixels.end(), b.begin() + fields.pixel_offset);
  return b;
}

BitmapFields PictureFields(const BitmapUse& use) {
  return BitmapFields{use.width, use.height, 4, 118,
                    testing::AsymmetricPicture(use.width, use.height).BitmapOrder()};
}

TEST(Bitmap16, ReadsHeaderFieldsByOffset) {
  Bytes file = HandMadeBitmap({256, -232, 8, 122, {}});
  Put16(file, 26, 3);
  auto header = ReadBitmap16Header(file);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header->pixel_offset, 122u);
  EXPECT_EQ(header->width, 256);
  EXPECT_EQ(header->height, -232);
  EXPECT_EQ(header->planes, 3);
  EXPECT_EQ(header->bits_per_pixel, 8);
}

TEST(Bitmap16, ReadsSixteenColoursAsRedGreenBlueFromOffset54) {
  Bytes file = HandMadeBitmap({});
  Put32(file, 46, 2);  // two colours used: still 16 entries read
  auto colors = ReadBitmap16Colors(file);
  ASSERT_TRUE(colors.ok());
  EXPECT_EQ(*colors, testing::DistinctColors());
}

TEST(Bitmap16, RefusesFilesShorterThanTheirParts) {
  const Bytes file = HandMadeBitmap({});
  EXPECT_EQ(ReadBitmap16Header(std::span(file).first(29)).error().code, ErrorCode::ShortFile);
  EXPECT_TRUE(ReadBitmap16Header(std::span(file).first(30)).ok());
  EXPECT_EQ(ReadBitmap16Colors(std::span(file).first(117)).error().code, ErrorCode::ShortFile);
  EXPECT_TRUE(ReadBitmap16Colors(std::span(file).first(118)).ok());

  const Bitmap16Header header = *ReadBitmap16Header(file);
  EXPECT_EQ(ReadBitmap16Pixels(std::span(file).first(file.size() - 1), header).error().code,
            ErrorCode::ShortFile);
  for (std::uint32_t offset : {std::uint32_t(file.size() + 1), 0xFFFF'FFFFu}) {
    Bitmap16Header moved = header;
    moved.pixel_offset = offset;
    EXPECT_EQ(ReadBitmap16Pixels(file, moved).error().code, ErrorCode::OutOfRange) << offset;
  }
  for (auto [width, height] : {std::pair{0, 48}, {32, 0}, {-32, 48}, {33, 48}}) {
    Bitmap16Header odd = header;
    odd.width = width;
    odd.height = height;
    EXPECT_EQ(ReadBitmap16Pixels(file, odd).error().code, ErrorCode::OutOfRange) << width << "x" << height;
  }
}

struct Refusal {
  const char* name;
  const BitmapUse* use;
  std::int32_t width, height;
  std::uint16_t bits;
  PictureRefusal reason;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class BitmapUseChecks : public ::testing::TestWithParam<Refusal> {};

TEST_P(BitmapUseChecks, RefuseTheFirstMismatchWithItsReasonAndTheHeaderAsRead) {
  const Refusal& c = GetParam();
  auto loaded = LoadBitmapForUse(HandMadeBitmap({c.width, c.height, c.bits, 118, {}}), *c.use);
  ASSERT_NE(loaded.refused(), nullptr);
  EXPECT_EQ(loaded.refused()->reason, c.reason);
  EXPECT_EQ(loaded.refused()->width, c.width);
  EXPECT_EQ(loaded.refused()->height, c.height);
  EXPECT_EQ(loaded.refused()->bits_per_pixel, c.bits);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BitmapUseChecks,
    ::testing::Values(
        Refusal{"AttackEightBits", &kAttackBitmap, 256, 232, 8, PictureRefusal::kDepth},
        Refusal{"AttackOneRowTooMany", &kAttackBitmap, 256, 233, 4, PictureRefusal::kHeight},
        Refusal{"AttackHeightBeforeDepth", &kAttackBitmap, 256, 233, 8, PictureRefusal::kHeight},
        Refusal{"AttackWidthBeforeAll", &kAttackBitmap, 255, 233, 8, PictureRefusal::kWidth},
        Refusal{"AttackTopDown", &kAttackBitmap, 256, -232, 4, PictureRefusal::kHeight},
        Refusal{"WaitHeight", &kWaitBitmap, 256, 232, 4, PictureRefusal::kHeight},
        Refusal{"Sp2Depth", &kSp2Bitmap, 256, 256, 1, PictureRefusal::kDepth},
        Refusal{"FaceDepth", &kFaceBitmap, 32, 48, 8, PictureRefusal::kDepth},
        Refusal{"FaceTurnedAlready", &kFaceBitmap, 48, 32, 4, PictureRefusal::kWidth},
        Refusal{"FaceTopDown", &kFaceBitmap, 32, -48, 4, PictureRefusal::kHeight},
        Refusal{"SmallSlotGetsLargePicture", &kSlot24x40Bitmap, 48, 48, 4, PictureRefusal::kWidth},
        Refusal{"LargeSlotGetsSmallPicture", &kSlot48x48Bitmap, 24, 40, 4, PictureRefusal::kWidth},
        Refusal{"SmallSlotHeight", &kSlot24x40Bitmap, 24, 48, 4, PictureRefusal::kHeight},
        Refusal{"LargeSlotTopDown", &kSlot48x48Bitmap, 48, -48, 4, PictureRefusal::kHeight},
        Refusal{"SlotTwentyFourBits", &kSlot48x48Bitmap, 48, 48, 24, PictureRefusal::kDepth}),
    [](const auto& test) { return std::string(test.param.name); });

struct Broken {
  const char* name;
  const BitmapUse* use;
  Bytes file;
};
void PrintTo(const Broken& c, std::ostream* os) { *os << c.name; }

class BrokenBitmaps : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenBitmaps, AreRefusedAsBroken) {
  auto loaded = LoadBitmapForUse(GetParam().file, *GetParam().use);
  ASSERT_NE(loaded.refused(), nullptr);
  EXPECT_EQ(loaded.refused()->reason, PictureRefusal::kBrokenBitmap);
}

Bytes Cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

Bytes WithPixelOffset(Bytes b, std::uint32_t offset) {
  Put32(b, 10, offset);
  return b;
}

// Pixel rows placed right behind the header, with no colour table in between.
Bytes RowsBehindHeader(const BitmapUse& use, std::size_t cut_from_end) {
  Bytes file = HandMadeBitmap(PictureFields(use));
  file.erase(file.begin() + 30, file.begin() + 118);
  file.resize(file.size() - cut_from_end);
  Put32(file, 10, 30);
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenBitmaps,
    ::testing::Values(
        Broken{"EmptyFile", &kAttackBitmap, Bytes{}},
        Broken{"HeaderCutBeforeDepth", &kFaceBitmap, Cut(HandMadeBitmap({}), 29)},
        Broken{"ColourTableCut", &kFaceBitmap, Cut(HandMadeBitmap({}), 100)},
        Broken{"LastRowByteMissing", &kFaceBitmap, Cut(HandMadeBitmap({}), 118 + 767)},
        Broken{"LastRowByteMissingNoPalette", &kWaitBitmap, RowsBehindHeader(kWaitBitmap, 1)},
        Broken{"OffsetPastEnd", &kSlot24x40Bitmap,
               WithPixelOffset(HandMadeBitmap({24, 40, 4, 118, {}}), 599)},
        Broken{"OffsetWrapsAround", &kSlot24x40Bitmap,
               WithPixelOffset(HandMadeBitmap({24, 40, 4, 118, {}}), 0xFFFF'FF00u)},
        Broken{"OffsetLeavesTooFewRows", &kSlot48x48Bitmap,
               WithPixelOffset(HandMadeBitmap({48, 48, 4, 118, {}}), 119)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LoadBitmapForUse, GivesStoredRowsGameRowsAndPalette) {
  const testing::PixelPicture face = testing::AsymmetricPicture(32, 48);
  auto loaded = LoadBitmapForUse(HandMadeBitmap(PictureFields(kFaceBitmap)), kFaceBitmap);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->bitmap_rows, face.BitmapOrder());
  EXPECT_EQ(loaded->game_rows, face.GameOrder());
  ASSERT_TRUE(loaded->colors && loaded->palette);
  EXPECT_EQ(*loaded->colors, testing::DistinctColors());
  EXPECT_EQ(*loaded->palette, ToPalette16(testing::DistinctColors()));
}

TEST(LoadBitmapForUse, TakesRowsFromThePixelOffsetAndSplitsAttackRows) {
  BitmapFields fields = PictureFields(kAttackBitmap);
  fields.pixel_offset = 1000;  // a gap after the colour table
  Bytes file = HandMadeBitmap(fields);
  Put32(file, 30, 2);  // compressed says the header: the bytes are still taken as plain rows
  file.push_back(0x5A);  // trailing bytes are not read
  auto loaded = LoadBitmapForUse(file, kAttackBitmap);
  ASSERT_TRUE(loaded.ok());
  const Bytes game = testing::AsymmetricPicture(256, 232).GameOrder();
  EXPECT_EQ(loaded->game_rows, game);
  // The first 4096 stored bytes are rows 200-231: the tail of the game-order block.
  EXPECT_EQ(BitmapRowsToGame(std::span(loaded->bitmap_rows).first(4096), 256, 32),
            Bytes(game.begin() + 25'600, game.end()));
}

TEST(LoadBitmapForUse, UsesWithoutPaletteNeedNoColourTable) {
  auto loaded = LoadBitmapForUse(RowsBehindHeader(kSp2Bitmap, 0), kSp2Bitmap);
  ASSERT_TRUE(loaded.ok());
  EXPECT_FALSE(loaded->colors || loaded->palette);
  EXPECT_EQ(loaded->game_rows, testing::AsymmetricPicture(256, 256).GameOrder());
}

TEST(EncodeBitmap16, WritesTheFixedHeaderLayout) {
  const Bytes rows = testing::AsymmetricPicture(24, 40).BitmapOrder();
  const Bytes file = EncodeBitmap16(24, 40, testing::DistinctColors(), rows);
  ASSERT_EQ(file.size(), 598u);
  struct Field {
    std::size_t at, size;
    std::uint32_t value;
  };
  const Field fields[] = {{0, 2, 0x4D42}, {2, 4, 598}, {6, 4, 0},  {10, 4, 118}, {14, 4, 40},
                          {18, 4, 24},    {22, 4, 40}, {26, 2, 1}, {28, 2, 4},   {30, 4, 0},
                          {34, 4, 0},     {38, 4, 0},  {42, 4, 0}, {46, 4, 0},   {50, 4, 0}};
  for (const Field& f : fields) {
    std::uint32_t got = 0;
    for (std::size_t i = 0; i < f.size; ++i) got |= std::uint32_t(file[f.at + i]) << (8 * i);
    EXPECT_EQ(got, f.value) << "offset " << f.at;
  }
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(file[57 + 4 * i], 0) << "reserved byte " << i;
  EXPECT_EQ(Bytes(file.begin() + 118, file.end()), rows);
  EXPECT_EQ(EncodeBitmap16(48, 48, {}, Bytes(1152)).size(), 1270u);
}

TEST(EncodeBitmap16, RoundTripsThroughTheReaders) {
  const testing::PixelPicture picture = testing::AsymmetricPicture(8, 6);
  const Bytes file = EncodeBitmap16(8, 6, testing::DistinctColors(), picture.BitmapOrder());
  auto header = ReadBitmap16Header(file);
  ASSERT_TRUE(header.ok());
  EXPECT_EQ(header->pixel_offset, 118u);
  EXPECT_EQ(header->width, 8);
  EXPECT_EQ(header->height, 6);
  EXPECT_EQ(header->planes, 1);
  EXPECT_EQ(header->bits_per_pixel, 4);
  EXPECT_EQ(*ReadBitmap16Colors(file), testing::DistinctColors());
  auto pixels = ReadBitmap16Pixels(file, *header);
  ASSERT_TRUE(pixels.ok());
  EXPECT_EQ(*pixels, picture.BitmapOrder());
}

TEST(EncodeBitmap16, SavedSlotLoadsBackIntoTheSameSlot) {
  for (const BitmapUse* use : {&kSlot24x40Bitmap, &kSlot48x48Bitmap}) {
    const testing::PixelPicture picture = testing::AsymmetricPicture(use->width, use->height);
    const Colors16 colors = FromPalette16(ToPalette16(testing::DistinctColors()));
    const Bytes file = EncodeBitmap16(use->width, use->height, colors,
                                      GameRowsToBitmap(picture.GameOrder(), use->width, use->height));
    auto loaded = LoadBitmapForUse(file, *use);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->game_rows, picture.GameOrder());
    EXPECT_EQ(*loaded->palette, ToPalette16(testing::DistinctColors()));
  }
}

TEST(EncodeBitmap16, RefusesSizesItCannotWrite) {
  const Bytes rows(64);
  EXPECT_THROW(EncodeBitmap16(7, 4, {}, rows), std::invalid_argument);
  EXPECT_THROW(EncodeBitmap16(8, 0, {}, rows), std::invalid_argument);
  EXPECT_THROW(EncodeBitmap16(8, -4, {}, rows), std::invalid_argument);
  EXPECT_THROW(EncodeBitmap16(8, 17, {}, rows), std::invalid_argument);
}

class WriteBitmap16Test : public ::testing::Test {
 protected:
  Bytes Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  testing::TempDir dir_;
};

TEST_F(WriteBitmap16Test, ReplacesTheFileWithTheEncodedBytes) {
  const auto path = dir_ / "slot.bmp";
  ASSERT_TRUE(WriteWholeFile(path, Bytes(5000, 0x77)).ok());
  const Bytes rows = testing::AsymmetricPicture(24, 40).BitmapOrder();
  ASSERT_TRUE(WriteBitmap16(path, 24, 40, testing::DistinctColors(), rows).ok());
  EXPECT_EQ(Read(path), EncodeBitmap16(24, 40, testing::DistinctColors(), rows));
}

TEST_F(WriteBitmap16Test, ReportsFailuresAndWritesNothingForBadArguments) {
  const Bytes rows(480);
  EXPECT_FALSE(WriteBitmap16(dir_ / "missing" / "slot.bmp", 24, 40, {}, rows).ok());
  const auto path = dir_ / "short.bmp";
  Status status = WriteBitmap16(path, 24, 40, {}, std::span(rows).first(479));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, ErrorCode::OutOfRange);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace toolkit
