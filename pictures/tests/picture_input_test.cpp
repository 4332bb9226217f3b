// A picture read for a use: every accepted form gives the same 16-colour picture, and each
// refusal names its reason and, for colours, the first pixel at fault.
#include <gtest/gtest.h>

#include <string>

#include "picture_samples.h"
#include "pictures/picture_input.h"
#include "pictures/png_write.h"

namespace pictures {
namespace {

using testing::Bytes;

constexpr toolkit::BitmapUse kUse{32, 48, true};  // the face's size, takes a palette

class PictureInputTest : public ::testing::Test {
 protected:
  toolkit::testing::PixelPicture picture_ = toolkit::testing::AsymmetricPicture(32, 48);
  toolkit::Colors16 colors_ = testing::GameColors();
  Bytes bmp4_ = toolkit::EncodeBitmap16(32, 48, colors_, picture_.BitmapOrder());

  // A PNG of the picture built from the standard's chunks: 8-bit samples of the colour type.
  Bytes Png(std::uint8_t color_type, const std::vector<toolkit::Rgb>& plte = {}) const { return Png(picture_, color_type, plte); }
  Bytes Png(const toolkit::testing::PixelPicture& picture, std::uint8_t color_type, const std::vector<toolkit::Rgb>& plte) const {
    Bytes raw;
    for (int y = 0; y < 48; ++y) {
      raw.push_back(0);
      for (int x = 0; x < 32; ++x) {
        const std::uint8_t index = picture.At(x, y);
        if (color_type == 3) {
          raw.push_back(index);
        } else {
          raw.insert(raw.end(), {colors_[index].red, colors_[index].green, colors_[index].blue});
          if (color_type == 6) raw.push_back(255);
        }
      }
    }
    std::vector<Bytes> chunks{testing::Chunk("IHDR", testing::HeaderData(32, 48, 8, color_type))};
    if (!plte.empty()) {
      Bytes data;
      for (const toolkit::Rgb& c : plte) data.insert(data.end(), {c.red, c.green, c.blue});
      chunks.push_back(testing::Chunk("PLTE", data));
    }
    chunks.push_back(testing::Chunk("IDAT", testing::Compressed(raw)));
    chunks.push_back(testing::Chunk("IEND", {}));
    return testing::PngOf(chunks);
  }

