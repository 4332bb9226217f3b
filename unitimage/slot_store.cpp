#include "unitimage/slot_store.h"

#include <algorithm>

#include "toolkit/game_color.h"
#include "toolkit/palette_file.h"

namespace unitimage {

const toolkit::BitmapUse& BitmapUseForSlot(const UnitSlot& slot) {
  return slot.width == 24 ? toolkit::kSlot24x40Bitmap : toolkit::kSlot48x48Bitmap;
}

toolkit::Status StoreBitmapInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                  std::span<const std::uint8_t> bitmapFile) {
  auto slot = FindSlot(slotNumber);
  if (!slot) return slot.error();
  auto paletteOffset = CurrentPaletteOffset(*slot, choice);
  if (!paletteOffset) return paletteOffset.error();
  auto bitmap = toolkit::LoadBitmapForUse(bitmapFile, BitmapUseForSlot(*slot));
  if (!bitmap) return bitmap.error();

  const auto bytes = file.bytes();
  toolkit::WritePalette16(bytes.subspan(*paletteOffset, kPaletteBytes), bitmap->palette.value());
  const std::span<const std::uint8_t> rows(bitmap->game_rows);
  for (std::uint32_t r = 0; r < slot->height; ++r) {
    const auto row = rows.subspan(std::size_t{r} * slot->rowBytes(), slot->rowBytes());
    std::copy(row.begin(), row.end(), bytes.begin() + slot->RowOffset(r));
  }
  return toolkit::Ok();
}

toolkit::Status StorePaletteInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                   std::span<const std::uint8_t> paletteFile) {
  auto slot = FindSlot(slotNumber);
  if (!slot) return slot.error();
  auto paletteOffset = CurrentPaletteOffset(*slot, choice);
  if (!paletteOffset) return paletteOffset.error();
  auto palette = toolkit::LoadPaletteForUse(paletteFile, toolkit::kOstrelPalette);
  if (!palette) return palette.error();

  toolkit::WritePalette16(file.bytes().subspan(*paletteOffset, kPaletteBytes), *palette);
  return toolkit::Ok();
}

}  // namespace unitimage
