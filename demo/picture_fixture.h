// 16-colour bitmaps in the sizes the image tools take, and "EDGE" palette files.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "demo/bmp_writer.h"

namespace demo {

struct DemoPicture {
  std::string_view file;
  int width;
  int height;
  std::string_view purpose;
};

inline constexpr std::array<DemoPicture, 6> kDemoPictures{{
    {"bitmaps/attack.bmp", 256, 232, "attack sheet"},
    {"bitmaps/wait.bmp", 256, 256, "wait sheet"},
    {"bitmaps/sp2.bmp", 256, 256, "SP2 sheet"},
    {"bitmaps/face.bmp", 32, 48, "face"},
    {"bitmaps/unit24x40.bmp", 24, 40, "24 x 40 unit image"},
    {"bitmaps/unit48x48.bmp", 48, 48, "48 x 48 unit image"},
}};

using toolkit::Colors16;

struct DemoPalette {
  std::string_view file;
  Colors16 colors;
};

// Sixteen distinct colours that every demo bitmap carries.
Colors16 DemoBitmapColors();
// The palette files: their colours differ from the bitmaps' and from each other.
std::vector<DemoPalette> DemoPalettes();

// A 16-colour picture with no symmetry: sixteen colour columns (index rising to the
// right, every odd pixel one index further, so the two pixels of a byte differ), the top
// eighth with the indices reversed, and a square of index 0 in the top left corner.
IndexedPicture BuildDemoPicture(int width, int height);

// "EDGE", six zero bytes, then the 16 colours as red, green, blue.
std::vector<std::uint8_t> EncodePaletteFile(const Colors16& colors);

}  // namespace demo
