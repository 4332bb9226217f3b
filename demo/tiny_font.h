// A 3 x 5 pixel font of the hexadecimal digits, for numbers drawn into fixture pictures.
#pragma once

#include <string_view>

#include "demo/bmp_writer.h"

namespace demo {

inline constexpr int kGlyphWidth = 3;
inline constexpr int kGlyphHeight = 5;

// Width in pixels of text drawn at scale, with one scaled pixel between glyphs.
constexpr int TextWidth(std::string_view text, int scale) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

// Draws the digits 0-9 and A-F of text (others are skipped as blanks) with its top left
// corner at x, y (top-down picture rows), each font pixel a scale x scale square.
void DrawHexText(IndexedPicture& picture, int x, int y, std::string_view text, int scale, std::uint8_t index);

}  // namespace demo
