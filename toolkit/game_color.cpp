#include "toolkit/game_color.h"

#include <stdexcept>

#include "toolkit/byte_order.h"

namespace toolkit {
namespace {

constexpr unsigned kChannelMask = 31;
constexpr unsigned kGreenShift = 5;
constexpr unsigned kBlueShift = 10;

// Widens a 5-bit channel by repeating its top bits, so 0 stays 0 and 31 becomes 255.
std::uint8_t Widen(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }

std::uint8_t SwapNibbles(std::uint8_t b) { return static_cast<std::uint8_t>((b & 15) << 4 | b >> 4); }

// Reverses the row order and swaps the nibbles of every byte.
std::vector<std::uint8_t> FlipRowsAndNibbles(std::span<const std::uint8_t> bytes, int width,
                                             int rows) {
  const std::size_t total = PixelBlockBytes(width, rows);
  if (bytes.size() < total) throw std::invalid_argument("pixel block shorter than its rows");
  std::vector<std::uint8_t> out(total);
  if (total == 0) return out;
  const std::size_t row_bytes = static_cast<std::size_t>(width / 2);
  const std::size_t row_count = static_cast<std::size_t>(rows);
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::size_t from = (row_count - 1 - r) * row_bytes;
    for (std::size_t i = 0; i < row_bytes; ++i) out[r * row_bytes + i] = SwapNibbles(bytes[from + i]);
  }
  return out;
}

}  // namespace

GameColor ToGameColor(Rgb color) {
  const unsigned red = color.red >> 3;
  const unsigned green = color.green >> 3;
  const unsigned blue = color.blue >> 3;
  return static_cast<GameColor>(blue << kBlueShift | green << kGreenShift | red);
}

Rgb FromGameColor(GameColor color) {
  return Rgb{Widen(color & kChannelMask), Widen(color >> kGreenShift & kChannelMask),
             Widen(color >> kBlueShift & kChannelMask)};
}

Palette16 ToPalette16(const Colors16& colors) {
  Palette16 palette{};
  for (std::size_t i = 0; i < colors.size(); ++i) palette[i] = ToGameColor(colors[i]);
  return palette;
}

Colors16 FromPalette16(const Palette16& palette) {
  Colors16 colors{};
  for (std::size_t i = 0; i < palette.size(); ++i) colors[i] = FromGameColor(palette[i]);
  return colors;
}

Palette16 ReadPalette16(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kPalette16Bytes) throw std::invalid_argument("palette shorter than 32 bytes");
  Palette16 palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = read_le16(bytes, 2 * i);
  return palette;
}

void WritePalette16(std::span<std::uint8_t> into, const Palette16& palette) {
  if (into.size() < kPalette16Bytes) throw std::invalid_argument("palette room shorter than 32 bytes");
  for (std::size_t i = 0; i < palette.size(); ++i) write_le16(into, 2 * i, palette[i]);
}

std::size_t PixelBlockBytes(int width, int rows) {
  if (width < 0 || rows < 0) return 0;
  return static_cast<std::size_t>(width / 2) * static_cast<std::size_t>(rows);
}

std::vector<std::uint8_t> BitmapRowsToGame(std::span<const std::uint8_t> bytes, int width, int rows) {
  return FlipRowsAndNibbles(bytes, width, rows);
}

std::vector<std::uint8_t> GameRowsToBitmap(std::span<const std::uint8_t> bytes, int width, int rows) {
  return FlipRowsAndNibbles(bytes, width, rows);
}

}  // namespace toolkit
