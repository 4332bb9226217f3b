#include "demo/tiny_font.h"

#include <array>
#include <cstdint>

namespace demo {
namespace {

// Rows top to bottom; bit 2 is the left column.
constexpr std::array<std::array<std::uint8_t, kGlyphHeight>, 16> kGlyphs{{
    {7, 5, 5, 5, 7},  // 0
    {2, 6, 2, 2, 7},  // 1
    {7, 1, 7, 4, 7},  // 2
    {7, 1, 7, 1, 7},  // 3
    {5, 5, 7, 1, 1},  // 4
    {7, 4, 7, 1, 7},  // 5
    {7, 4, 7, 5, 7},  // 6
    {7, 1, 1, 2, 2},  // 7
    {7, 5, 7, 5, 7},  // 8
    {7, 5, 7, 1, 7},  // 9
    {2, 5, 7, 5, 5},  // A
    {6, 5, 6, 5, 6},  // B
    {3, 4, 4, 4, 3},  // C
    {6, 5, 5, 5, 6},  // D
    {7, 4, 6, 4, 7},  // E
    {7, 4, 6, 4, 4},  // F
}};

int GlyphIndex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void DrawHexText(IndexedPicture& picture, int x, int y, std::string_view text, int scale, std::uint8_t index) {
  for (const char c : text) {
    const int glyph = GlyphIndex(c);
    for (int row = 0; glyph >= 0 && row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (kGlyphs[static_cast<std::size_t>(glyph)][static_cast<std::size_t>(row)] & (4 >> column)) {
          picture.FillRect(x + column * scale, y + row * scale, scale, scale, index);
        }
      }
    }
    x += (kGlyphWidth + 1) * scale;
  }
}

}  // namespace demo
