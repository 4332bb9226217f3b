// The game's colour word and pixel order, and their conversions from and to bitmap form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace toolkit {

// An 8-bit-per-channel colour as bitmap colour tables and palette files hold it.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The game's 16-bit colour: red in bits 0-4, green 5-9, blue 10-14, bit 15 zero.
using GameColor = std::uint16_t;
// 16 game colours in index order; 32 bytes little-endian in game files.
using Palette16 = std::array<GameColor, 16>;
// 16 colours of a bitmap colour table or palette file.
using Colors16 = std::array<Rgb, 16>;

constexpr std::size_t kPalette16Bytes = 16 * 2;

// The game colour of an 8-bit colour: the three low bits of each channel are dropped.
GameColor ToGameColor(Rgb color);

// The 8-bit colour of a game colour, each 5-bit channel widened as v << 3 | v >> 2.
Rgb FromGameColor(GameColor color);

// ToGameColor of each of the 16 colours.
Palette16 ToPalette16(const Colors16& colors);

// FromGameColor of each of the 16 game colours.
Colors16 FromPalette16(const Palette16& palette);

// Reads 16 little-endian game colours from the first 32 bytes of bytes (at least 32).
Palette16 ReadPalette16(std::span<const std::uint8_t> bytes);

// Writes the 16 game colours little-endian into the first 32 bytes of into (at least 32).
void WritePalette16(std::span<std::uint8_t> into, const Palette16& palette);

// Bytes of a block of 4-bit pixels, width / 2 a row and no padding; 0 if either is negative.
std::size_t PixelBlockBytes(int width, int rows);

// Converts bitmap-order rows (bottom row first, left pixel in the high nibble) into game
// order (top row first, left pixel in the low nibble). Reads exactly
// PixelBlockBytes(width, rows) bytes; throws std::invalid_argument if bytes holds fewer.
std::vector<std::uint8_t> BitmapRowsToGame(std::span<const std::uint8_t> bytes, int width, int rows);

// The same transform the other way (it is its own inverse): game order to bitmap order.
std::vector<std::uint8_t> GameRowsToBitmap(std::span<const std::uint8_t> bytes, int width, int rows);

}  // namespace toolkit
