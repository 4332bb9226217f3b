// Small bitmap and palette files for the sheet builder's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheetbuilder/sprite_layout.h"
#include "toolkit/bitmap16.h"
#include "toolkit/file.h"
#include "toolkit/game_color.h"
#include "toolkit/testing/pixel_picture.h"

namespace sheetbuilder::testing {

using Bytes = std::vector<std::uint8_t>;
using toolkit::testing::PixelPicture;

// A picture whose pixels depend on position and seed, with stretches of colour 0 of
// several lengths, so both literals and runs of the zero-run code occur.
inline PixelPicture PatternPicture(int width, int height, int seed) {
  PixelPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool blank = ((x / 8 + y / 3 + seed) % 5 == 0) || (y % 17 == seed % 17);
      picture.pixels.push_back(blank ? 0 : static_cast<std::uint8_t>(1 + (7 * x + 3 * y + seed) % 15));
    }
  }
  return picture;
}

// Colours whose game form is exact: colour i of palette `seed` is (i, seed, i + seed)
// in 5-bit channels, given as 8-bit values with the low three bits set.
inline toolkit::Colors16 ExactColors(unsigned seed) {
  toolkit::Colors16 colors{};
  for (unsigned i = 0; i < colors.size(); ++i) {
    colors[i] = toolkit::Rgb{static_cast<std::uint8_t>(i << 3 | 7), static_cast<std::uint8_t>((seed % 32) << 3 | 7),
                             static_cast<std::uint8_t>(((i + seed) % 32) << 3)};
  }
  return colors;
}

// The game colour words of ExactColors(seed), little-endian: 32 bytes.
inline Bytes ExactPaletteBytes(unsigned seed) {
  Bytes bytes;
  for (unsigned i = 0; i < 16; ++i) {
    const unsigned word = ((i + seed) % 32) << 10 | (seed % 32) << 5 | i;
    bytes.push_back(static_cast<std::uint8_t>(word));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return bytes;
}

inline Bytes BitmapFile(const PixelPicture& picture, const toolkit::Colors16& colors) {
  return toolkit::EncodeBitmap16(picture.width, picture.height, colors, picture.BitmapOrder());
}

// An "EDGE" palette file of 16 colours.
inline Bytes PaletteFile(const toolkit::Colors16& colors) {
  Bytes bytes{'E', 'D', 'G', 'E', 0, 0, 0, 0, 0, 0};
  for (const toolkit::Rgb& colour : colors) bytes.insert(bytes.end(), {colour.red, colour.green, colour.blue});
  return bytes;
}

// bytes with a little-endian field of `size` bytes at `at` set to value.
inline Bytes Patched(Bytes bytes, std::size_t at, std::uint32_t value, std::size_t size = 4) {
  if (at + size > bytes.size()) throw std::out_of_range("patch past the end of the fixture");
  for (std::size_t i = 0; i < size; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

inline void Save(const std::filesystem::path& path, const Bytes& bytes) {
  if (!toolkit::WriteWholeFile(path, bytes).ok()) throw std::runtime_error("cannot write fixture");
}

inline Bytes Load(const std::filesystem::path& path) {
  auto bytes = toolkit::ReadWholeFile(path);
  if (!bytes.ok()) throw std::runtime_error("cannot read " + toolkit::PathText(path));
  return *bytes;
}

// The game-order bytes of sheet rows [first, first + count) of a 256-pixel-wide picture.
inline Bytes SheetRows(const PixelPicture& picture, std::size_t first, std::size_t count) {
  const Bytes all = picture.GameOrder();
  return Bytes(all.begin() + static_cast<std::ptrdiff_t>(first * kSheetRowBytes),
               all.begin() + static_cast<std::ptrdiff_t>((first + count) * kSheetRowBytes));
}

}  // namespace sheetbuilder::testing
