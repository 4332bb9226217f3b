// The map preview: an 8-bit bottom-up 288 x 288 bitmap block built from a map bitmap
// file, with a 16 x 16 marker on the square of every unit of the selected event.
// Painting the block is the window's job; everything here is plain memory and files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/entd_store.h"
#include "corvane/tables/label_tables.h"
#include "toolkit/result.h"

namespace corvane {

// The preview block: a bitmap information header, a palette and the pixels, ready to
// be handed to the system as bitmap information plus bits.
struct PreviewLayout {
  static constexpr std::size_t kSide = 288;  // pixels, square, rows bottom-up
  static constexpr std::size_t kHeaderBytes = 40;
  static constexpr std::size_t kPaletteEntries = 256;
  static constexpr std::size_t kPaletteBytes = kPaletteEntries * 4;  // blue, green, red, reserved
  static constexpr std::size_t kPixelBytes = kSide * kSide;          // one palette index a pixel, no padding
  static constexpr std::size_t kPaletteOffset = kHeaderBytes;
  static constexpr std::size_t kPixelOffset = kPaletteOffset + kPaletteBytes;
  static constexpr std::size_t kBlockBytes = kPixelOffset + kPixelBytes;
};
static_assert(PreviewLayout::kPixelOffset == 1064);
static_assert(PreviewLayout::kBlockBytes == 84'008);

// The map grid: 18 x 18 squares of 16 x 16 pixels; square (0, 0) is the bottom left.
inline constexpr std::size_t kGridSquares = 18;
inline constexpr std::size_t kSquarePixels = 16;
static_assert(kGridSquares * kSquarePixels == PreviewLayout::kSide);

// Where the map and marker bitmap files keep their data; no header field is read.
struct BitmapFileLayout {
  static constexpr std::uint64_t kMapPaletteOffset = 54;  // 256 entries of 4 bytes
  static constexpr std::uint64_t kPixelOffset = 1078;     // after the 14 + 40 + 1024 header bytes
};

// Markers: enemy markers 1 to 16 (one per slot), then the friend marker.
inline constexpr std::size_t kMarkerBytes = kSquarePixels * kSquarePixels;  // rows bottom-up
inline constexpr std::size_t kEnemyMarkerCount = kSlotsPerEvent;
inline constexpr std::size_t kFriendMarker = kEnemyMarkerCount;
inline constexpr std::size_t kMarkerCount = kEnemyMarkerCount + 1;
using MarkerBitmap = std::array<std::uint8_t, kMarkerBytes>;
using UnitMarkers = std::array<MarkerBitmap, kMarkerCount>;

using MapIndex = BoundedIndex<kMapRows, struct MapTag>;  // 0-119, the map list's rows

// "mapdata/%X.bmp": map 10 is "mapdata/A.bmp", map 119 "mapdata/77.bmp".
std::string MapFileName(MapIndex map);

// The map whose name in the map list is the place the event's label names: the label's
// text after its number, without a chapter mark ("1章" to "3章") or "スペシャルバトル" at
// its end. Nothing for a bare label or a place no map is named after.
std::optional<MapIndex> MapNamedForEvent(EventIndex event);

// "unitbmp/enemy-1.bmp" to "unitbmp/enemy-16.bmp" for markers 0-15, "unitbmp/friend.bmp" for 16.
std::string MarkerFileName(std::size_t marker);

// Reads the seventeen markers in order from base_dir. The first file that cannot be
// opened stops the load with an error naming it: its marker and all after it keep their
// bytes (zero at start). A short file fills its marker as far as it goes.
toolkit::Status LoadUnitMarkers(const std::filesystem::path& base_dir, UnitMarkers& markers);

// One byte per slot of an event, in slot order.
using EventColumn = std::array<std::uint8_t, kSlotsPerEvent>;

// Record byte offset of each slot of the event, masked.
EventColumn ReadEventColumn(const EntdStore& store, EventIndex event, std::uint8_t offset, std::uint8_t mask = 0xFF);

// The event columns the preview reads: the character column (the unit list's, refreshed
// with it) and the enemy bit, X and Y columns (refreshed before each redraw).
struct PreviewColumns {
  EventColumn character{};
  EventColumn enemy{};
  EventColumn x{};
  EventColumn y{};
};

// Refreshes the character column from the store.
void RefreshCharacterColumn(const EntdStore& store, EventIndex event, PreviewColumns& columns);
// Refreshes the enemy, X and Y columns from the store.
void RefreshPlacementColumns(const EntdStore& store, EventIndex event, PreviewColumns& columns);
// All four columns.
PreviewColumns ReadPreviewColumns(const EntdStore& store, EventIndex event);

// The preview bitmap block, zero-filled until the first build.
class PreviewBlock {
 public:
  PreviewBlock() : bytes_(PreviewLayout::kBlockBytes, 0) {}
  std::span<std::uint8_t> bytes() { return bytes_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::span<const std::uint8_t> header() const { return bytes().first(PreviewLayout::kHeaderBytes); }
  std::span<const std::uint8_t> palette() const {
    return bytes().subspan(PreviewLayout::kPaletteOffset, PreviewLayout::kPaletteBytes);
  }
  std::span<const std::uint8_t> pixels() const {
    return bytes().subspan(PreviewLayout::kPixelOffset, PreviewLayout::kPixelBytes);
  }
  // Palette index of the pixel in column px, row py counted from the bottom.
  std::uint8_t pixel(std::size_t px, std::size_t py) const { return pixels()[py * PreviewLayout::kSide + px]; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// What a build drew.
struct PreviewBuild {
  std::size_t markers_drawn = 0;
  std::uint16_t off_grid_slots = 0;  // bit n: slot n lies outside the 18 x 18 grid and was skipped
};

// Rebuilds the block from base_dir/mapdata/%X.bmp: header, palette (blue, green, red of
// each entry; the reserved byte kept) and pixels, then, except for map 0, the marker of
// every slot with a character: enemy marker n + 1 for slot n with the enemy bit, the
// friend marker otherwise, later slots on top. A map file that cannot be opened or read
// is an error and leaves the block as it was; a short one leaves the bytes it lacks as
// they were.
toolkit::Result<PreviewBuild> BuildMapPreview(const std::filesystem::path& base_dir, MapIndex map,
                                              const PreviewColumns& columns, const UnitMarkers& markers,
                                              PreviewBlock& block);

}  // namespace corvane
