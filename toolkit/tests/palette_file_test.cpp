#include "toolkit/palette_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/testing/pixel_picture.h"

namespace toolkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A palette file: signature, 6 bytes that are not read, 16 (red, green, blue) and extra.
Bytes PaletteBytes(std::string signature = "EDGE", std::size_t extra = 12) {
  Bytes b(signature.begin(), signature.end());
  b.insert(b.end(), {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6});
  for (const Rgb& c : testing::DistinctColors()) b.insert(b.end(), {c.red, c.green, c.blue});
  b.insert(b.end(), extra, 0x99);
  return b;
}

TEST(PaletteFile, ReadsSixteenColoursFromOffsetTen) {
  auto colors = ReadPaletteFile(PaletteBytes());
  ASSERT_TRUE(colors.ok());
  EXPECT_EQ(*colors, testing::DistinctColors());

  Bytes exact = PaletteBytes("EDGE", 0);
  ASSERT_EQ(exact.size(), 58u);
  EXPECT_TRUE(ReadPaletteFile(exact).ok());
}

TEST(PaletteFile, RefusesAnythingButTheExactSignature) {
  for (std::string signature : {"edge", "EDGe", "EDGF", "XDGE", " EDG", "EDG"}) {
    Bytes file = PaletteBytes(signature);
    if (signature.size() < 4) file.resize(signature.size());
    auto colors = ReadPaletteFile(file);
    ASSERT_FALSE(colors.ok()) << signature;
    EXPECT_EQ(colors.error().code, ErrorCode::BadFormat) << signature;
  }
  EXPECT_EQ(ReadPaletteFile(Bytes{}).error().code, ErrorCode::BadFormat);
}

TEST(PaletteFile, RefusesASignedFileCutBeforeItsLastColour) {
  for (std::size_t size : {4u, 10u, 57u}) {
    Bytes file = PaletteBytes();
    file.resize(size);
    EXPECT_EQ(ReadPaletteFile(file).error().code, ErrorCode::ShortFile) << size;
  }
}

TEST(LoadPaletteFile, GivesGameColoursOrWhyTheFileIsRefused) {
  auto palette = LoadPaletteFile(PaletteBytes());
  ASSERT_TRUE(palette.ok());
  EXPECT_EQ(*palette, ToPalette16(testing::DistinctColors()));

  struct Case {
    Bytes file;
    PictureRefusal reason;
  };
  const Case cases[] = {
      {PaletteBytes("Edge"), PictureRefusal::kUnsupportedPalette},
      {Bytes{}, PictureRefusal::kUnsupportedPalette},
      {Bytes{'E', 'D', 'G', 'E', 0}, PictureRefusal::kBrokenPalette},
  };
  for (const Case& c : cases) {
    auto refused = LoadPaletteFile(c.file);
    ASSERT_NE(refused.refused(), nullptr);
    EXPECT_EQ(refused.refused()->reason, c.reason);
  }
}

}  // namespace
}  // namespace toolkit
