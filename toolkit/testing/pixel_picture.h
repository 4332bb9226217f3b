// A small picture of 4-bit colour indices, packed independently of the engine's
// converters, so tests can check those converters against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/game_color.h"

namespace toolkit::testing {

struct PixelPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row-major, top row first

  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }

  // Top row first, left pixel of a pair in the low nibble.
  std::vector<std::uint8_t> GameOrder() const {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; x += 2) out.push_back(static_cast<std::uint8_t>(At(x, y) | At(x + 1, y) << 4));
    return out;
  }

  // Bottom row first, left pixel of a pair in the high nibble.
  std::vector<std::uint8_t> BitmapOrder() const {
    std::vector<std::uint8_t> out;
    for (int y = height - 1; y >= 0; --y)
      for (int x = 0; x < width; x += 2) out.push_back(static_cast<std::uint8_t>(At(x, y) << 4 | At(x + 1, y)));
    return out;
  }
};

// A picture with no symmetry: a flip, a transposition or a nibble swap changes it.
inline PixelPicture AsymmetricPicture(int width, int height) {
  PixelPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.pixels.push_back(static_cast<std::uint8_t>((5 * x + 3 * y + 1) % 16));
  return picture;
}

// Sixteen colours that differ in every channel, so a red/blue swap or an index shift shows.
inline Colors16 DistinctColors() {
  Colors16 colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    colors[i] = Rgb{static_cast<std::uint8_t>(8 * i + 7), static_cast<std::uint8_t>(255 - 16 * i),
                    static_cast<std::uint8_t>(128 + 8 * i)};
  }
  return colors;
}

}  // namespace toolkit::testing
