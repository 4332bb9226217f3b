// Fixtures shared by the unit image tests: a patterned unit image file and bitmap and
// palette files built from small pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/bitmap16.h"
#include "toolkit/byte_order.h"
#include "toolkit/game_color.h"
#include "toolkit/testing/pixel_picture.h"
#include "unitimage/unit_image_file.h"

namespace unitimage::testing {

using Bytes = std::vector<std::uint8_t>;

// A unit image file in which every byte depends on its offset, so a store that touches
// a byte it should not shows up in a comparison of the whole file.
inline Bytes PatternedFileBytes(std::size_t size = 0x10000) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 256 + 7);
  return bytes;
}

inline UnitImageFile PatternedFile(std::size_t size = 0x10000) {
  return UnitImageFile::FromBytes(PatternedFileBytes(size), "patterned").value();
}

// Distinct colours as the game's 5-bit channels give them back, so they survive a
// store followed by a display unchanged.
inline toolkit::Colors16 ExactColors() {
  return toolkit::FromPalette16(toolkit::ToPalette16(toolkit::testing::DistinctColors()));
}

// A 16-colour bitmap file of the picture.
inline Bytes BitmapFile(const toolkit::testing::PixelPicture& picture, const toolkit::Colors16& colors) {
  return toolkit::EncodeBitmap16(picture.width, picture.height, colors, picture.BitmapOrder());
}

// A bitmap file with any header fields, for refusals; rows are filled for the size given.
inline Bytes BitmapFileWithHeader(int width, int height, std::uint16_t bitsPerPixel) {
  const int rows = height < 0 ? -height : height;
  Bytes bytes = toolkit::EncodeBitmap16(width, rows, ExactColors(),
                                        toolkit::testing::AsymmetricPicture(width, rows).BitmapOrder());
  toolkit::write_le32(bytes, toolkit::Bitmap16Layout::kHeightAt, static_cast<std::uint32_t>(height));
  toolkit::write_le16(bytes, toolkit::Bitmap16Layout::kBitsPerPixelAt, bitsPerPixel);
  return bytes;
}

// An "EDGE" palette file of the colours.
inline Bytes PaletteFile(const toolkit::Colors16& colors, std::string_view signature = "EDGE") {
  Bytes bytes(10 + 3 * colors.size(), 0);
  for (std::size_t i = 0; i < signature.size(); ++i) bytes[i] = static_cast<std::uint8_t>(signature[i]);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    bytes[10 + 3 * i] = colors[i].red;
    bytes[11 + 3 * i] = colors[i].green;
    bytes[12 + 3 * i] = colors[i].blue;
  }
  return bytes;
}

// The name export gives a slot's bitmap: "00.bmp" to "81.bmp".
inline std::string ExportedName(std::size_t number) {
  std::string name = std::to_string(number);
  if (name.size() < 2) name.insert(name.begin(), '0');
  name += ".bmp";
  return name;
}

inline Bytes ToBytes(std::span<const std::uint8_t> bytes) { return Bytes(bytes.begin(), bytes.end()); }

}  // namespace unitimage::testing
