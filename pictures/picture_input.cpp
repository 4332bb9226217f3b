#include "pictures/picture_input.h"

#include <cstdio>

#include "pictures/bmp_read.h"
#include "pictures/png_read.h"

namespace pictures {
namespace {

std::string ColorText(toolkit::Rgb color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", color.red, color.green, color.blue);
  return text;
}

std::string PixelText(std::size_t pixel, std::uint32_t width) {
  return "pixel (" + std::to_string(pixel % width) + ", " + std::to_string(pixel / width) + ")";
}

// Width first, then height, as the programs check a bitmap.
std::optional<PictureError> CheckSize(std::int64_t width, std::int64_t height, const toolkit::BitmapUse& use) {
  if (width != use.width) return Refuse(PictureRefusal::kWrongWidth, "is " + std::to_string(width) + " pixels wide");
  if (height != use.height) return Refuse(PictureRefusal::kWrongHeight, "is " + std::to_string(height) + " pixels high");
  return std::nullopt;
}

// A 4-bit BMP goes the programs' way: the same checks, bytes and colour table.
PictureResult<toolkit::LoadedBitmap> LoadBitmap16(std::span<const std::uint8_t> file, const toolkit::BitmapUse& use) {
  auto header = toolkit::ReadBitmap16Header(file);
  if (!header) return Refuse(PictureRefusal::kDamaged, "is damaged: the file ends before the data its header describes");
  if (auto wrong = CheckSize(header->width, header->height, use)) return *wrong;
  auto loaded = toolkit::LoadBitmapForUse(file, use);
  if (!loaded) return Refuse(PictureRefusal::kDamaged, "is damaged: the file ends before the data its header describes");
  return std::move(*loaded);
}

PictureResult<Picture> DecodeForUse(std::span<const std::uint8_t> file, const toolkit::BitmapUse& use) {
  if (LooksLikePng(file)) {
    auto chunks = ReadPngChunks(file);
    if (!chunks) return chunks.error();
    if (auto wrong = CheckSize(chunks->header.width, chunks->header.height, use)) return *wrong;
    return DecodePngPixels(*chunks);
  }
  auto header = ReadBmpHeader(file);
  if (!header) return header.error();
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
  for (std::size_t i = 0; picture.indexed && i < picture.indices.size(); ++i) {
    const std::uint8_t index = picture.indices[i];
    if (index >= picture.palette.size()) {
      return Refuse(PictureRefusal::kDamaged, "is damaged: " + PixelText(i, picture.width) + " uses palette entry " +
                                                  std::to_string(index) + " of " + std::to_string(picture.palette.size()));
    }
    if (!palette && index >= out.colors.size()) {
      return Refuse(PictureRefusal::kIndexPastPalette, "uses palette entry " + std::to_string(index) + " at " +
                                                           PixelText(i, picture.width) +
                                                           "; a 16-colour picture uses entries 0-15 only");
    }
  }
  if (!palette) {
    if (!picture.indexed) {
      return Refuse(PictureRefusal::kNeedsPalette, "is a true-colour picture; give the palette its colours are indexed by");
    }
    for (std::size_t k = 0; k < out.colors.size() && k < picture.palette.size(); ++k) out.colors[k] = picture.palette[k];
    out.indices = picture.indices;
    return out;
  }
  // By colour: an index whose entry already has the pixel's colour stays (so duplicate
  // colours keep their entries), any other pixel takes the first entry of its colour.
  out.colors = *palette;
  const toolkit::Palette16 game = toolkit::ToPalette16(*palette);
  for (std::size_t i = 0; i < out.indices.size(); ++i) {
    const toolkit::Rgb color = picture.indexed ? picture.palette[picture.indices[i]] : picture.colors[i];
    const toolkit::GameColor wanted = toolkit::ToGameColor(color);
    if (picture.indexed && picture.indices[i] < game.size() && game[picture.indices[i]] == wanted) {
      out.indices[i] = picture.indices[i];
      continue;
    }
    std::size_t k = 0;
    while (k < game.size() && game[k] != wanted) ++k;
    if (k == game.size()) {
      return Refuse(PictureRefusal::kColorNotInPalette, "has the colour " + ColorText(color) + " at " +
                                                            PixelText(i, picture.width) + ", which is not in the palette");
    }
    out.indices[i] = static_cast<std::uint8_t>(k);
  }
  return out;
}

PictureResult<toolkit::LoadedBitmap> LoadPictureForUse(std::span<const std::uint8_t> file, const toolkit::BitmapUse& use,
                                                       const std::optional<toolkit::Colors16>& given, bool true_colour_only) {
  if (!LooksLikePng(file) && !LooksLikeBmp(file)) return Refuse(PictureRefusal::kNotAPicture, "is not a BMP or PNG file");
  std::optional<toolkit::Colors16> palette = given;
  if (LooksLikeBmp(file)) {
    auto header = ReadBmpHeader(file);
    if (header && true_colour_only && header->bits_per_pixel <= 8) palette.reset();
    // Without a palette to index by, a 4-bit BMP is read exactly as the programs read it.
    if (header && header->bits_per_pixel == toolkit::Bitmap16Layout::kBitsPerPixel && !palette) {
      return LoadBitmap16(file, use);
    }
  }
  auto picture = DecodeForUse(file, use);
  if (!picture) return picture.error();
  if (true_colour_only && picture->indexed) palette.reset();
  auto indexed = IndexPicture(*picture, palette);
  if (!indexed) return indexed.error();

  toolkit::LoadedBitmap loaded;
  loaded.header = {0, use.width, use.height, 1, toolkit::Bitmap16Layout::kBitsPerPixel};
  if (use.takes_palette) {
    loaded.colors = indexed->colors;
    loaded.palette = toolkit::ToPalette16(indexed->colors);
  }
  const std::size_t width = picture->width;
  loaded.game_rows.assign(toolkit::PixelBlockBytes(use.width, use.height), 0);
  for (std::size_t y = 0; y < picture->height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint8_t index = indexed->indices[y * width + x];
      loaded.game_rows[(y * width + x) / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index : index << 4);
    }
  }
  loaded.bitmap_rows = toolkit::GameRowsToBitmap(loaded.game_rows, use.width, use.height);
  return loaded;
}

}  // namespace pictures
