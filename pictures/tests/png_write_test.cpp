// Indexed PNG files we write: ImageMagick reads them as 4-bit palette pictures with
// every pixel's colour, and they read back to the same indices.
#include <gtest/gtest.h>

#include "picture_samples.h"
#include "pictures/picture_output.h"
#include "pictures/png_read.h"
#include "pictures/png_write.h"
#include "toolkit/bitmap16.h"
#include "toolkit/testing/temp_dir.h"

namespace pictures {
namespace {

using testing::Bytes;

class PngWriteTest : public ::testing::Test {
 protected:
  toolkit::testing::PixelPicture picture_ = toolkit::testing::AsymmetricPicture(24, 40);
  toolkit::Colors16 colors_ = toolkit::testing::DistinctColors();
  Bytes file_ = EncodeIndexedPng(24, 40, colors_, picture_.pixels);
};

TEST_F(PngWriteTest, ImageMagickSeesAFourBitPalettePictureWithEveryPixel) {
  if (!toolkit::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not available";
  toolkit::testing::TempDir dir;
  const auto path = dir / "slot.png";
  ASSERT_TRUE(toolkit::WriteWholeFile(path, file_).ok());
  const auto shape = toolkit::testing::RunCommand("identify -format '%m %w %h %[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]' " +
                                                  toolkit::testing::ShellQuoted(path));
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(*shape, "PNG 24 40 4 3");
  EXPECT_EQ(toolkit::testing::DecodeWithImageMagick(path), testing::RgbOf(picture_, colors_));
}

TEST_F(PngWriteTest, ReadsBackToTheSameIndicesAndColours) {
  auto decoded = DecodePng(file_);
  ASSERT_TRUE(decoded) << testing::Why(decoded);
  EXPECT_TRUE(decoded->indexed);
  EXPECT_EQ(decoded->indices, picture_.pixels);
  EXPECT_EQ(decoded->palette, std::vector<toolkit::Rgb>(colors_.begin(), colors_.end()));
}

TEST_F(PngWriteTest, HeaderSaysFourBitIndexedAndPaletteHoldsSixteenColours) {
  // Signature, then IHDR: length 13, "IHDR", width, height, depth 4, colour type 3, 0, 0, 0.
  const Bytes start(file_.begin(), file_.begin() + 8 + 8 + 13);
  const Bytes expected{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                       0,    0,   0,   24,  0,    0,    0,    40,   4, 3, 0, 0,  0};
  EXPECT_EQ(start, expected);
  const Bytes plte(file_.begin() + 33, file_.begin() + 41);
  EXPECT_EQ(plte, (Bytes{0, 0, 0, 48, 'P', 'L', 'T', 'E'}));
}

TEST_F(PngWriteTest, BitmapRowsGiveTheSamePictureInEitherFormat) {
  const Bytes bmp = EncodePicture(PictureFormat::kBmp, 24, 40, colors_, picture_.BitmapOrder());
  EXPECT_EQ(bmp, toolkit::EncodeBitmap16(24, 40, colors_, picture_.BitmapOrder()));
  EXPECT_EQ(EncodePicture(PictureFormat::kPng, 24, 40, colors_, picture_.BitmapOrder()), file_);
}

// A 7 x 5 picture over a 200-colour palette: indices past 15, an odd width (each row
// one byte a pixel) and no two rows alike.
TEST(PalettePngTest, ImageMagickSeesAnEightBitPalettePictureWithEveryPixel) {
  if (!toolkit::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not available";
  std::vector<toolkit::Rgb> palette(200);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
  }
  Bytes indices, expected;
  for (std::uint8_t y = 0; y < 5; ++y) {
    for (std::uint8_t x = 0; x < 7; ++x) {
      const auto index = static_cast<std::uint8_t>((y * 41 + x * 13 + 150) % 200);
      indices.push_back(index);
      expected.insert(expected.end(), {palette[index].red, palette[index].green, palette[index].blue});
    }
  }
  toolkit::testing::TempDir dir;
  const auto path = dir / "map.png";
  ASSERT_TRUE(toolkit::WriteWholeFile(path, EncodePalettePng(7, 5, palette, indices)).ok());
  const auto shape = toolkit::testing::RunCommand("identify -format '%m %w %h %[png:IHDR.bit-depth-orig] %[png:IHDR.color-type-orig]' " +
                                                  toolkit::testing::ShellQuoted(path));
  ASSERT_TRUE(shape.has_value());
  EXPECT_EQ(*shape, "PNG 7 5 8 3");
  EXPECT_EQ(toolkit::testing::DecodeWithImageMagick(path), expected);
}

TEST(PalettePngTest, RefusesAnIndexPastThePaletteAndAnEmptyPalette) {
  const std::vector<toolkit::Rgb> three(3);
  EXPECT_THROW(EncodePalettePng(2, 1, three, Bytes{0, 3}), std::invalid_argument);
  EXPECT_THROW(EncodePalettePng(1, 1, {}, Bytes{0}), std::invalid_argument);
  EXPECT_THROW(EncodePalettePng(2, 2, three, Bytes{0, 1, 2}), std::invalid_argument);
}

TEST(PictureFormatTest, NamesAndExtensions) {
  EXPECT_EQ(ParsePictureFormat("PNG"), PictureFormat::kPng);
  EXPECT_EQ(ParsePictureFormat("bmp"), PictureFormat::kBmp);
  EXPECT_EQ(ParsePictureFormat("gif"), std::nullopt);
  EXPECT_EQ(PictureFormatOfName("dir.x/slot.Png"), PictureFormat::kPng);
  EXPECT_EQ(PictureFormatOfName("dir.png/slot"), std::nullopt);
}

}  // namespace
}  // namespace pictures
