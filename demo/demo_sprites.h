// Real sprite files for the demo image's sprite slots, built with the sheet builder's
// engine from generated pictures: an SPR file (16 palettes, sheet, zero-run section,
// portrait) where the slot has room for one, an SP2 file where it has 16 sectors.
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

enum class DemoSpriteKind { kSpr, kSp2 };

// SP2 files are 32768 bytes, exactly 16 sectors; every larger slot takes an SPR file.
inline constexpr std::uint32_t kSp2SlotSectors = 16;

constexpr DemoSpriteKind DemoSpriteKindFor(std::uint32_t usable_sectors) {
  return usable_sectors == kSp2SlotSectors ? DemoSpriteKind::kSp2 : DemoSpriteKind::kSpr;
}

// The sprite file of a position: pictures that show the position's number, palettes in
// the position's own hues (16 different colours in each). Throws std::logic_error if
// the file would not fit usable_sectors.
std::vector<std::uint8_t> BuildDemoSprite(std::uint32_t position, std::uint32_t usable_sectors);

}  // namespace demo
