#include "unitimage/slot_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace unitimage {
namespace {

struct SlotCase {
  std::size_t number;
  std::uint32_t width, height, pixelOffset, firstPalette, paletteCount;
};

// Slots from both halves of the table, as the game lays them out.
constexpr SlotCase kSlotCases[] = {
    {0, 24, 40, 0x0000, 0xF000, 1},  {9, 24, 40, 0x006C, 0xF120, 1},  {10, 24, 40, 0x1400, 0xF140, 1},
    {59, 24, 40, 0x646C, 0xF760, 1}, {60, 24, 40, 0x8000, 0xF780, 1}, {62, 48, 48, 0x9400, 0xFA00, 3},
    {63, 24, 40, 0x8018, 0xF7C0, 3}, {77, 48, 48, 0xAC60, 0xFD60, 3}, {78, 48, 48, 0xC400, 0xFDC0, 2},
    {79, 48, 48, 0xC418, 0xFE20, 1}, {80, 48, 48, 0xC430, 0xFE80, 2}, {81, 48, 48, 0xC448, 0xFEE0, 1},
};

TEST(SlotTableTest, LaysOutSlotsAsTheGameDoes) {
  for (const SlotCase& c : kSlotCases) {
    SCOPED_TRACE(c.number);
    auto slot = FindSlot(c.number);
    ASSERT_TRUE(slot.ok());
    EXPECT_EQ(slot->width, c.width);
    EXPECT_EQ(slot->height, c.height);
    EXPECT_EQ(slot->pixelOffset, c.pixelOffset);
    EXPECT_EQ(slot->paletteOffset, c.firstPalette);
    EXPECT_EQ(slot->paletteCount, c.paletteCount);
  }
  EXPECT_EQ(FindSlot(82).error().code, toolkit::ErrorCode::OutOfRange);
}

TEST(SlotTableTest, PaletteKindsFollowTheSlotNumbers) {
  for (std::size_t number = 0; number < kSlotCount; ++number) {
    const std::uint32_t expected = (number >= 62 && number <= 77) ? 3 : (number == 78 || number == 80) ? 2 : 1;
    EXPECT_EQ(kSlotTable[number].paletteCount, expected) << "slot " << number;
  }
}

// In the band at y = 296 the slots lie left to right as 62, 64, 68, 65, 72, and their
// palettes follow the same order.
TEST(SlotTableTest, BandAt296OrdersPalettesLikePositions) {
  std::vector<std::size_t> band;
  for (std::size_t number = 0; number < kSlotCount; ++number) {
    if (kSlotTable[number].pixelOffset / kSheetRowBytes == 296) band.push_back(number);
  }
  std::sort(band.begin(), band.end(),
            [](std::size_t a, std::size_t b) { return kSlotTable[a].pixelOffset < kSlotTable[b].pixelOffset; });
  EXPECT_EQ(band, (std::vector<std::size_t>{62, 64, 68, 65, 72}));
  for (std::size_t i = 1; i < band.size(); ++i) {
    EXPECT_EQ(kSlotTable[band[i]].paletteOffset, kSlotTable[band[i - 1]].paletteOffset + 3 * kPaletteBytes);
  }
}

struct ChoiceCase {
  std::size_t number;
  PaletteChoice choice;
  std::uint32_t expected;
};

constexpr ChoiceCase kChoiceCases[] = {
    {62, 0, 0xFA00}, {62, 1, 0xFA20}, {62, 2, 0xFA40}, {63, 2, 0xF800}, {78, 1, 0xFDE0}, {80, 1, 0xFEA0},
    // One-palette slots ignore the choice.
    {79, 0, 0xFE20}, {79, 1, 0xFE20}, {79, 2, 0xFE20}, {81, 1, 0xFEE0}, {81, 2, 0xFEE0}, {0, 2, 0xF000},
};

TEST(SlotTableTest, CurrentPaletteFollowsTheChoice) {
  for (const ChoiceCase& c : kChoiceCases) {
    auto offset = CurrentPaletteOffset(kSlotTable[c.number], c.choice);
    ASSERT_TRUE(offset.ok()) << "slot " << c.number << " choice " << c.choice;
    EXPECT_EQ(*offset, c.expected) << "slot " << c.number << " choice " << c.choice;
  }
}

// A third palette of a two-palette slot would be another slot's or nobody's.
TEST(SlotTableTest, RefusesAChoicePastTheSlotsPalettes) {
  EXPECT_EQ(CurrentPaletteOffset(kSlotTable[78], 2).error().code, toolkit::ErrorCode::OutOfRange);
  EXPECT_EQ(CurrentPaletteOffset(kSlotTable[80], 2).error().code, toolkit::ErrorCode::OutOfRange);
  EXPECT_EQ(CurrentPaletteOffset(kSlotTable[62], 3).error().code, toolkit::ErrorCode::OutOfRange);
}

}  // namespace
}  // namespace unitimage
