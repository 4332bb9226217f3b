// How Ostrel's three palette buttons follow the slot the user selects.
#pragma once

#include <array>
#include <cstddef>

#include "unitimage/slot_table.h"

namespace unitimage::ostrel {

// The three radio buttons "ﾊﾟﾚｯﾄ1" to "ﾊﾟﾚｯﾄ3" and the palette choice they give.
struct PaletteButtons {
  std::array<bool, kMaxPaletteChoices> enabled{true, false, false};
  std::size_t checked = 0;  // the one checked button
  PaletteChoice choice = 0;
};

// The buttons after a slot has been selected, from the button checked before and the
// choice before: a three-palette slot takes the checked button as its choice; a
// two-palette slot disables "ﾊﾟﾚｯﾄ3" and moves its check to "ﾊﾟﾚｯﾄ1"; a one-palette
// slot checks "ﾊﾟﾚｯﾄ1", disables the other two and keeps the choice, which it ignores.
PaletteButtons SelectSlotPalettes(const UnitSlot& slot, std::size_t checked, PaletteChoice choice);

// The buttons after a new unit image file was opened: the first slot with "ﾊﾟﾚｯﾄ1".
PaletteButtons StartPalettes(const UnitSlot& firstSlot);

}  // namespace unitimage::ostrel
