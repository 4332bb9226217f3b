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

TEST(LoadPaletteForUse, GivesGameColoursOrEachToolsMessage) {
  auto palette = LoadPaletteForUse(PaletteBytes(), kOstrelPalette);
  ASSERT_TRUE(palette.ok());
  EXPECT_EQ(*palette, ToPalette16(testing::DistinctColors()));

  struct Case {
    const PaletteUse* use;
    Bytes file;
    std::string_view message;
  };
  const Case cases[] = {
      {&kHadrexPalette, PaletteBytes("Edge"), "未対応のパレット。"},
      {&kOstrelPalette, PaletteBytes("Edge"), "未対応のパレットです。"},
      {&kHadrexPalette, Bytes{'E', 'D', 'G', 'E', 0}, kBrokenPaletteMessage},
      {&kOstrelPalette, Bytes{'E', 'D', 'G', 'E', 0}, kBrokenPaletteMessage},
  };
  for (const Case& c : cases) {
    auto refused = LoadPaletteForUse(c.file, *c.use);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().detail, c.message);
  }
  EXPECT_EQ(kHadrexPalette.caption, "error");
  EXPECT_EQ(kOstrelPalette.caption, "エラー");
}

}  // namespace
}  // namespace toolkit
