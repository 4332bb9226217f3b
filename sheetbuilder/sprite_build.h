// The parts a sprite file is assembled from, and the operations that replace them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sheetbuilder/sprite_layout.h"
#include "toolkit/game_color.h"
#include "toolkit/result.h"

namespace sheetbuilder {

// Everything an SPR or SP2 output is made of; all zero until something is loaded.
// About 76 KB: allocate it on the heap (std::make_unique<SpriteBuild>()).
struct SpriteBuild {
  std::array<toolkit::Palette16, kPaletteSlots> palettes{};       // slot order
  std::array<std::uint8_t, kMainSheetBytes> main_sheet{};         // sheet rows 0-255
  std::array<std::uint8_t, kLowerBlockBytes> lower_block{};       // SPR sheet rows 256-287
  std::array<std::uint8_t, kPortraitBytes> portrait{};            // 48 x 32, game order
  std::array<std::uint8_t, kZeroRunSectionCapacity> zero_run_section{};
  std::size_t zero_run_bytes = 0;                                 // n, bytes of the section in use
};

// Slots filled from palette files: 1-7 ("Up2" to "Up8") and 9-15 ("Fp2" to "Fp8").
inline constexpr std::array<std::size_t, 14> kPaletteFileSlots{1, 2,  3,  4,  5,  6,  7,
                                                                9, 10, 11, 12, 13, 14, 15};
constexpr bool IsPaletteFileSlot(std::size_t slot) {
  return slot < kPaletteSlots && slot != kAttackPaletteSlot && slot != kFacePaletteSlot;
}

// Replaces the main sheet with 256 rows of 128 bytes in game order, top row first.
toolkit::Status SetMainSheet(SpriteBuild& build, std::span<const std::uint8_t> rows);

// Replaces the attack parts together: rows is the 232 rows of the attack bitmap in game
// order, top row first. Rows 200-231 become the lower block, rows 0-199 the zero-run
// section, and palette slot 0.
toolkit::Status SetAttack(SpriteBuild& build, std::span<const std::uint8_t> rows,
                          const toolkit::Palette16& palette);

// Replaces the portrait with the face's 768 bytes of pixel data as stored in its bitmap
// file (rows bottom up, left pixel in the high nibble) turned a quarter turn, and slot 8.
toolkit::Status SetFace(SpriteBuild& build, std::span<const std::uint8_t> face_bitmap_pixels,
                        const toolkit::Palette16& palette);

// Replaces one of the palette-file slots (1-7, 9-15).
toolkit::Status SetPaletteSlot(SpriteBuild& build, std::size_t slot,
                               const toolkit::Palette16& palette);

}  // namespace sheetbuilder
