#include "corvane/map_preview.h"

#include <gtest/gtest.h>

#include <fstream>

#include "toolkit/byte_order.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kSide = PreviewLayout::kSide;

// Map pixel (px, py), py counted from the bottom, of map file `seed`.
std::uint8_t MapPixel(int seed, std::size_t px, std::size_t py) {
  return static_cast<std::uint8_t>((px + 2 * py + static_cast<std::size_t>(seed) * 5) % 97);
}

// Marker pixel (c, r) of marker m, r counted from the bottom; never a map value,
// different between markers and not symmetric.
std::uint8_t MarkerPixel(std::size_t m, std::size_t c, std::size_t r) {
  return static_cast<std::uint8_t>(100 + (m * 7 + c + 3 * r) % 150);
}

// A map bitmap as the fixed offsets read it: palette at 54, pixels bottom-up at 1078.
Bytes MapFile(int seed) {
  Bytes file(BitmapFileLayout::kPixelOffset + PreviewLayout::kPixelBytes, 0xEE);
  for (std::size_t i = 0; i < PreviewLayout::kPaletteEntries; ++i) {
    const std::size_t at = BitmapFileLayout::kMapPaletteOffset + 4 * i;
    file[at] = static_cast<std::uint8_t>(i + seed);      // blue
    file[at + 1] = static_cast<std::uint8_t>(255 - i);   // green
    file[at + 2] = static_cast<std::uint8_t>((i ^ 0x55) + seed);  // red
    file[at + 3] = 0x77;                                 // reserved, never copied
  }
  for (std::size_t py = 0; py < kSide; ++py) {
    for (std::size_t px = 0; px < kSide; ++px) file[BitmapFileLayout::kPixelOffset + py * kSide + px] = MapPixel(seed, px, py);
  }
  return file;
}

Bytes MarkerFile(std::size_t m) {
  Bytes file(BitmapFileLayout::kPixelOffset + kMarkerBytes, 0xEE);
  for (std::size_t r = 0; r < kSquarePixels; ++r) {
    for (std::size_t c = 0; c < kSquarePixels; ++c) file[BitmapFileLayout::kPixelOffset + r * 16 + c] = MarkerPixel(m, c, r);
  }
  return file;
}

struct Unit {
  std::size_t slot;
  std::uint8_t character;
  bool enemy;
  std::uint8_t x;
  std::uint8_t y;
};

class MapPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "mapdata");
    std::filesystem::create_directories(dir_ / "unitbmp");
    for (std::size_t m = 0; m < kMarkerCount; ++m) Write(MarkerFileName(m), MarkerFile(m));
    for (std::size_t map : {0u, 1u, 10u, 119u}) Write(MapFileName(*MapIndex::From(static_cast<std::int64_t>(map))), MapFile(static_cast<int>(map)));
  }

  void Write(const std::string& name, const Bytes& bytes) { ASSERT_TRUE(toolkit::WriteWholeFile(dir_ / name, bytes).ok()); }

  // The columns of an event whose units are `units`, read back from a store.
  static PreviewColumns Columns(std::initializer_list<Unit> units) {
    EntdStore store;
    const EventIndex event = *EventIndex::From(300);
    for (const Unit& unit : units) {
      const std::size_t at = EventOffset(event) + unit.slot * kUnitBytes;
      store.bytes()[at + 0x00] = unit.character;
      store.bytes()[at + 0x18] = unit.enemy ? 0xFF : 0xEF;  // only bit 10h counts
      store.bytes()[at + 0x19] = unit.x;
      store.bytes()[at + 0x1A] = unit.y;
    }
    return ReadPreviewColumns(store, event);
  }

  toolkit::Result<PreviewBuild> Build(std::size_t map, const PreviewColumns& columns) {
    return BuildMapPreview(dir_.path(), *MapIndex::From(static_cast<std::int64_t>(map)), columns, markers_, block_);
  }

  // Every pixel against the map with the given markers (marker index by square).
  void ExpectPicture(int map_seed, std::initializer_list<std::tuple<std::size_t, std::size_t, std::size_t>> squares) {
    for (std::size_t py = 0; py < kSide; ++py) {
      for (std::size_t px = 0; px < kSide; ++px) {
        std::uint8_t expected = MapPixel(map_seed, px, py);
        for (const auto& [sx, sy, marker] : squares) {
          if (px / 16 == sx && py / 16 == sy) expected = MarkerPixel(marker, px % 16, py % 16);
        }
        ASSERT_EQ(block_.pixel(px, py), expected) << "pixel (" << px << ", " << py << ")";
      }
    }
  }

  toolkit::testing::TempDir dir_;
  UnitMarkers markers_{};
  PreviewBlock block_;
};

