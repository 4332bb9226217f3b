#include "toolkit/game_color.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "toolkit/testing/pixel_picture.h"

namespace toolkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(GameColor, ToGameColorDropsLowBits) {
  struct Case {
    Rgb rgb;
    GameColor word;
  };
  const Case cases[] = {
      {{255, 255, 255}, 0x7FFF}, {{8, 8, 8}, 0x0421},   {{7, 7, 7}, 0x0000},
      {{255, 0, 0}, 0x001F},     {{0, 0, 255}, 0x7C00}, {{0, 255, 0}, 0x03E0},
      {{0x10, 0x28, 0xF8}, 0x7CA2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToGameColor(c.rgb), c.word) << int(c.rgb.red) << "," << int(c.rgb.green) << "," << int(c.rgb.blue);
  }
}

TEST(GameColor, FromGameColorRepeatsTopBits) {
  struct Case {
    GameColor word;
    Rgb rgb;
  };
  const Case cases[] = {
      {0x001F, {255, 0, 0}}, {0x0421, {8, 8, 8}},   {0x8000, {0, 0, 0}},
      {0x0010, {132, 0, 0}}, {0x7C00, {0, 0, 255}}, {0x03E0, {0, 255, 0}},
      {0xFFFF, {255, 255, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(FromGameColor(c.word), c.rgb) << std::hex << c.word;
}

TEST(GameColor, EveryWordSurvivesARoundTripWithoutBit15) {
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    ASSERT_EQ(ToGameColor(FromGameColor(static_cast<GameColor>(word))), word & 0x7FFF) << std::hex << word;
  }
}

TEST(GameColor, PalettesKeepIndexOrderAndLittleEndianWords) {
  const Colors16 colors = testing::DistinctColors();
  const Palette16 palette = ToPalette16(colors);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(palette[i], ToGameColor(colors[i])) << i;
  EXPECT_EQ(ToPalette16(FromPalette16(palette)), palette);

  Bytes bytes(34, 0xAA);
  WritePalette16(std::span(bytes).subspan(1), Palette16{0x7C1F, 0x0421});
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[1], 0x1F);
  EXPECT_EQ(bytes[2], 0x7C);
  EXPECT_EQ(bytes[3], 0x21);
  EXPECT_EQ(bytes[4], 0x04);
  EXPECT_EQ(bytes[33], 0xAA);
  EXPECT_EQ(ReadPalette16(std::span(bytes).subspan(1)), (Palette16{0x7C1F, 0x0421}));
  EXPECT_THROW(ReadPalette16(std::span(bytes).first(31)), std::invalid_argument);
}

TEST(PixelOrder, ConvertsTheDocumentedExamples) {
  // 4 x 1: pixels 1, 2, 3, 4 from the left.
  EXPECT_EQ(GameRowsToBitmap(Bytes{0x21, 0x43}, 4, 1), (Bytes{0x12, 0x34}));
  // 2 x 2: top row 0x21, bottom row 0x43; the bitmap stores the bottom row first.
  EXPECT_EQ(GameRowsToBitmap(Bytes{0x21, 0x43}, 2, 2), (Bytes{0x34, 0x12}));
  EXPECT_EQ(BitmapRowsToGame(Bytes{0x34, 0x12}, 2, 2), (Bytes{0x21, 0x43}));
}

TEST(PixelOrder, MatchesAnIndependentPackingOfAnAsymmetricPicture) {
  for (auto [width, height] : {std::pair{8, 5}, {24, 40}, {48, 48}, {256, 3}}) {
    const testing::PixelPicture picture = testing::AsymmetricPicture(width, height);
    EXPECT_EQ(BitmapRowsToGame(picture.BitmapOrder(), width, height), picture.GameOrder()) << width;
    EXPECT_EQ(GameRowsToBitmap(picture.GameOrder(), width, height), picture.BitmapOrder()) << width;
  }
}

TEST(PixelOrder, ReadsExactlyTheBlockAndRefusesAShortOne) {
  const Bytes longer{0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(BitmapRowsToGame(longer, 4, 2), (Bytes{0x65, 0x87, 0x21, 0x43}));
  EXPECT_THROW(BitmapRowsToGame(longer, 4, 3), std::invalid_argument);
  EXPECT_TRUE(BitmapRowsToGame(longer, -4, 2).empty());
  EXPECT_TRUE(GameRowsToBitmap(longer, 4, 0).empty());
}

}  // namespace
}  // namespace toolkit
