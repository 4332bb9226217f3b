#include "unitimage/slot_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace unitimage {
namespace {

struct SlotCase {
  std::size_t number;
  std::uint32_t width, height, pixelOffset, x, y;
  std::vector<std::uint32_t> palettes;  // palette 1, 2, 3 as far as the slot has them
};

// Every slot as the format lays it out: slots 0-59 by their band and column rule
// (written out), slots 60-81 as listed.
const SlotCase kSlotCases[] = {
    {0, 24, 40, 0x0000, 0, 0, {0xF000}},
    {1, 24, 40, 0x000C, 24, 0, {0xF020}},
    {2, 24, 40, 0x0018, 48, 0, {0xF040}},
    {3, 24, 40, 0x0024, 72, 0, {0xF060}},
    {4, 24, 40, 0x0030, 96, 0, {0xF080}},
    {5, 24, 40, 0x003C, 120, 0, {0xF0A0}},
    {6, 24, 40, 0x0048, 144, 0, {0xF0C0}},
    {7, 24, 40, 0x0054, 168, 0, {0xF0E0}},
    {8, 24, 40, 0x0060, 192, 0, {0xF100}},
    {9, 24, 40, 0x006C, 216, 0, {0xF120}},
    {10, 24, 40, 0x1400, 0, 40, {0xF140}},
    {11, 24, 40, 0x140C, 24, 40, {0xF160}},
    {12, 24, 40, 0x1418, 48, 40, {0xF180}},
    {13, 24, 40, 0x1424, 72, 40, {0xF1A0}},
    {14, 24, 40, 0x1430, 96, 40, {0xF1C0}},
    {15, 24, 40, 0x143C, 120, 40, {0xF1E0}},
    {16, 24, 40, 0x1448, 144, 40, {0xF200}},
    {17, 24, 40, 0x1454, 168, 40, {0xF220}},
    {18, 24, 40, 0x1460, 192, 40, {0xF240}},
    {19, 24, 40, 0x146C, 216, 40, {0xF260}},
    {20, 24, 40, 0x2800, 0, 80, {0xF280}},
    {21, 24, 40, 0x280C, 24, 80, {0xF2A0}},
    {22, 24, 40, 0x2818, 48, 80, {0xF2C0}},
    {23, 24, 40, 0x2824, 72, 80, {0xF2E0}},
    {24, 24, 40, 0x2830, 96, 80, {0xF300}},
    {25, 24, 40, 0x283C, 120, 80, {0xF320}},
    {26, 24, 40, 0x2848, 144, 80, {0xF340}},
    {27, 24, 40, 0x2854, 168, 80, {0xF360}},
    {28, 24, 40, 0x2860, 192, 80, {0xF380}},
    {29, 24, 40, 0x286C, 216, 80, {0xF3A0}},
    {30, 24, 40, 0x3C00, 0, 120, {0xF3C0}},
    {31, 24, 40, 0x3C0C, 24, 120, {0xF3E0}},
    {32, 24, 40, 0x3C18, 48, 120, {0xF400}},
    {33, 24, 40, 0x3C24, 72, 120, {0xF420}},
    {34, 24, 40, 0x3C30, 96, 120, {0xF440}},
    {35, 24, 40, 0x3C3C, 120, 120, {0xF460}},
    {36, 24, 40, 0x3C48, 144, 120, {0xF480}},
    {37, 24, 40, 0x3C54, 168, 120, {0xF4A0}},
    {38, 24, 40, 0x3C60, 192, 120, {0xF4C0}},
    {39, 24, 40, 0x3C6C, 216, 120, {0xF4E0}},
    {40, 24, 40, 0x5000, 0, 160, {0xF500}},
    {41, 24, 40, 0x500C, 24, 160, {0xF520}},
    {42, 24, 40, 0x5018, 48, 160, {0xF540}},
    {43, 24, 40, 0x5024, 72, 160, {0xF560}},
    {44, 24, 40, 0x5030, 96, 160, {0xF580}},
    {45, 24, 40, 0x503C, 120, 160, {0xF5A0}},
    {46, 24, 40, 0x5048, 144, 160, {0xF5C0}},
    {47, 24, 40, 0x5054, 168, 160, {0xF5E0}},
    {48, 24, 40, 0x5060, 192, 160, {0xF600}},
    {49, 24, 40, 0x506C, 216, 160, {0xF620}},
    {50, 24, 40, 0x6400, 0, 200, {0xF640}},
    {51, 24, 40, 0x640C, 24, 200, {0xF660}},
    {52, 24, 40, 0x6418, 48, 200, {0xF680}},
    {53, 24, 40, 0x6424, 72, 200, {0xF6A0}},
    {54, 24, 40, 0x6430, 96, 200, {0xF6C0}},
    {55, 24, 40, 0x643C, 120, 200, {0xF6E0}},
    {56, 24, 40, 0x6448, 144, 200, {0xF700}},
    {57, 24, 40, 0x6454, 168, 200, {0xF720}},
    {58, 24, 40, 0x6460, 192, 200, {0xF740}},
    {59, 24, 40, 0x646C, 216, 200, {0xF760}},
    {60, 24, 40, 0x8000, 0, 256, {0xF780}},
    {61, 24, 40, 0x800C, 24, 256, {0xF7A0}},
    {62, 48, 48, 0x9400, 0, 296, {0xFA00, 0xFA20, 0xFA40}},
    {63, 24, 40, 0x8018, 48, 256, {0xF7C0, 0xF7E0, 0xF800}},
    {64, 48, 48, 0x9418, 48, 296, {0xFA60, 0xFA80, 0xFAA0}},
    {65, 48, 48, 0x9448, 144, 296, {0xFB20, 0xFB40, 0xFB60}},
    {66, 24, 40, 0x8024, 72, 256, {0xF820, 0xF840, 0xF860}},
    {67, 24, 40, 0x8030, 96, 256, {0xF880, 0xF8A0, 0xF8C0}},
    {68, 48, 48, 0x9430, 96, 296, {0xFAC0, 0xFAE0, 0xFB00}},
    {69, 24, 40, 0x803C, 120, 256, {0xF8E0, 0xF900, 0xF920}},
    {70, 24, 40, 0x8048, 144, 256, {0xF940, 0xF960, 0xF980}},
    {71, 24, 40, 0x8054, 168, 256, {0xF9A0, 0xF9C0, 0xF9E0}},
    {72, 48, 48, 0x9460, 192, 296, {0xFB80, 0xFBA0, 0xFBC0}},
    {73, 48, 48, 0xAC00, 0, 344, {0xFBE0, 0xFC00, 0xFC20}},
    {74, 48, 48, 0xAC18, 48, 344, {0xFC40, 0xFC60, 0xFC80}},
    {75, 48, 48, 0xAC30, 96, 344, {0xFCA0, 0xFCC0, 0xFCE0}},
    {76, 48, 48, 0xAC48, 144, 344, {0xFD00, 0xFD20, 0xFD40}},
    {77, 48, 48, 0xAC60, 192, 344, {0xFD60, 0xFD80, 0xFDA0}},
    {78, 48, 48, 0xC400, 0, 392, {0xFDC0, 0xFDE0}},
    {79, 48, 48, 0xC418, 48, 392, {0xFE20}},
    {80, 48, 48, 0xC430, 96, 392, {0xFE80, 0xFEA0}},
    {81, 48, 48, 0xC448, 144, 392, {0xFEE0}},
};

TEST(SlotTableTest, LaysOutEverySlotAsTheFormatDoes) {
  ASSERT_EQ(std::size(kSlotCases), kSlotCount);
  for (const SlotCase& c : kSlotCases) {
    SCOPED_TRACE(c.number);
    auto slot = FindSlot(c.number);
    ASSERT_TRUE(slot.ok());
    EXPECT_EQ(slot->width, c.width);
    EXPECT_EQ(slot->height, c.height);
    EXPECT_EQ(slot->pixelOffset, c.pixelOffset);
    EXPECT_EQ(slot->pixelOffset, c.y * kSheetRowBytes + c.x / 2) << "sheet position " << c.x << ", " << c.y;
    EXPECT_EQ(slot->paletteOffset, c.palettes.front());
    EXPECT_EQ(slot->paletteCount, c.palettes.size());
    for (PaletteChoice choice = 0; choice < 3; ++choice) {
      auto offset = CurrentPaletteOffset(*slot, choice);
      if (c.palettes.size() == 1) {
        ASSERT_TRUE(offset.ok());
        EXPECT_EQ(*offset, c.palettes.front()) << "a slot with one palette ignores the choice";
      } else if (choice < c.palettes.size()) {
        ASSERT_TRUE(offset.ok());
        EXPECT_EQ(*offset, c.palettes[choice]) << "choice " << choice;
      }
    }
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
