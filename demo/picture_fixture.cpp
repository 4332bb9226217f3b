#include "demo/picture_fixture.h"

#include <algorithm>

namespace demo {
namespace {

std::uint8_t Channel(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

Colors16 Ramp(int red0, int red_step, int green0, int green_step, int blue0, int blue_step) {
  Colors16 colors{};
  for (int i = 0; i < 16; ++i) {
    colors[static_cast<std::size_t>(i)] = {Channel(red0 + red_step * i), Channel(green0 + green_step * i),
                                           Channel(blue0 + blue_step * i)};
  }
  return colors;
}

}  // namespace

Colors16 DemoBitmapColors() { return Ramp(0, 17, 255, -17, 5, 73); }

std::vector<DemoPalette> DemoPalettes() {
  return {{"palettes/warm.pal", Ramp(255, -4, 40, 13, 0, 5)},
          {"palettes/cool.pal", Ramp(0, 6, 60, 9, 255, -8)},
          {"palettes/grey.pal", Ramp(0, 17, 0, 17, 0, 17)}};
}

IndexedPicture BuildDemoPicture(int width, int height) {
  const Colors16 table = DemoBitmapColors();
  IndexedPicture picture(width, height, 4, std::vector<Rgb>(table.begin(), table.end()));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int rising = (x * 16 / width + x % 2) % 16;  // odd pixels one step on
      picture.Set(x, y, static_cast<std::uint8_t>(y < height / 8 ? 15 - rising : rising));
    }
  }
  const int corner = std::max(3, std::min(width, height) / 6) | 1;
  picture.FillRect(0, 0, corner, corner, 0);
  return picture;
}

std::vector<std::uint8_t> EncodePaletteFile(const Colors16& colors) {
  std::vector<std::uint8_t> bytes{'E', 'D', 'G', 'E', 0, 0, 0, 0, 0, 0};
  for (const Rgb& color : colors) {
    bytes.push_back(color.red);
    bytes.push_back(color.green);
    bytes.push_back(color.blue);
  }
  return bytes;
}

}  // namespace demo
