// Writing palette pictures as indexed PNG files: 16-colour ones with 4-bit pixels, others
// (up to 256 colours) with 8-bit pixels, the colours as PLTE. The bytes depend only on the picture (fixed compression settings, no time stamp), so
// every build of the same zlib writes the same file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/game_color.h"

namespace pictures {

// The PNG file of a width x height picture given as one index (0-15) a pixel, rows top
// down. Throws std::invalid_argument for an empty size, too few indices or an index past 15.
std::vector<std::uint8_t> EncodeIndexedPng(std::uint32_t width, std::uint32_t height, const toolkit::Colors16& colors,
                                           std::span<const std::uint8_t> indices);

// The PNG file of a width x height picture of 8-bit indices into palette (1 to 256
// colours), rows top down. Throws std::invalid_argument for an empty size or palette, too
// few indices or an index past the palette.
std::vector<std::uint8_t> EncodePalettePng(std::uint32_t width, std::uint32_t height,
                                           std::span<const toolkit::Rgb> palette, std::span<const std::uint8_t> indices);

}  // namespace pictures
