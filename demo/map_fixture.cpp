#include "demo/map_fixture.h"

#include <array>
#include <cstdio>

#include "demo/bmp_writer.h"
#include "demo/tiny_font.h"

namespace demo {
namespace {

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 1;

std::vector<Rgb> SharedPalette() {
  std::vector<Rgb> colors(256);
  colors[kBlack] = {0, 0, 0};
  colors[kWhite] = {255, 255, 255};
  colors[kGridIndex] = {48, 48, 48};
  colors[kOriginIndex] = {255, 230, 0};
  // Light and dark shade of six grounds: grass, sand, water, stone, snow, lava.
  const std::array<Rgb, 12> grounds{{{96, 160, 64}, {72, 128, 48}, {208, 184, 120}, {176, 152, 96},
                                     {80, 128, 200}, {60, 100, 170}, {150, 150, 150}, {120, 120, 120},
                                     {230, 230, 240}, {200, 200, 215}, {200, 90, 50}, {160, 70, 40}}};
  for (std::size_t i = 0; i < grounds.size(); ++i) colors[4 + i] = grounds[i];
  for (int enemy = 1; enemy <= kEnemyMarkerCount; ++enemy) {
    colors[EnemyMarkerIndex(enemy)] = {static_cast<std::uint8_t>(255 - 6 * enemy),
                                       static_cast<std::uint8_t>(53 * enemy % 200),
                                       static_cast<std::uint8_t>(97 * enemy % 200)};
  }
  colors[kFriendMarkerIndex] = {40, 90, 255};
  for (int i = kFriendMarkerIndex + 1; i < 256; ++i) {
    colors[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                                           static_cast<std::uint8_t>(255 - i)};
  }
  return colors;
}

std::string Hex(int value, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string MapFileName(int map) { return "mapdata/" + Hex(map, "%X") + ".bmp"; }

std::string EnemyMarkerFileName(int enemy) { return "unitbmp/enemy-" + std::to_string(enemy) + ".bmp"; }

std::vector<std::uint8_t> BuildMapBitmap(int map) {
  IndexedPicture picture(kMapPixels, kMapPixels, 8, SharedPalette());
  // Square (X, Y) counts Y from the bottom; picture rows run from the top.
  for (int y = 0; y < kMapSquares; ++y) {
    for (int x = 0; x < kMapSquares; ++x) {
      const std::uint8_t ground = (x + y) % 2 == 0 ? MapLightIndex(map) : MapDarkIndex(map);
      const int top = kMapPixels - kSquarePixels * (y + 1);
      picture.FillRect(kSquarePixels * x, top, kSquarePixels, kSquarePixels, x == 0 && y == 0 ? kOriginIndex : ground);
    }
  }
  // Grid lines on the first column and the bottom row of every square, and closing lines
  // on the right and top edges.
  for (int line = 0; line <= kMapPixels; line += kSquarePixels) {
    const int at = line == kMapPixels ? kMapPixels - 1 : line;
    picture.FillRect(at, 0, 1, kMapPixels, kGridIndex);
    picture.FillRect(0, kMapPixels - 1 - at, kMapPixels, 1, kGridIndex);
  }
  const std::string number = Hex(map, "%02X");
  constexpr int kScale = 12;
  const int x = (kMapPixels - TextWidth(number, kScale)) / 2;
  const int y = (kMapPixels - kGlyphHeight * kScale) / 2;
  DrawHexText(picture, x + 3, y + 3, number, kScale, kBlack);
  DrawHexText(picture, x, y, number, kScale, kWhite);
  return EncodeBmp(picture);
}

std::vector<std::uint8_t> BuildMarkerBitmap(int enemy) {
  IndexedPicture picture(kSquarePixels, kSquarePixels, 8, SharedPalette());
  const bool is_friend = enemy == 0;
  picture.FillRect(0, 0, kSquarePixels, kSquarePixels, is_friend ? kWhite : kBlack);
  picture.FillRect(1, 1, kSquarePixels - 2, kSquarePixels - 2, is_friend ? kFriendMarkerIndex : EnemyMarkerIndex(enemy));
  if (is_friend) {
    picture.FillRect(7, 3, 2, 10, kWhite);
    picture.FillRect(3, 7, 10, 2, kWhite);
  } else {
    const std::string number = std::to_string(enemy);
    DrawHexText(picture, (kSquarePixels - TextWidth(number, 2)) / 2, 3, number, 2, kWhite);
  }
  return EncodeBmp(picture);
}

}  // namespace demo
