// Loading bitmap and palette files into a sprite build: each file is checked for its
// use, and only a file that passes replaces its part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "sheetbuilder/sprite_build.h"
#include "toolkit/bitmap16.h"
#include "toolkit/result.h"

namespace sheetbuilder {

// On a refusal the error's detail is the Japanese text to show with the caption "error"
// (the use's message from toolkit/bitmap16.h or toolkit/palette_file.h).

// The attack bitmap (256 x 232): lower block, zero-run section and palette slot 0.
toolkit::Status LoadAttackBitmap(SpriteBuild& build, std::span<const std::uint8_t> file);

// The main sheet from the wait bitmap (use = toolkit::kWaitBitmap) or the SP2 sheet
// bitmap (use = toolkit::kSp2Bitmap); both 256 x 256.
toolkit::Status LoadMainSheetBitmap(SpriteBuild& build, std::span<const std::uint8_t> file,
                                    const toolkit::BitmapUse& use);

// The face bitmap (32 x 48): the portrait and palette slot 8.
toolkit::Status LoadFaceBitmap(SpriteBuild& build, std::span<const std::uint8_t> file);

// A palette file into one of slots 1-7 and 9-15.
toolkit::Status LoadPaletteSlotFile(SpriteBuild& build, std::size_t slot,
                                    std::span<const std::uint8_t> file);

}  // namespace sheetbuilder
