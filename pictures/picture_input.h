// A picture file read for one use of the image tools, whatever form it has: a 16-colour
// BMP as the programs read it, an 8-bit or 1-bit BMP or an indexed PNG using palette
// entries 0-15, or a true-colour BMP or PNG indexed by a given palette.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pictures/picture.h"
#include "pictures/picture_refusal.h"
#include "toolkit/bitmap16.h"

namespace pictures {

// The picture as the use takes it: its 16 colours and its pixels in both row orders
// (toolkit::LoadedBitmap). Without a palette, an indexed picture keeps its indices (0-15)
// and brings its own first 16 colours. With one, every pixel is indexed by colour (game
// colours compared): an index whose entry has the pixel's colour stays, any other pixel
// takes the first entry of its colour. Refused: not a BMP or PNG, damaged, the wrong size
// (width, then height), an index past 15 without a palette, a colour the palette lacks
// (the first such pixel named), a true-colour picture without a palette.
// A use whose picture brings no colours (the main sheet) indexes only true-colour pictures
// by the palette: with true_colour_only, an indexed picture keeps its indices whatever its colours.
PictureResult<toolkit::LoadedBitmap> LoadPictureForUse(std::span<const std::uint8_t> file, const toolkit::BitmapUse& use,
                                                       const std::optional<toolkit::Colors16>& palette,
                                                       bool true_colour_only = false);

// The 16 colours and one index a pixel of a picture (top row first); the same rules as above.
struct IndexedPicture {
  toolkit::Colors16 colors{};
  std::vector<std::uint8_t> indices;
};
PictureResult<IndexedPicture> IndexPicture(const Picture& picture, const std::optional<toolkit::Colors16>& palette);

// Which picture file format the bytes are, for messages: "PNG", "BMP" or empty.
std::string_view PictureKind(std::span<const std::uint8_t> file);

}  // namespace pictures
