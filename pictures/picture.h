// A decoded picture, whatever file it came from: indexed with its palette, or one colour
// a pixel. Rows run from the top down, pixels from the left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/game_color.h"

namespace pictures {

// The largest picture read at all; every use takes at most 256 x 256.
inline constexpr std::uint32_t kMaxPictureSide = 4096;
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 22;

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool indexed = false;
  std::vector<std::uint8_t> indices;     // indexed: one palette entry a pixel
  std::vector<toolkit::Rgb> palette;     // indexed: the file's palette (up to 256 entries)
  std::vector<toolkit::Rgb> colors;      // true colour: one colour a pixel (alpha dropped)

  std::size_t PixelCount() const { return std::size_t{width} * height; }
};

}  // namespace pictures
