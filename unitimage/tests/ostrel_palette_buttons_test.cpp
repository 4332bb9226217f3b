// The palette buttons across the three kinds of slot, from every button checked before.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "unitimage/ostrel_palette_buttons.h"
#include "unitimage/slot_table.h"

namespace unitimage::ostrel {
namespace {

struct SelectionCase {
  std::size_t slot;
  std::size_t checkedBefore;
  PaletteChoice choiceBefore;
  std::array<bool, 3> enabled;
  std::size_t checked;
  PaletteChoice choice;
};

// Slot 70 has three palettes, 78 and 80 two, 0, 61, 79 and 81 one.
constexpr SelectionCase kSelections[] = {
    {70, 0, 1, {true, true, true}, 0, 0},
    {70, 1, 0, {true, true, true}, 1, 1},
    {62, 2, 0, {true, true, true}, 2, 2},
    {77, 2, 2, {true, true, true}, 2, 2},
    {78, 0, 2, {true, true, false}, 0, 0},
    {78, 1, 0, {true, true, false}, 1, 1},
    {80, 2, 2, {true, true, false}, 0, 0},  // the check leaves the disabled "ﾊﾟﾚｯﾄ3"
    {0, 0, 0, {true, false, false}, 0, 0},
    {61, 1, 1, {true, false, false}, 0, 1},  // the choice stays; a one-palette slot ignores it
    {79, 2, 2, {true, false, false}, 0, 2},
    {81, 1, 1, {true, false, false}, 0, 1},
};

class SelectSlotPalettesTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectSlotPalettesTest, SetsTheButtonsByTheSlotsPalettes) {
  const SelectionCase& c = GetParam();
  const PaletteButtons buttons = SelectSlotPalettes(kSlotTable[c.slot], c.checkedBefore, c.choiceBefore);
  EXPECT_EQ(buttons.enabled, c.enabled);
  EXPECT_EQ(buttons.checked, c.checked);
  EXPECT_EQ(buttons.choice, c.choice);
  // Whatever the rule gives can be shown.
  EXPECT_TRUE(CurrentPaletteOffset(kSlotTable[c.slot], buttons.choice).ok());
}

INSTANTIATE_TEST_SUITE_P(Slots, SelectSlotPalettesTest, ::testing::ValuesIn(kSelections),
                         [](const auto& test) {
                           const SelectionCase& c = test.param;
                           return "Slot" + std::to_string(c.slot) + "Checked" + std::to_string(c.checkedBefore + 1) +
                                  "Choice" + std::to_string(c.choiceBefore + 1);
                         });

TEST(SlotSequenceTest, ThreeThenOneThenThreePaletteSlotShowsPaletteOne) {
  PaletteButtons buttons = SelectSlotPalettes(kSlotTable[70], 1, 1);
  buttons = SelectSlotPalettes(kSlotTable[5], buttons.checked, buttons.choice);
  EXPECT_EQ(buttons.choice, 1u) << "kept by the one-palette slot";
  buttons = SelectSlotPalettes(kSlotTable[70], buttons.checked, buttons.choice);
  EXPECT_EQ(buttons.checked, 0u);
  EXPECT_EQ(buttons.choice, 0u);
}

TEST(StartPalettesTest, ChecksPaletteOneForTheFirstSlot) {
  const PaletteButtons buttons = StartPalettes(kSlotTable[0]);
  EXPECT_EQ(buttons.enabled, (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(buttons.checked, 0u);
  EXPECT_EQ(buttons.choice, 0u);
}

}  // namespace
}  // namespace unitimage::ostrel
