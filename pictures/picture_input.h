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

// The picture as the use takes it: its 16 colours (the given palette, else the picture's
// own) and its pixels in both row orders (toolkit::LoadedBitmap). An indexed picture keeps
// its indices; a true-colour one takes for each pixel the first palette entry of the same
// game colour. Refused: not a BMP or PNG, damaged, the wrong size (width, then height), an
// index past 15, a colour the palette lacks (the first such pixel named), a true-colour
// picture without a palette.
PictureResult<toolkit::LoadedBitmap> LoadPictureForUse(std::span<const std::uint8_t> file, const toolkit::BitmapUse& use,
                                                       const std::optional<toolkit::Colors16>& palette);

// The 16 colours and one index a pixel of a picture (top row first); the same rules as above.
struct IndexedPicture {
  toolkit::Colors16 colors{};
  std::vector<std::uint8_t> indices;
};
PictureResult<IndexedPicture> IndexPicture(const Picture& picture, const std::optional<toolkit::Colors16>& palette);

// Which picture file format the bytes are, for messages: "PNG", "BMP" or empty.
std::string_view PictureKind(std::span<const std::uint8_t> file);

}  // namespace pictures
