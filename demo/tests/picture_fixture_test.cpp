// The map, marker and 16-colour fixtures, read back by the toolkit's bitmap and palette
// readers (written independently of this module's writer) and at the fixed offsets the
// map preview uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "demo/map_fixture.h"
#include "demo/picture_fixture.h"
#include "sheetbuilder/sheet_pictures.h"
#include "toolkit/bitmap16.h"
#include "unitimage/slot_pictures.h"
#include "toolkit/byte_order.h"
#include "toolkit/palette_file.h"

namespace demo {
namespace {

constexpr std::size_t kPixelsAt = 1078;  // where the map preview reads 8-bit pixels

// Pixel of an 8-bit bottom-up file without row padding, counted from the bottom left.
std::uint8_t BottomUpPixel(const std::vector<std::uint8_t>& file, int width, int x, int y_from_bottom) {
  return file[kPixelsAt + static_cast<std::size_t>(y_from_bottom * width + x)];
}

bool AllDiffer(const std::vector<std::vector<std::uint8_t>>& seen, const std::vector<std::uint8_t>& next) {
  return std::none_of(seen.begin(), seen.end(), [&](const std::vector<std::uint8_t>& s) { return s == next; });
}

TEST(MapFixture, FileNamesUseUppercaseHexWithoutLeadingZeros) {
  EXPECT_EQ(MapFileName(0), "mapdata/0.bmp");
  EXPECT_EQ(MapFileName(10), "mapdata/A.bmp");
  EXPECT_EQ(MapFileName(119), "mapdata/77.bmp");
  EXPECT_EQ(EnemyMarkerFileName(1), "unitbmp/enemy-1.bmp");
  EXPECT_EQ(EnemyMarkerFileName(16), "unitbmp/enemy-16.bmp");
}

TEST(MapFixture, MapsAreBottomUpEightBitWithGridAndMarkedOrigin) {
  for (const int map : {0, 10, 119}) {
    SCOPED_TRACE(map);
    const std::vector<std::uint8_t> file = BuildMapBitmap(map);
    ASSERT_EQ(file.size(), kPixelsAt + 288u * 288u);
    EXPECT_EQ(toolkit::read_le32(file, 10), kPixelsAt);
    EXPECT_EQ(toolkit::read_le32(file, 18), 288u);
    EXPECT_EQ(toolkit::read_le32(file, 22), 288u);  // positive height: bottom-up
    EXPECT_EQ(toolkit::read_le16(file, 28), 8);
    // Square (0, 0) is the bottom left one; (17, 17) the top right one.
    EXPECT_EQ(BottomUpPixel(file, 288, 5, 5), kOriginIndex);
    EXPECT_NE(BottomUpPixel(file, 288, 17 * 16 + 5, 17 * 16 + 5), kOriginIndex);
    for (int line = 0; line < 288; line += 16) {
      EXPECT_EQ(BottomUpPixel(file, 288, line, 100), kGridIndex);
      EXPECT_EQ(BottomUpPixel(file, 288, 100, line), kGridIndex);
    }
    // Checkered squares in the map's own shades.
    EXPECT_EQ(BottomUpPixel(file, 288, 16 + 5, 5), MapDarkIndex(map));
    EXPECT_EQ(BottomUpPixel(file, 288, 32 + 5, 5), MapLightIndex(map));
  }
}

TEST(MapFixture, MapsShowTheirNumber) {
  std::vector<std::vector<std::uint8_t>> middles;
  for (int map = 0; map < kMapCount; ++map) {
    const std::vector<std::uint8_t> file = BuildMapBitmap(map);
    std::vector<std::uint8_t> middle;
    for (int y = 100; y < 190; ++y) {
      for (int x = 90; x < 200; ++x) middle.push_back(BottomUpPixel(file, 288, x, y) == 1);
    }
    EXPECT_TRUE(AllDiffer(middles, middle)) << "map " << map << " looks like another";
    middles.push_back(middle);
  }
}

TEST(MapFixture, MarkersAreDistinctSquaresInTheSharedPalette) {
  std::vector<std::vector<std::uint8_t>> pixel_blocks;
  for (int enemy = 0; enemy <= kEnemyMarkerCount; ++enemy) {
    SCOPED_TRACE(enemy);
    const std::vector<std::uint8_t> file = BuildMarkerBitmap(enemy);
    ASSERT_EQ(file.size(), kPixelsAt + 256u);
    EXPECT_EQ(toolkit::read_le32(file, 18), 16u);
    EXPECT_EQ(toolkit::read_le32(file, 22), 16u);
    const std::uint8_t fill = enemy == 0 ? kFriendMarkerIndex : EnemyMarkerIndex(enemy);
    EXPECT_EQ(BottomUpPixel(file, 16, 2, 2), fill);
    const std::vector<std::uint8_t> block(file.begin() + kPixelsAt, file.end());
    EXPECT_TRUE(AllDiffer(pixel_blocks, block));
    pixel_blocks.push_back(block);
    // The colour table is the maps' one, since markers are drawn with the map's palette.
    EXPECT_TRUE(std::equal(file.begin() + 54, file.begin() + kPixelsAt, BuildMapBitmap(0).begin() + 54));
  }
  EXPECT_EQ(pixel_blocks.size(), 17u);
}

struct UseCase {
  std::string_view file;
  const toolkit::BitmapUse* use;
};

TEST(PictureFixture, SixteenColourBitmapsPassTheirUsesChecks) {
  const UseCase cases[] = {{"bitmaps/attack.bmp", &sheetbuilder::kAttackBitmap.use},
                           {"bitmaps/wait.bmp", &sheetbuilder::kWaitBitmap.use},
                           {"bitmaps/sp2.bmp", &sheetbuilder::kSp2Bitmap.use},
                           {"bitmaps/face.bmp", &sheetbuilder::kFaceBitmap.use},
                           {"bitmaps/unit24x40.bmp", &unitimage::kSlot24x40Bitmap.use},
                           {"bitmaps/unit48x48.bmp", &unitimage::kSlot48x48Bitmap.use}};
  for (const UseCase& c : cases) {
    SCOPED_TRACE(std::string(c.file));
    const auto picture = std::find_if(kDemoPictures.begin(), kDemoPictures.end(),
                                      [&](const DemoPicture& p) { return p.file == c.file; });
    ASSERT_NE(picture, kDemoPictures.end());
    const IndexedPicture pixels = BuildDemoPicture(picture->width, picture->height);
    const auto loaded = toolkit::LoadBitmapForUse(EncodeBmp(pixels), *c.use);
    ASSERT_TRUE(loaded.ok());
    // Game order, packed here by hand: top row first, left pixel in the low nibble.
    std::vector<std::uint8_t> game;
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; x += 2) game.push_back(static_cast<std::uint8_t>(pixels.At(x, y) | pixels.At(x + 1, y) << 4));
    }
    EXPECT_EQ(loaded->game_rows, game);
    if (c.use->takes_palette) {
      EXPECT_EQ(*loaded->colors, DemoBitmapColors());
    }
  }
}

