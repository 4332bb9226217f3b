#include "sheetbuilder/portrait.h"

namespace sheetbuilder {

void RotatePortrait(std::span<const std::uint8_t, kFaceBytes> face_bitmap_pixels,
                    std::span<std::uint8_t, kPortraitBytes> portrait) {
  for (std::size_t y = 0; y < kPortraitHeight; ++y) {
    const std::size_t face_column = y;
    for (std::size_t x = 0; x < kPortraitWidth; ++x) {
      // Face row 47 - x from the top is stored row x, the file's rows running bottom up.
      const std::size_t stored_row = x;
      const std::uint8_t face_byte = face_bitmap_pixels[stored_row * kFaceRowBytes + face_column / 2];
      const unsigned pixel = face_column % 2 == 0 ? face_byte >> 4 : face_byte & 0x0F;
      std::uint8_t& out = portrait[y * kPortraitRowBytes + x / 2];
      out = x % 2 == 0 ? static_cast<std::uint8_t>((out & 0xF0) | pixel)
                       : static_cast<std::uint8_t>((out & 0x0F) | pixel << 4);
    }
  }
}

}  // namespace sheetbuilder
