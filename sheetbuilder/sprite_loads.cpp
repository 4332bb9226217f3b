#include "sheetbuilder/sprite_loads.h"

#include "toolkit/palette_file.h"

namespace sheetbuilder {

toolkit::Status LoadAttackBitmap(SpriteBuild& build, std::span<const std::uint8_t> file) {
  auto bitmap = toolkit::LoadBitmapForUse(file, toolkit::kAttackBitmap);
  if (!bitmap) return bitmap.error();
  return SetAttack(build, bitmap->game_rows, bitmap->palette.value());
}

toolkit::Status LoadMainSheetBitmap(SpriteBuild& build, std::span<const std::uint8_t> file,
                                    const toolkit::BitmapUse& use) {
  auto bitmap = toolkit::LoadBitmapForUse(file, use);
  if (!bitmap) return bitmap.error();
  return SetMainSheet(build, bitmap->game_rows);
}

toolkit::Status LoadFaceBitmap(SpriteBuild& build, std::span<const std::uint8_t> file) {
  auto bitmap = toolkit::LoadBitmapForUse(file, toolkit::kFaceBitmap);
  if (!bitmap) return bitmap.error();
  // The portrait is turned from the rows as stored, not from game-order rows.
  return SetFace(build, bitmap->bitmap_rows, bitmap->palette.value());
}

toolkit::Status LoadPaletteSlotFile(SpriteBuild& build, std::size_t slot,
                                    std::span<const std::uint8_t> file) {
  auto palette = toolkit::LoadPaletteForUse(file, toolkit::kHadrexPalette);
  if (!palette) return palette.error();
  return SetPaletteSlot(build, slot, *palette);
}

}  // namespace sheetbuilder