TEST_F(MapPreviewTest, MapAndMarkerFileNames) {
  EXPECT_EQ(MapFileName(*MapIndex::From(0)), "mapdata/0.bmp");
  EXPECT_EQ(MapFileName(*MapIndex::From(10)), "mapdata/A.bmp");
  EXPECT_EQ(MapFileName(*MapIndex::From(119)), "mapdata/77.bmp");
  EXPECT_FALSE(MapIndex::From(120).has_value());
  EXPECT_FALSE(MapIndex::From(-1).has_value());
  EXPECT_EQ(MarkerFileName(0), "unitbmp/enemy-1.bmp");
  EXPECT_EQ(MarkerFileName(15), "unitbmp/enemy-16.bmp");
  EXPECT_EQ(MarkerFileName(kFriendMarker), "unitbmp/friend.bmp");
}

TEST_F(MapPreviewTest, ABuildWritesTheHeaderThePaletteWithoutItsReservedByteAndThePixels) {
  ASSERT_TRUE(LoadUnitMarkers(dir_.path(), markers_).ok());
  ASSERT_TRUE(Build(10, Columns({})).ok());
  const auto header = block_.header();
  const Bytes expected_header = {40, 0, 0, 0, 0x20, 1, 0, 0, 0x20, 1, 0, 0, 1, 0, 8, 0};
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 16), expected_header);
  EXPECT_TRUE(std::all_of(header.begin() + 16, header.end(), [](std::uint8_t b) { return b == 0; }));
  for (std::size_t i = 0; i < PreviewLayout::kPaletteEntries; ++i) {
    const auto entry = block_.palette().subspan(4 * i, 4);
    EXPECT_EQ(Bytes(entry.begin(), entry.end()),
              Bytes({static_cast<std::uint8_t>(i + 10), static_cast<std::uint8_t>(255 - i),
                     static_cast<std::uint8_t>((i ^ 0x55) + 10), 0}))
        << "entry " << i;
  }
  ExpectPicture(10, {});
}

TEST_F(MapPreviewTest, AFriendAtTheOriginFillsTheBottomLeftSquare) {
  ASSERT_TRUE(LoadUnitMarkers(dir_.path(), markers_).ok());
  auto build = Build(1, Columns({{0, 1, false, 0, 0}}));
  ASSERT_TRUE(build.ok());
  EXPECT_EQ(build->markers_drawn, 1u);
  ExpectPicture(1, {{0, 0, kFriendMarker}});
}

TEST_F(MapPreviewTest, AnEnemyInSlotFiveUsesTheSixthMarkerAndFollowsItsX) {
  ASSERT_TRUE(LoadUnitMarkers(dir_.path(), markers_).ok());
  ASSERT_TRUE(Build(1, Columns({{5, 0x20, true, 3, 2}})).ok());
  ExpectPicture(1, {{3, 2, 5}});
  ASSERT_TRUE(Build(1, Columns({{5, 0x20, true, 4, 2}})).ok());
  ExpectPicture(1, {{4, 2, 5}});
}

