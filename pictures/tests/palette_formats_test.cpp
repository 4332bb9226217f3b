// Palettes in every format read to the same 16 colours, told apart by content.
#include <gtest/gtest.h>

#include <string>

#include "picture_samples.h"
#include "pictures/palette_formats.h"
#include "pictures/png_write.h"

namespace pictures {
namespace {

using testing::Bytes;

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

const toolkit::Colors16 kColors = toolkit::testing::DistinctColors();

std::string ColourLines(const std::string& separator, const std::string& line_end, std::size_t count = 16) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) {
    lines += std::to_string(kColors[i].red) + separator + std::to_string(kColors[i].green) + separator +
             std::to_string(kColors[i].blue) + line_end;
  }
  return lines;
}

TEST(PaletteFormatsTest, EveryFormatGivesTheSameColours) {
  Bytes edge(58, 0);
  std::copy_n("EDGE", 4, edge.begin());
  Bytes act(kActBytes, 0);
  for (std::size_t i = 0; i < 16; ++i) {
    edge[10 + 3 * i] = act[3 * i] = kColors[i].red;
    edge[11 + 3 * i] = act[3 * i + 1] = kColors[i].green;
    edge[12 + 3 * i] = act[3 * i + 2] = kColors[i].blue;
  }
  Bytes act_counted = act;
  act_counted.insert(act_counted.end(), {0, 16, 0xFF, 0xFF});
  std::vector<std::uint8_t> zeros(16, 0);
  const struct {
    const char* name;
    Bytes file;
    PaletteFormat format;
    std::size_t entries;
  } cases[] = {
      {"EDGE", edge, PaletteFormat::kEdge, 16},
      {"JASC CR LF", TextBytes("JASC-PAL\r\n0100\r\n16\r\n" + ColourLines(" ", "\r\n")), PaletteFormat::kJasc, 16},
      {"JASC LF", TextBytes("JASC-PAL\n0100\n16\n" + ColourLines(" ", "\n")), PaletteFormat::kJasc, 16},
      {"GIMP", TextBytes("GIMP Palette\nName: Test\nColumns: 4\n#\n" + ColourLines("\t", "\tUntitled\n")),
       PaletteFormat::kGimp, 16},
      {"GIMP padded", TextBytes("GIMP Palette\nName: Test\n" + ColourLines("  ", "\n")), PaletteFormat::kGimp, 16},
      {"ACT", act, PaletteFormat::kAct, 256},
      {"ACT with count", act_counted, PaletteFormat::kAct, 16},
      {"PNG", EncodeIndexedPng(4, 4, kColors, zeros), PaletteFormat::kPicture, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = ReadAnyPalette(c.file);
    ASSERT_TRUE(read) << testing::Why(read);
    EXPECT_EQ(read->format, c.format);
    EXPECT_EQ(read->entries, c.entries);
    EXPECT_EQ(read->colors, kColors);
  }
}

TEST(PaletteFormatsTest, AShortPaletteLeavesTheRestBlackAndALongOneIsCut) {
  auto short_one = ReadAnyPalette(TextBytes("JASC-PAL\r\n0100\r\n2\r\n" + ColourLines(" ", "\r\n", 2)));
  ASSERT_TRUE(short_one);
  EXPECT_EQ(short_one->entries, 2u);
  EXPECT_EQ(short_one->colors[1], kColors[1]);
  EXPECT_EQ(short_one->colors[2], (toolkit::Rgb{0, 0, 0}));
  auto long_one = ReadAnyPalette(TextBytes("GIMP Palette\n" + ColourLines(" ", "\n") + "1 2 3\n"));
  ASSERT_TRUE(long_one);
  EXPECT_EQ(long_one->entries, 17u);
  EXPECT_EQ(long_one->colors, kColors);
}

TEST(PaletteFormatsTest, RefusalsSayWhy) {
  const Bytes rgb_png = testing::PngOf({testing::Chunk("IHDR", testing::HeaderData(1, 1, 8, 2)),
                                        testing::Chunk("IDAT", testing::Compressed({0, 1, 2, 3})), testing::Chunk("IEND", {})});
  const testing::RefusalCase cases[] = {
      {"text", TextBytes("hello\n"), PictureRefusal::kUnsupportedPalette, "EDGE .pal, JASC-PAL, GIMP .gpl, Adobe .act"},
      {"JASC count", TextBytes("JASC-PAL\n0100\nmany\n"), PictureRefusal::kBrokenPalette, "line 3"},
      {"JASC colour", TextBytes("JASC-PAL\n0100\n2\n1 2 3\n1 2 300\n"), PictureRefusal::kBrokenPalette, "line 5"},
      {"JASC short", TextBytes("JASC-PAL\n0100\n3\n1 2 3\n"), PictureRefusal::kBrokenPalette, "ends before its colours"},
      {"GIMP colour", TextBytes("GIMP Palette\n1 2\n"), PictureRefusal::kBrokenPalette, "line 2"},
      {"EDGE cut", TextBytes("EDGE......1234"), PictureRefusal::kBrokenPalette, "16th colour"},
      {"true-colour PNG", rgb_png, PictureRefusal::kUnsupportedPalette, "true-colour PNG"},
  };
  testing::ExpectRefusals(cases, [](const Bytes& file) { return ReadAnyPalette(file); });
}

}  // namespace
}  // namespace pictures
