// The built-in table of Sprelay's list positions: where each sprite file's directory
// record lies in the sprite directory and how many sectors its place on the disc holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace relocate {

// Positions of Sprelay's list, one per sprite file of the game.
constexpr std::size_t kSpritePositions = 151;

struct SpriteSlot {
  std::uint32_t recordOffset;   // byte offset of the directory record in the directory buffer
  std::uint32_t usableSectors;  // sectors reserved for the file on the disc as published
};

// Row p belongs to list position p; rows follow the records' order in the directory.
extern const std::array<SpriteSlot, kSpritePositions> SpriteSlotTable;

}  // namespace relocate
