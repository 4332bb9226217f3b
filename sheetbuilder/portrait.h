// The portrait of a sprite: the 32 x 48 face bitmap turned a quarter turn clockwise.
#pragma once

#include <cstdint>
#include <span>

#include "sheetbuilder/sprite_layout.h"

namespace sheetbuilder {

// Turns the face's pixel data as stored in its bitmap file (rows bottom up, left pixel
// in the high nibble) into the 48 x 32 portrait in game pixel order: portrait pixel
// (x, y) is the face pixel in column y, row 47 - x counted from the face's top.
void RotatePortrait(std::span<const std::uint8_t, kFaceBytes> face_bitmap_pixels,
                    std::span<std::uint8_t, kPortraitBytes> portrait);

}  // namespace sheetbuilder
