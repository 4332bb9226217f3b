/*
 * Brings a PNG or BMP to the 16-colour form an image use takes. LoadPictureForUse hands a 4-bit
 * BMP with no palette to apply straight to the toolkit; otherwise DecodeForUse checks the size and
 * decodes, IndexPicture gives each pixel an index of 0 to 15, and the indices are packed two to a
 * byte. Whether a palette applies must be settled before IndexPicture runs, because it chooses
 * between keeping the picture's indices and matching by colour.
 */
#include "pictures/picture_input.h"

#include "pictures/bmp_read.h"
#include "pictures/png_read.h"

namespace pictures {
namespace {

// The refusal of a pixel: where it is (pixel counts from the top left, row by row).
PictureRefused AtPixel(PictureRefusal reason, std::size_t pixel, std::uint32_t width) {
  // Pixel 70 of a picture 32 wide is x = 70 % 32 = 6, y = 70 / 32 = 2.
  PictureRefused refused{reason};
  refused.x = static_cast<std::uint32_t>(pixel % width);
  refused.y = static_cast<std::uint32_t>(pixel / width);
  return refused;
}

// Width first, then height, as the programs check a bitmap.
std::optional<PictureRefused> CheckSize(std::int64_t width, std::int64_t height, const toolkit::BitmapUse& use) {
  // An empty result means the size fits. If both sides are wrong, the width is the one reported.
  if (width == use.width && height == use.height) return std::nullopt;
  PictureRefused refused{width != use.width ? PictureRefusal::kWidth : PictureRefusal::kHeight};
  refused.width = static_cast<std::int32_t>(width);
  refused.height = static_cast<std::int32_t>(height);
  return refused;
}

PictureResult<Picture> DecodeForUse(std::span<const std::uint8_t> file, const toolkit::BitmapUse& use) {
  if (LooksLikePng(file)) {
    auto chunks = ReadPngChunks(file);
    if (!chunks) return chunks.Failure<Picture>();
    // The size is judged from the header, before any pixel is decoded, so a picture of the wrong
    // size is refused as such without the cost of decoding it.
    if (auto wrong = CheckSize(chunks->header.width, chunks->header.height, use)) return *wrong;
    return DecodePngPixels(*chunks);
  }
  auto header = ReadBmpHeader(file);
  if (!header) return header.Failure<Picture>();
  if (auto wrong = CheckSize(header->width, header->height < 0 ? -std::int64_t{header->height} : header->height, use)) {
    return *wrong;
  }
  return DecodeBmp(file);
}

}  // namespace

std::string_view PictureKind(std::span<const std::uint8_t> file) {
  if (LooksLikePng(file)) return "PNG";
  if (LooksLikeBmp(file)) return "BMP";
  return {};
}

PictureResult<IndexedPicture> IndexPicture(const Picture& picture, const std::optional<toolkit::Colors16>& palette) {
  IndexedPicture out;
  out.indices.resize(picture.PixelCount());
  // Runs over the whole picture even when a palette is given, because the matching loop further
  // down looks up picture.palette by these indices without a check. A true-colour picture skips
  // it.
  for (std::size_t i = 0; picture.indexed && i < picture.indices.size(); ++i) {
    const std::uint8_t index = picture.indices[i];
    if (index >= picture.palette.size()) {
      return Refuse(PictureRefusal::kDamagedPicture, "is damaged: pixel (" + std::to_string(i % picture.width) + ", " +
                                                         std::to_string(i / picture.width) + ") uses palette entry " +
                                                         std::to_string(index) + " of " + std::to_string(picture.palette.size()));
    }
    // What counts is the entries used, not the size of the table: a 256-entry palette is fine
    // without a given one as long as its pixels stay within 0 to 15.
    if (!palette && index >= out.colors.size()) {
      PictureRefused refused = AtPixel(PictureRefusal::kIndexPastPalette, i, picture.width);
      refused.index = index;
      return refused;
    }
  }
  if (!palette) {
    if (!picture.indexed) {
      return Refuse(PictureRefusal::kNeedsPalette);
    }
    // Stops at the shorter of the two, so a picture with 4 entries leaves the other 12 at their
    // initial value.
    for (std::size_t k = 0; k < out.colors.size() && k < picture.palette.size(); ++k) out.colors[k] = picture.palette[k];
    out.indices = picture.indices;
    return out;
  }
  // By colour: an index whose entry already has the pixel's colour stays (so duplicate
  // colours keep their entries), any other pixel takes the first entry of its colour.
  out.colors = *palette;
  // Both sides of the match go through the toolkit's game colours; raw RGB values are not
  // compared.
  const toolkit::Palette16 game = toolkit::ToPalette16(*palette);
  for (std::size_t i = 0; i < out.indices.size(); ++i) {
    const toolkit::Rgb color = picture.indexed ? picture.palette[picture.indices[i]] : picture.colors[i];
    const toolkit::GameColor wanted = toolkit::ToGameColor(color);
    // If entries 2 and 7 have the same colour, a pixel already at 7 stays at 7, while a
    // true-colour pixel of that colour gets 2 from the search below. The size test comes first
    // since the picture's own index may be 16 or more.
    if (picture.indexed && picture.indices[i] < game.size() && game[picture.indices[i]] == wanted) {
      out.indices[i] = picture.indices[i];
      continue;
    }
    std::size_t k = 0;
    while (k < game.size() && game[k] != wanted) ++k;
    // The search ran off the end. The refusal carries the picture's own colour, not the converted
    // one.
    if (k == game.size()) {
      PictureRefused refused = AtPixel(PictureRefusal::kColorNotInPalette, i, picture.width);
      refused.color = color;
      return refused;
    }
    out.indices[i] = static_cast<std::uint8_t>(k);
  }
  return out;
}

PictureResult<toolkit::LoadedBitmap> LoadPictureForUse(std::span<const std::uint8_t> file, const toolkit::BitmapUse& use,
                                                       const std::optional<toolkit::Colors16>& given, bool true_colour_only) {
  if (!LooksLikePng(file) && !LooksLikeBmp(file)) return Refuse(PictureRefusal::kNotAPicture);
  std::optional<toolkit::Colors16> palette = given;
  if (LooksLikeBmp(file)) {
    auto header = ReadBmpHeader(file);
    // Has to come before the 4-bit test below, so that an indexed 4-bit BMP with its palette
    // dropped still takes the toolkit's path. A header that fails to read is passed over here, and
    // DecodeForUse reports it.
    if (header && true_colour_only && header->bits_per_pixel <= 8) palette.reset();
    // Without a palette to index by, a 4-bit BMP is read exactly as the programs read it.
    if (header && header->bits_per_pixel == toolkit::Bitmap16Layout::kBitsPerPixel && !palette) {
      return toolkit::LoadBitmapForUse(file, use);
    }
  }
  auto picture = DecodeForUse(file, use);
  if (!picture) return picture.Failure<toolkit::LoadedBitmap>();
  // Does the same for an indexed PNG, whose kind is known here only after decoding.
  if (true_colour_only && picture->indexed) palette.reset();
  auto indexed = IndexPicture(*picture, palette);
  if (!indexed) return indexed.Failure<toolkit::LoadedBitmap>();

  toolkit::LoadedBitmap loaded;
  loaded.header = {0, use.width, use.height, 1, toolkit::Bitmap16Layout::kBitsPerPixel};
  // For a use that takes no palette, the colours stay at their defaults in the result.
  if (use.takes_palette) {
    loaded.colors = indexed->colors;
    loaded.palette = toolkit::ToPalette16(indexed->colors);
  }
  const std::size_t width = picture->width;
  // Must start as zeros, because the two pixels of a byte are merged in with OR.
  loaded.game_rows.assign(toolkit::PixelBlockBytes(use.width, use.height), 0);
  for (std::size_t y = 0; y < picture->height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t index = indexed->indices[y * width + x];
      // The left pixel of a pair goes in the low half: indices 3 and 10 make 0xA3. IndexPicture
      // has kept the indices below 16, so neither half spills into the other.
      loaded.game_rows[(y * width + x) / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index : index << 4);
    }
  }
  loaded.bitmap_rows = toolkit::GameRowsToBitmap(loaded.game_rows, use.width, use.height);
  return loaded;
}

}  // namespace pictures
