#include "unitimage/slot_table.h"

#include <string>

namespace unitimage {

toolkit::Result<UnitSlot> FindSlot(std::size_t number) {
  if (number >= kSlotCount) {
    return toolkit::MakeError(toolkit::ErrorCode::OutOfRange,
                              "slot " + std::to_string(number) + " does not exist (slots are 0 to 81)");
  }
  return kSlotTable[number];
}

toolkit::Result<std::uint32_t> CurrentPaletteOffset(const UnitSlot& slot, PaletteChoice choice) {
  if (slot.paletteCount == 1) return slot.paletteOffset;
  if (choice >= slot.paletteCount) {
    return toolkit::MakeError(toolkit::ErrorCode::OutOfRange,
                              "the slot has " + std::to_string(slot.paletteCount) + " palettes, not " +
                                  std::to_string(choice + 1));
  }
  return slot.paletteOffset + kPaletteBytes * choice;
}

}  // namespace unitimage
