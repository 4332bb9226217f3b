// Reading Windows bitmap files of every depth modders' editors save 16-colour pictures
// in: 1, 4 and 8 bits with a colour table, 24 and 32 bits of colour; uncompressed,
// bottom-up or top-down. Checked as hostile input: every offset and size bounded by the file.
#pragma once

#include <cstdint>
#include <span>

#include "pictures/picture.h"
#include "pictures/picture_refusal.h"

namespace pictures {

// Fields of the file header and the information header, by absolute offset, little-endian.
struct BmpLayout {
  static constexpr std::size_t kSignatureAt = 0;     // "BM"
  static constexpr std::size_t kPixelOffsetAt = 10;  // 4 bytes
  static constexpr std::size_t kInfoSizeAt = 14;     // 4 bytes: 40 or more (12 is the old OS/2 form)
  static constexpr std::size_t kWidthAt = 18;        // 4 bytes, signed
  static constexpr std::size_t kHeightAt = 22;       // 4 bytes, signed; negative = top-down
  static constexpr std::size_t kBitsPerPixelAt = 28; // 2 bytes
  static constexpr std::size_t kCompressionAt = 30;  // 4 bytes: 0 uncompressed, 3 bit fields
  static constexpr std::size_t kColorsUsedAt = 46;   // 4 bytes: 0 means 2^bits
  static constexpr std::size_t kInfoHeaderEnd = 50;
  static constexpr std::size_t kColorTableAt = 14;   // + the information header's size
  static constexpr std::size_t kColorEntryBytes = 4; // blue, green, red, reserved
  static constexpr std::uint32_t kMinInfoSize = 40;
};

// Whether the bytes begin with "BM".
bool LooksLikeBmp(std::span<const std::uint8_t> file);

struct BmpHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;  // as stored: negative for a top-down file
  std::uint16_t bits_per_pixel = 0;
};

// The dimensions and depth, for checking before the pixels are read.
PictureResult<BmpHeader> ReadBmpHeader(std::span<const std::uint8_t> file);

// The picture: indexed with its colour table for 1, 4 and 8 bits, true colour for 24 and
// 32. kUnsupportedPicture for other depths and compressed files, kDamagedPicture when the
// table or the rows lie past the end.
PictureResult<Picture> DecodeBmp(std::span<const std::uint8_t> file);

}  // namespace pictures
