// Palettes in the formats modders keep them: the tools' "EDGE" .pal, JASC-PAL (Paint Shop
// Pro and most pixel editors), GIMP .gpl, Adobe .act, and the palette of an indexed PNG
// or BMP picture. The first 16 colours are the palette; a file with fewer leaves the
// rest black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pictures/picture_refusal.h"
#include "toolkit/game_color.h"

namespace pictures {

enum class PaletteFormat { kEdge, kJasc, kGimp, kAct, kPicture };

struct PaletteRead {
  toolkit::Colors16 colors{};
  PaletteFormat format = PaletteFormat::kEdge;
  std::size_t entries = 0;  // colours the file holds, before the cut to 16
};

// Adobe colour tables: 256 colours, optionally followed by a count and a transparent index.
inline constexpr std::size_t kActBytes = 768;
inline constexpr std::size_t kActWithCountBytes = 772;

// The palette of a file in any of the formats, told apart by content. kUnsupportedPalette
// when none fits, kBrokenPalette for one cut short or a text palette with a bad line (named
// by its number).
PictureResult<PaletteRead> ReadAnyPalette(std::span<const std::uint8_t> file);

std::string_view PaletteFormatName(PaletteFormat format);

}  // namespace pictures
