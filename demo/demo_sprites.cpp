#include "demo/demo_sprites.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "demo/tiny_font.h"
#include "disc/image/disc_image.h"
#include "sheetbuilder/sprite_build.h"
#include "sheetbuilder/sprite_files.h"

namespace demo {
namespace {

using sheetbuilder::kSheetWidth;

constexpr std::uint8_t kTransparent = 0;
constexpr std::uint8_t kOutline = 1;
constexpr std::uint8_t kFirstShade = 2;   // 2-15: the hue from dark to light
constexpr std::uint8_t kLightest = 15;
constexpr int kCell = 32;                  // the sheet's frames

// Entry i of a palette in hue h (0-5): 0 black, 1 a dark outline, 2-15 ever lighter.
toolkit::GameColor RampColor(unsigned hue, unsigned i) {
  if (i == kTransparent) return 0;
  if (i == kOutline) return 2 | 2 << 5 | 3 << 10;
  const unsigned main = std::min(31u, 5 + 2 * (i - kFirstShade));
  const unsigned second = main / 2, third = main / 4;
  const unsigned channel[6][3] = {{main, second, third}, {second, main, third}, {third, second, main},
                                  {main, third, second}, {third, main, second}, {second, third, main}};
  const auto& c = channel[hue % 6];
  return static_cast<toolkit::GameColor>(c[0] | c[1] << 5 | c[2] << 10);
}

toolkit::Palette16 RampPalette(unsigned hue) {
  toolkit::Palette16 palette{};
  for (unsigned i = 0; i < palette.size(); ++i) palette[i] = RampColor(hue, i);
  return palette;
}

IndexedPicture Blank(int width, int height) { return IndexedPicture(width, height, 4, std::vector<toolkit::Rgb>(16)); }

// Top row first, left pixel in the low nibble.
std::vector<std::uint8_t> GameRows(const IndexedPicture& picture) {
  std::vector<std::uint8_t> rows;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; x += 2) rows.push_back(static_cast<std::uint8_t>(picture.At(x, y) | picture.At(x + 1, y) << 4));
  }
  return rows;
}

void Outline(IndexedPicture& picture, int x, int y, int w, int h, std::uint8_t index) {
  picture.FillRect(x, y, w, 1, index);
  picture.FillRect(x, y + h - 1, w, 1, index);
  picture.FillRect(x, y, 1, h, index);
  picture.FillRect(x + w - 1, y, 1, h, index);
}

void Disc(IndexedPicture& picture, int cx, int cy, int radius, std::uint8_t index) {
  for (int y = -radius; y <= radius; ++y) {
    for (int x = -radius; x <= radius; ++x) {
      if (x * x + y * y <= radius * radius) picture.Set(cx + x, cy + y, index);
    }
  }
}

// The main sheet: 8 x 8 frames, each a disc that grows and changes shade, the number in the first.
IndexedPicture Sheet(std::uint32_t position) {
  IndexedPicture sheet = Blank(static_cast<int>(kSheetWidth), 256);
  for (int frame = 0; frame < 64; ++frame) {
    const int x = frame % 8 * kCell, y = frame / 8 * kCell;
    Outline(sheet, x, y, kCell, kCell, kOutline);
    Disc(sheet, x + kCell / 2, y + kCell / 2, 4 + (frame + static_cast<int>(position)) % 10,
         static_cast<std::uint8_t>(kFirstShade + frame % 14));
  }
  sheet.FillRect(1, 1, TextWidth("000", 2) + 2, kGlyphHeight * 2 + 2, kTransparent);
  DrawHexText(sheet, 2, 2, std::to_string(1000 + position).substr(1), 2, kLightest);
  return sheet;
}

// The attack picture: sparse rows 0-199 (they are zero-run coded), a shade bar in 200-231.
IndexedPicture Attack(std::uint32_t position) {
  IndexedPicture attack = Blank(static_cast<int>(kSheetWidth), 232);
  Outline(attack, 0, 0, static_cast<int>(kSheetWidth), 200, kOutline);
  DrawHexText(attack, 8, 8, std::to_string(1000 + position).substr(1), 3, kLightest);
  for (int i = 0; i < 14; ++i) attack.FillRect(i * 18, 200, 18, 32, static_cast<std::uint8_t>(kFirstShade + i));
  return attack;
}

// The face: a head with two eyes, stored as its bitmap's rows (the portrait is turned from them).
std::vector<std::uint8_t> FaceBitmapRows() {
  IndexedPicture face = Blank(32, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 32; ++x) {
      const int dx = x - 16, dy = y - 22;
      if (dx * dx * 400 + dy * dy * 196 <= 196 * 400) face.Set(x, y, static_cast<std::uint8_t>(kFirstShade + 6 + y / 12));
    }
  }
  face.FillRect(9, 18, 4, 3, kOutline);
  face.FillRect(19, 18, 4, 3, kOutline);
  face.FillRect(12, 31, 8, 2, kOutline);
  return toolkit::GameRowsToBitmap(GameRows(face), 32, 48);
}

void Check(const toolkit::Status& status) {
  if (!status) throw std::logic_error("demo sprite: " + toolkit::ErrorText(status.error()));
}

}  // namespace

std::vector<std::uint8_t> BuildDemoSprite(std::uint32_t position, std::uint32_t usable_sectors) {
  auto build = std::make_unique<sheetbuilder::SpriteBuild>();
  Check(sheetbuilder::SetMainSheet(*build, GameRows(Sheet(position))));
  Check(sheetbuilder::SetFace(*build, FaceBitmapRows(), RampPalette(position + 3)));
  std::vector<std::uint8_t> bytes;
  if (DemoSpriteKindFor(usable_sectors) == DemoSpriteKind::kSp2) {
    bytes = sheetbuilder::Sp2FileBytes(*build);
  } else {
    Check(sheetbuilder::SetAttack(*build, GameRows(Attack(position)), RampPalette(position)));
    for (std::size_t slot : sheetbuilder::kPaletteFileSlots) Check(sheetbuilder::SetPaletteSlot(*build, slot, RampPalette(position + slot)));
    bytes = sheetbuilder::SprFileBytes(*build);
  }
  if (bytes.size() > std::uint64_t{usable_sectors} * disc::RawSectorLayout::kUserDataBytes) {
    throw std::logic_error("demo sprite " + std::to_string(position) + " does not fit its " + std::to_string(usable_sectors) +
                           " sectors");
  }
  return bytes;
}

}  // namespace demo
