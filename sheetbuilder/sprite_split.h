// Taking SPR and SP2 files apart into the bitmaps and palette files they were built
// from, so that building them again gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sheetbuilder/sprite_layout.h"
#include "toolkit/game_color.h"
#include "toolkit/result.h"

namespace sheetbuilder {

// A bitmap to write: its size, colour table and rows in bitmap order.
struct SplitBitmap {
  int width = 0;
  int height = 0;
  toolkit::Colors16 colors{};
  std::vector<std::uint8_t> bitmap_rows;
};

// The parts a sprite file holds; a part it does not hold is absent.
struct SplitSprite {
  SplitBitmap main_sheet;                 // the wait (SPR) or sheet (SP2) bitmap, always held
  std::optional<SplitBitmap> attack;      // SPR with a zero-run section
  std::optional<SplitBitmap> face;        // a portrait or face palette that is not all zero
  // Palette-file slots 1-7 and 9-15 that are not all zero (SPR).
  std::array<std::optional<toolkit::Colors16>, kPaletteSlots> palettes{};
  // What building from the parts will not give back, for the user to read.
  std::vector<std::string> warnings;
};

// Refused with the reason (ErrorCode::BadFormat): an SPR file shorter than 37376 bytes,
// a malformed or overlong zero-run section (with its file offset).
toolkit::Result<SplitSprite> SplitSprFile(std::span<const std::uint8_t> file);
// Refused: a file that is not 32768 bytes.
toolkit::Result<SplitSprite> SplitSp2File(std::span<const std::uint8_t> file);

// The bytes of an "EDGE" palette file of the colours (58 bytes).
std::vector<std::uint8_t> EncodePaletteFile(const toolkit::Colors16& colors);

}  // namespace sheetbuilder