TEST_F(MapPreviewTest, OnOneSquareTheHigherSlotIsVisible) {
  ASSERT_TRUE(LoadUnitMarkers(dir_.path(), markers_).ok());
  ASSERT_TRUE(Build(1, Columns({{7, 1, true, 5, 6}, {2, 1, true, 5, 6}, {9, 1, false, 17, 17}, {12, 1, true, 17, 17}})).ok());
  ExpectPicture(1, {{5, 6, 7}, {17, 17, 12}});
}

TEST_F(MapPreviewTest, NoMarkerForCharacterZeroNorOnMapZero) {
  ASSERT_TRUE(LoadUnitMarkers(dir_.path(), markers_).ok());
  auto build = Build(1, Columns({{0, 0, true, 1, 1}, {1, 0, false, 2, 2}}));
  ASSERT_TRUE(build.ok());
  EXPECT_EQ(build->markers_drawn, 0u);
  ExpectPicture(1, {});
  build = Build(0, Columns({{3, 1, true, 1, 1}, {4, 1, false, 2, 2}}));
  ASSERT_TRUE(build.ok());
  EXPECT_EQ(build->markers_drawn, 0u);
  ExpectPicture(0, {});
}

TEST_F(MapPreviewTest, SlotsOutsideTheGridAreSkipped) {
  ASSERT_TRUE(LoadUnitMarkers(dir_.path(), markers_).ok());
  auto build = Build(119, Columns({{0, 1, false, 30, 0}, {1, 1, true, 0, 18}, {2, 1, true, 255, 255}, {3, 1, false, 17, 0}}));
  ASSERT_TRUE(build.ok());
  EXPECT_EQ(build->markers_drawn, 1u);
  EXPECT_EQ(build->off_grid_slots, 0b0111);
  ExpectPicture(119, {{17, 0, kFriendMarker}});
}

TEST_F(MapPreviewTest, AMissingMapFileKeepsThePreviousPicture) {
  ASSERT_TRUE(LoadUnitMarkers(dir_.path(), markers_).ok());
  ASSERT_TRUE(Build(1, Columns({{0, 1, false, 8, 8}})).ok());
  const Bytes before(block_.bytes().begin(), block_.bytes().end());
  EXPECT_FALSE(Build(2, Columns({})).ok());
  EXPECT_EQ(Bytes(block_.bytes().begin(), block_.bytes().end()), before);
}

TEST_F(MapPreviewTest, AShortMapFileLeavesTheBytesItLacksAsTheyWere) {
  ASSERT_TRUE(LoadUnitMarkers(dir_.path(), markers_).ok());
  ASSERT_TRUE(Build(1, Columns({})).ok());
  Bytes short_map = MapFile(10);
  short_map.resize(BitmapFileLayout::kPixelOffset + 1000);
  Write(MapFileName(*MapIndex::From(10)), short_map);
  ASSERT_TRUE(Build(10, Columns({})).ok());
  for (std::size_t i = 0; i < PreviewLayout::kPixelBytes; ++i) {
    const std::size_t px = i % kSide, py = i / kSide;
    ASSERT_EQ(block_.pixels()[i], i < 1000 ? MapPixel(10, px, py) : MapPixel(1, px, py)) << i;
  }
  // A file that ends inside the palette: entries after the end keep the last map's colours.
  short_map.resize(BitmapFileLayout::kMapPaletteOffset + 4 * 3 + 2);
  Write(MapFileName(*MapIndex::From(10)), short_map);
  ASSERT_TRUE(Build(1, Columns({})).ok());
  ASSERT_TRUE(Build(10, Columns({})).ok());
  EXPECT_EQ(block_.palette()[4 * 3], 13);      // entry 3 blue from map 10
  EXPECT_EQ(block_.palette()[4 * 3 + 1], 252);  // green
  EXPECT_EQ(block_.palette()[4 * 3 + 2], (3 ^ 0x55) + 1);  // red lies past the end: map 1's
  EXPECT_EQ(block_.palette()[4 * 4], 5);        // entry 4: map 1's
  ExpectPicture(1, {});
}

