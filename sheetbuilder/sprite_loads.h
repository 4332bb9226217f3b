// Loading bitmap and palette files into a sprite build: each file is checked for its
// use, and only a file that passes replaces its part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sheetbuilder/sheet_pictures.h"
#include "sheetbuilder/sprite_build.h"
#include "toolkit/picture_refusal.h"

namespace sheetbuilder {

// Each returns the file's refusal, if any (sheetbuilder/sheet_pictures.h gives its texts).

// The attack bitmap (256 x 232): lower block, zero-run section and palette slot 0.
toolkit::PictureStatus LoadAttackBitmap(SpriteBuild& build, std::span<const std::uint8_t> file);

// The main sheet from the wait bitmap (kWaitBitmap) or the SP2 sheet bitmap (kSp2Bitmap);
// both 256 x 256.
toolkit::PictureStatus LoadMainSheetBitmap(SpriteBuild& build, std::span<const std::uint8_t> file,
                                           const SheetBitmap& bitmap);

// The face bitmap (32 x 48): the portrait and palette slot 8.
toolkit::PictureStatus LoadFaceBitmap(SpriteBuild& build, std::span<const std::uint8_t> file);

// A palette file into one of slots 1-7 and 9-15.
toolkit::PictureStatus LoadPaletteSlotFile(SpriteBuild& build, std::size_t slot, std::span<const std::uint8_t> file);

}  // namespace sheetbuilder