// Flips and nibble swaps must show: the picture differs from its mirror images, and
// neighbouring pixels differ along a row.
TEST(PictureFixture, DemoPicturesHaveNoSymmetry) {
  for (const DemoPicture& d : kDemoPictures) {
    SCOPED_TRACE(std::string(d.file));
    const IndexedPicture p = BuildDemoPicture(d.width, d.height);
    bool differs_from_mirror = false;
    bool differs_upside_down = false;
    bool neighbours_differ = false;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        differs_from_mirror |= p.At(x, y) != p.At(p.width - 1 - x, y);
        differs_upside_down |= p.At(x, y) != p.At(x, p.height - 1 - y);
        if (x % 2 == 0) neighbours_differ |= p.At(x, y) != p.At(x + 1, y);
      }
    }
    EXPECT_TRUE(differs_from_mirror && differs_upside_down && neighbours_differ);
  }
}

TEST(PictureFixture, PaletteFilesReadBackAsTheirColours) {
  std::set<std::string_view> names;
  for (const DemoPalette& palette : DemoPalettes()) {
    SCOPED_TRACE(std::string(palette.file));
    const std::vector<std::uint8_t> bytes = EncodePaletteFile(palette.colors);
    EXPECT_EQ(bytes.size(), 58u);
    const auto read = toolkit::ReadPaletteFile(bytes);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, palette.colors);
    EXPECT_TRUE(names.insert(palette.file).second);
  }
}

}  // namespace
}  // namespace demo
