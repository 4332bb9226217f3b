#include "unitimage/ostrel_palette_buttons.h"

namespace unitimage::ostrel {

PaletteButtons SelectSlotPalettes(const UnitSlot& slot, std::size_t checked, PaletteChoice choice) {
  PaletteButtons buttons;
  buttons.checked = checked < kMaxPaletteChoices ? checked : 0;
  buttons.choice = choice;
  if (slot.paletteCount <= 1) {
    buttons.checked = 0;
    return buttons;
  }
  for (std::size_t button = 1; button < kMaxPaletteChoices; ++button) {
    buttons.enabled[button] = button < slot.paletteCount;
  }
  if (!buttons.enabled[buttons.checked]) buttons.checked = 0;
  buttons.choice = static_cast<PaletteChoice>(buttons.checked);
  return buttons;
}

PaletteButtons StartPalettes(const UnitSlot& firstSlot) { return SelectSlotPalettes(firstSlot, 0, 0); }

}  // namespace unitimage::ostrel