TEST_F(MapPreviewTest, AMissingMarkerFileLeavesItAndAllLaterMarkersBlank) {
  std::filesystem::remove(dir_ / MarkerFileName(2));
  const toolkit::Status loaded = LoadUnitMarkers(dir_.path(), markers_);
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error().detail.find("enemy-3.bmp"), std::string::npos) << loaded.error().detail;
  ASSERT_TRUE(Build(1, Columns({{0, 1, true, 0, 0}, {1, 1, true, 1, 0}, {2, 1, true, 2, 0}, {15, 1, true, 3, 0},
                                {4, 1, false, 4, 0}})).ok());
  for (std::size_t py = 0; py < 16; ++py) {
    for (std::size_t px = 0; px < 5 * 16; ++px) {
      const std::size_t square = px / 16;
      const std::uint8_t expected = square == 0 ? MarkerPixel(0, px % 16, py) : square == 1 ? MarkerPixel(1, px % 16, py) : 0;
      ASSERT_EQ(block_.pixel(px, py), expected) << "pixel (" << px << ", " << py << ")";
    }
  }
}

TEST_F(MapPreviewTest, AShortMarkerFileFillsItsMarkerAsFarAsItGoes) {
  Bytes marker = MarkerFile(kFriendMarker);
  marker.resize(BitmapFileLayout::kPixelOffset + 20);
  Write(MarkerFileName(kFriendMarker), marker);
  ASSERT_TRUE(LoadUnitMarkers(dir_.path(), markers_).ok());
  for (std::size_t i = 0; i < kMarkerBytes; ++i) {
    EXPECT_EQ(markers_[kFriendMarker][i], i < 20 ? MarkerPixel(kFriendMarker, i % 16, i / 16) : 0) << i;
  }
}

// Labels quoted by the editor's event and map lists: a place, a place with a chapter
// mark, a Latin word (one with a trailing space), a special battle, a bare number.
TEST(MapNamedForEventTest, AnEventLabelsPlaceNamesItsMap) {
  const struct {
    std::int64_t event;
    std::optional<std::size_t> map;
  } cases[] = {
      {1, 0x47},             // "01 ドルボダル湿原" and "47 ドルボダル湿原"
      {13, 0x48},            // "13 フォボハム平原 1章" and "48 フォボハム平原"
      {177, 0x72},           // "177 END" and "72 END"
      {229, 0x70},           // "229 TIGER " and "70 TIGER"
      {0, std::nullopt},     // "00"
      {253, std::nullopt},   // "253"
  };
  for (const auto& c : cases) {
    const auto map = MapNamedForEvent(*EventIndex::From(c.event));
    EXPECT_EQ(map ? std::optional(map->value()) : std::nullopt, c.map) << "event " << c.event;
  }
}

TEST(PreviewColumnsTest, ColumnsComeFromTheSelectedEventsRecords) {
  EntdStore store;
  const EventIndex event = *EventIndex::From(511);
  for (std::size_t n = 0; n < kSlotsPerEvent; ++n) {
    const std::size_t at = EventOffset(event) + n * kUnitBytes;
    store.bytes()[at + 0x00] = static_cast<std::uint8_t>(n + 1);
    store.bytes()[at + 0x18] = static_cast<std::uint8_t>(n % 2 == 0 ? 0xEF : 0x10);
    store.bytes()[at + 0x19] = static_cast<std::uint8_t>(n * 2);
    store.bytes()[at + 0x1A] = static_cast<std::uint8_t>(n * 3);
  }
  const PreviewColumns columns = ReadPreviewColumns(store, event);
  for (std::size_t n = 0; n < kSlotsPerEvent; ++n) {
    EXPECT_EQ(columns.character[n], n + 1);
    EXPECT_EQ(columns.enemy[n], n % 2 == 0 ? 0 : 0x10);
    EXPECT_EQ(columns.x[n], n * 2);
    EXPECT_EQ(columns.y[n], n * 3);
  }
}

}  // namespace
}  // namespace corvane
