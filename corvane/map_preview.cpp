#include "corvane/map_preview.h"

#include <algorithm>
#include <memory>

#include "toolkit/byte_order.h"
#include "toolkit/file.h"

namespace corvane {
namespace {

using Layout = PreviewLayout;

constexpr std::uint8_t kCharacterOffset = 0x00;
constexpr std::uint8_t kPlacementFlagsOffset = 0x18;
constexpr std::uint8_t kEnemyBit = 0x10;
constexpr std::uint8_t kXOffset = 0x19;
constexpr std::uint8_t kYOffset = 0x1A;

// Reads up to into.size() bytes at offset of path; returns how many were read.
toolkit::Result<std::size_t> ReadPart(const std::filesystem::path& path, std::uint64_t offset,
                                      std::span<std::uint8_t> into) {
  auto file = toolkit::OpenFile(path, toolkit::FileAccess::ReadShared);
  if (!file) return file.error();
  return (*file)->ReadAt(offset, into);
}

void WriteInfoHeader(std::span<std::uint8_t> block) {
  const auto header = block.first(Layout::kHeaderBytes);
  std::fill(header.begin(), header.end(), std::uint8_t{0});
  toolkit::write_le32(header, 0, Layout::kHeaderBytes);  // header size
  toolkit::write_le32(header, 4, Layout::kSide);         // width
  toolkit::write_le32(header, 8, Layout::kSide);         // height, positive: bottom-up
  toolkit::write_le16(header, 12, 1);                    // planes
  toolkit::write_le16(header, 14, 8);                    // bits per pixel
  // Compression, image size, resolutions and colour counts stay 0.
}

void DrawMarker(std::span<std::uint8_t> pixels, const MarkerBitmap& marker, std::size_t square_x,
                std::size_t square_y) {
  for (std::size_t r = 0; r < kSquarePixels; ++r) {
    const std::size_t row = square_y * kSquarePixels + r;
    std::copy_n(marker.begin() + static_cast<std::ptrdiff_t>(r * kSquarePixels), kSquarePixels,
                pixels.begin() + static_cast<std::ptrdiff_t>(row * Layout::kSide + square_x * kSquarePixels));
  }
}

// The text after a label's leading index and the spaces that follow it.
std::string_view TextAfterIndex(std::string_view label) {
  const std::size_t index_end = label.find(' ');
  if (index_end == std::string_view::npos) return {};
  const std::size_t text = label.find_first_not_of(' ', index_end);
  return text == std::string_view::npos ? std::string_view{} : label.substr(text);
}

std::string_view WithoutTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// An event label's place: its text without the marks that follow a place.
std::string_view PlaceOfEventLabel(std::string_view label) {
  static constexpr std::string_view kEndMarks[] = {"スペシャルバトル", "1章", "2章", "3章"};
  std::string_view place = WithoutTrailingSpaces(TextAfterIndex(label));
  for (std::string_view mark : kEndMarks) {
    // A mark follows the place after at least one space.
    if (place.size() > mark.size() && place.ends_with(mark) && place[place.size() - mark.size() - 1] == ' ') {
      place = WithoutTrailingSpaces(place.substr(0, place.size() - mark.size()));
    }
  }
  return place;
}

}  // namespace

std::optional<MapIndex> MapNamedForEvent(EventIndex event) {
  const std::string_view place = PlaceOfEventLabel(kEventLabels[event.value()]);
  if (place.empty()) return std::nullopt;
  for (std::size_t m = 0; m < kMapRows; ++m) {
    if (TextAfterIndex(kMapLabels[m]) == place) return MapIndex::From(static_cast<std::int64_t>(m));
  }
  return std::nullopt;
}

std::string MapFileName(MapIndex map) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  std::size_t value = map.value();
  do {
    hex.insert(hex.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "mapdata/" + hex + ".bmp";
}

std::string MarkerFileName(std::size_t marker) {
  if (marker >= kFriendMarker) return "unitbmp/friend.bmp";
  return "unitbmp/enemy-" + std::to_string(marker + 1) + ".bmp";
}

toolkit::Status LoadUnitMarkers(const std::filesystem::path& base_dir, UnitMarkers& markers) {
  for (std::size_t m = 0; m < kMarkerCount; ++m) {
    MarkerBitmap read{};
    auto got = ReadPart(base_dir / MarkerFileName(m), BitmapFileLayout::kPixelOffset, read);
    if (!got) return got.error();
    std::copy_n(read.begin(), *got, markers[m].begin());
  }
  return toolkit::Ok();
}

EventColumn ReadEventColumn(const EntdStore& store, EventIndex event, std::uint8_t offset, std::uint8_t mask) {
  EventColumn column{};
  const auto bytes = store.bytes();
  for (std::size_t n = 0; n < kSlotsPerEvent; ++n) {
    column[n] = bytes[EventOffset(event) + n * kUnitBytes + offset] & mask;
  }
  return column;
}

void RefreshCharacterColumn(const EntdStore& store, EventIndex event, PreviewColumns& columns) {
  columns.character = ReadEventColumn(store, event, kCharacterOffset);
}

void RefreshPlacementColumns(const EntdStore& store, EventIndex event, PreviewColumns& columns) {
  columns.enemy = ReadEventColumn(store, event, kPlacementFlagsOffset, kEnemyBit);
  columns.x = ReadEventColumn(store, event, kXOffset);
  columns.y = ReadEventColumn(store, event, kYOffset);
}

PreviewColumns ReadPreviewColumns(const EntdStore& store, EventIndex event) {
  PreviewColumns columns;
  RefreshCharacterColumn(store, event, columns);
  RefreshPlacementColumns(store, event, columns);
  return columns;
}

toolkit::Result<PreviewBuild> BuildMapPreview(const std::filesystem::path& base_dir, MapIndex map,
                                              const PreviewColumns& columns, const UnitMarkers& markers,
                                              PreviewBlock& block) {
  const std::filesystem::path path = base_dir / MapFileName(map);
  auto file = toolkit::OpenFile(path, toolkit::FileAccess::ReadShared);
  if (!file) return file.error();
  // Read everything first, so that a read error leaves the block as it was.
  std::vector<std::uint8_t> palette(Layout::kPaletteBytes);
  auto palette_got = (*file)->ReadAt(BitmapFileLayout::kMapPaletteOffset, palette);
  if (!palette_got) return palette_got.error();
  std::vector<std::uint8_t> pixels(Layout::kPixelBytes);
  auto pixels_got = (*file)->ReadAt(BitmapFileLayout::kPixelOffset, pixels);
  if (!pixels_got) return pixels_got.error();

  const std::span<std::uint8_t> bytes = block.bytes();
  WriteInfoHeader(bytes);
  const auto block_palette = bytes.subspan(Layout::kPaletteOffset, Layout::kPaletteBytes);
  for (std::size_t i = 0; i < *palette_got; ++i) {
    if (i % 4 != 3) block_palette[i] = palette[i];  // the reserved byte is kept
  }
  const auto block_pixels = bytes.subspan(Layout::kPixelOffset, Layout::kPixelBytes);
  std::copy_n(pixels.begin(), *pixels_got, block_pixels.begin());

  PreviewBuild build;
  if (map.value() == 0) return build;  // the plain battle map shows no units
  for (std::size_t n = 0; n < kSlotsPerEvent; ++n) {
    if (columns.character[n] == 0) continue;
    if (columns.x[n] >= kGridSquares || columns.y[n] >= kGridSquares) {
      build.off_grid_slots = static_cast<std::uint16_t>(build.off_grid_slots | (1u << n));
      continue;
    }
    const MarkerBitmap& marker = markers[columns.enemy[n] != 0 ? n : kFriendMarker];
    DrawMarker(block_pixels, marker, columns.x[n], columns.y[n]);
    ++build.markers_drawn;
  }
  return build;
}

}  // namespace corvane
