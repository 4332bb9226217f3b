// The picture of one slot as a device-independent bitmap: what the window draws and
// what "save as bitmap" writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "toolkit/game_color.h"
#include "toolkit/result.h"
#include "unitimage/slot_table.h"
#include "unitimage/unit_image_file.h"

namespace unitimage {

// Information header | 16-entry colour table (blue, green, red, 0) | rows in bitmap order.
struct DisplayBitmapLayout {
  static constexpr std::size_t kInfoHeaderBytes = 40;
  static constexpr std::size_t kColorTableAt = kInfoHeaderBytes;
  static constexpr std::size_t kColorEntryBytes = 4;
  static constexpr std::size_t kColorTableBytes = 16 * kColorEntryBytes;
  static constexpr std::size_t kPixelsAt = kColorTableAt + kColorTableBytes;
  static constexpr std::size_t kPixelRoomBytes = 2304;
  static constexpr std::size_t kBytes = kPixelsAt + kPixelRoomBytes;
};
static_assert(DisplayBitmapLayout::kPixelsAt == 104);
static_assert(DisplayBitmapLayout::kBytes == 2408);
static_assert(kMaxSlotPixelBytes <= DisplayBitmapLayout::kPixelRoomBytes);

// The block starts zero-filled with no size; nothing is drawn until a slot is shown.
struct DisplayBitmap {
  std::array<std::uint8_t, DisplayBitmapLayout::kBytes> block{};
  std::uint32_t width = 0;   // of the slot last shown, 0 before
  std::uint32_t height = 0;

  // The block as a BITMAPINFO (header and colour table), for drawing.
  const std::uint8_t* info() const { return block.data(); }
  // The rows of the slot last shown, bottom row first.
  std::span<const std::uint8_t> pixels() const {
    return std::span(block).subspan(DisplayBitmapLayout::kPixelsAt, width / 2 * height);
  }
  toolkit::Colors16 colors() const;
};

// Rebuilds the display from a slot and palette choice. A slot number past 81 or a choice
// the slot has no palette for is refused, and the display keeps what it showed.
toolkit::Status ShowSlot(const UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                         DisplayBitmap& display);

// The bytes of a 16-colour bitmap file of the display (598 bytes for a 24 x 40 slot,
// 1270 for a 48 x 48 one); refused before any slot has been shown.
toolkit::Result<std::vector<std::uint8_t>> EncodeSlotBitmap(const DisplayBitmap& display);

// Writes EncodeSlotBitmap's bytes to path, creating or replacing the file.
toolkit::Status SaveSlotBitmap(const DisplayBitmap& display, const std::filesystem::path& path);

}  // namespace unitimage