  std::vector<toolkit::Rgb> Plte(std::size_t entries) const {
    std::vector<toolkit::Rgb> plte(colors_.begin(), colors_.end());
    plte.resize(entries, toolkit::Rgb{1, 2, 3});
    return plte;
  }
};

TEST_F(PictureInputTest, EveryFormGivesTheProgramsReadingOfTheBitmap) {
  auto read = toolkit::LoadBitmapForUse(bmp4_, kUse);
  ASSERT_TRUE(read.ok());
  const toolkit::LoadedBitmap expected = *read;
  const struct {
    const char* name;
    Bytes file;
    std::optional<toolkit::Colors16> palette;
  } cases[] = {
      {"4-bit BMP", bmp4_, std::nullopt},
      {"indexed PNG, 16 entries", Png(3, Plte(16)), std::nullopt},
      {"indexed PNG, 256 entries", Png(3, Plte(256)), std::nullopt},
      {"RGB PNG with a palette", Png(2), colors_},
      {"RGBA PNG with a palette", Png(6), colors_},
      {"4-bit PNG we write", EncodeIndexedPng(32, 48, colors_, picture_.pixels), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = LoadPictureForUse(c.file, kUse, c.palette);
    ASSERT_TRUE(loaded) << testing::Why(loaded);
    EXPECT_EQ(loaded->game_rows, expected.game_rows);
    EXPECT_EQ(loaded->bitmap_rows, expected.bitmap_rows);
    EXPECT_EQ(loaded->palette, expected.palette);
  }
}

TEST_F(PictureInputTest, AGivenPaletteIndexesAnIndexedPictureByColour) {
  // The file's palette in the other order, as an editor that sorts colours saves it.
  toolkit::testing::PixelPicture reordered = picture_;
  for (std::uint8_t& pixel : reordered.pixels) pixel = static_cast<std::uint8_t>(15 - pixel);
  std::vector<toolkit::Rgb> reversed(colors_.rbegin(), colors_.rend());
  auto loaded = LoadPictureForUse(Png(reordered, 3, reversed), kUse, colors_);
  ASSERT_TRUE(loaded) << testing::Why(loaded);
  EXPECT_EQ(loaded->palette, toolkit::ToPalette16(colors_));
  EXPECT_EQ(loaded->game_rows, picture_.GameOrder());

  // Two entries of one colour: each pixel keeps the entry it uses.
  toolkit::Colors16 twice = colors_;
  twice[9] = twice[2];
  auto kept = LoadPictureForUse(Png(picture_, 3, std::vector<toolkit::Rgb>(twice.begin(), twice.end())), kUse, twice);
  ASSERT_TRUE(kept) << testing::Why(kept);
  EXPECT_EQ(kept->game_rows, picture_.GameOrder());
}

TEST_F(PictureInputTest, RefusalsNameTheReasonAndTheFirstPixel) {
  toolkit::testing::PixelPicture past = picture_;
  past.pixels[1 * 32 + 5] = 20;  // pixel (5, 1)
  std::vector<toolkit::Rgb> plte = Plte(32);
  const Bytes past_png = Png(past, 3, plte);
  toolkit::Colors16 missing = colors_;
  missing[picture_.At(2, 0)] = {0, 0, 8};  // the colour of pixel (2, 0) is no longer in the palette
  const bool earlier_uses = [&] {
    for (int x = 0; x < 2; ++x) if (picture_.At(x, 0) == picture_.At(2, 0)) return true;
    return false;
  }();
  ASSERT_FALSE(earlier_uses) << "pixel (2, 0) must be the first of its colour";
  const struct {
    const char* name;
    Bytes file;
    std::optional<toolkit::Colors16> palette;
    PictureRefusal reason;
    const char* mentions;
  } cases[] = {
      {"text", Bytes{'J', 'A', 'S', 'C'}, std::nullopt, PictureRefusal::kNotAPicture, "is not a BMP or PNG file"},
      {"index 20", past_png, std::nullopt, PictureRefusal::kIndexPastPalette, "palette entry 20 at pixel (5, 1)"},
      {"colour missing", Png(2), missing, PictureRefusal::kColorNotInPalette, "at pixel (2, 0), which is not in the palette"},
      {"no palette", Png(2), std::nullopt, PictureRefusal::kNeedsPalette, "true-colour"},
      {"too narrow", EncodeIndexedPng(24, 48, colors_, Bytes(24 * 48, 0)), std::nullopt, PictureRefusal::kWidth,
       "is 24 pixels wide"},
      {"too low", EncodeIndexedPng(32, 40, colors_, Bytes(32 * 40, 0)), std::nullopt, PictureRefusal::kHeight,
       "is 40 pixels high"},
      {"4-bit too low", toolkit::EncodeBitmap16(32, 40, colors_, Bytes(16 * 40, 0)), std::nullopt, PictureRefusal::kHeight,
       "is 40 pixels high"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = LoadPictureForUse(c.file, kUse, c.palette);
    ASSERT_FALSE(loaded);
    ASSERT_NE(loaded.refused(), nullptr);
    EXPECT_EQ(loaded.refused()->reason, c.reason);
    EXPECT_NE(testing::Why(loaded).find(c.mentions), std::string::npos) << testing::Why(loaded);
  }
  EXPECT_EQ(toolkit::PictureRefusalText(Refuse(PictureRefusal::kNotAPicture), "x.txt", "a picture", nullptr),
            "x.txt is not a BMP or PNG file");
}

}  // namespace
}  // namespace pictures
