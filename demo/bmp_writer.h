// A small writer of palette bitmaps (4 or 8 bits per pixel, bottom-up) for the demo
// fixtures, kept apart from the toolkit's bitmap code so that each can test the other.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/game_color.h"

namespace demo {

using toolkit::Rgb;

// A picture of colour indices, top row first, one index per pixel.
struct IndexedPicture {
  IndexedPicture(int width, int height, int bits_per_pixel, std::vector<Rgb> colors);

  int width;
  int height;
  int bits_per_pixel;  // 4 or 8
  std::vector<Rgb> colors;  // 16 or 256 entries
  std::vector<std::uint8_t> pixels;

  std::uint8_t At(int x, int y) const;
  // Pixels outside the picture are ignored.
  void Set(int x, int y, std::uint8_t index);
  void FillRect(int x, int y, int w, int h, std::uint8_t index);
};

// The bytes of a Windows bitmap file: 14-byte file header, 40-byte information header,
// the colour table (blue, green, red, 0), then the rows from the bottom up, each padded
// to a multiple of 4 bytes; with 4 bits the left pixel of a pair is in the high nibble.
std::vector<std::uint8_t> EncodeBmp(const IndexedPicture& picture);

}  // namespace demo
