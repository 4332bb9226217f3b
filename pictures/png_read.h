// Reading PNG files, which come from outside and are checked as hostile input: every
// chunk's length is bounded by the file and its CRC checked, the header's dimensions
// bounded before anything is decompressed, and the decompressed data must fill the
// picture exactly.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pictures/picture.h"
#include "pictures/picture_refusal.h"
#include "pictures/png_format.h"

namespace pictures {

// Whether the bytes begin with the PNG signature.
bool LooksLikePng(std::span<const std::uint8_t> file);

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  png::ColorType color_type = png::ColorType::kGrey;
};

// The checked chunks of a PNG file: its header, palette (indexed files) and compressed data.
struct PngChunks {
  PngHeader header;
  std::vector<toolkit::Rgb> palette;
  std::vector<std::span<const std::uint8_t>> data;  // the IDAT chunks' data, in order
};

// Walks the chunks: kDamagedPicture for a cut or failed CRC or chunks out of order,
// kUnsupportedPicture for an interlaced file or an unknown critical chunk, kTooLarge past kMaxPictureSide.
PictureResult<PngChunks> ReadPngChunks(std::span<const std::uint8_t> file);

// Decompresses and unfilters the data into a picture (16-bit samples keep their high byte).
PictureResult<Picture> DecodePngPixels(const PngChunks& chunks);

// Both steps.
PictureResult<Picture> DecodePng(std::span<const std::uint8_t> file);

}  // namespace pictures
