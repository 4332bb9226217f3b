#include "sheetbuilder/sprite_loads.h"

#include "toolkit/palette_file.h"

namespace sheetbuilder {

toolkit::PictureStatus LoadAttackBitmap(SpriteBuild& build, std::span<const std::uint8_t> file) {
  auto bitmap = toolkit::LoadBitmapForUse(file, kAttackBitmap.use);
  if (!bitmap) return bitmap.Failure<std::monostate>();
  return toolkit::FromStatus(SetAttack(build, bitmap->game_rows, bitmap->palette.value()));
}

toolkit::PictureStatus LoadMainSheetBitmap(SpriteBuild& build, std::span<const std::uint8_t> file,
                                           const SheetBitmap& sheet) {
  auto bitmap = toolkit::LoadBitmapForUse(file, sheet.use);
  if (!bitmap) return bitmap.Failure<std::monostate>();
  return toolkit::FromStatus(SetMainSheet(build, bitmap->game_rows));
}

toolkit::PictureStatus LoadFaceBitmap(SpriteBuild& build, std::span<const std::uint8_t> file) {
  auto bitmap = toolkit::LoadBitmapForUse(file, kFaceBitmap.use);
  if (!bitmap) return bitmap.Failure<std::monostate>();
  // The portrait is turned from the rows as stored, not from game-order rows.
  return toolkit::FromStatus(SetFace(build, bitmap->bitmap_rows, bitmap->palette.value()));
}

toolkit::PictureStatus LoadPaletteSlotFile(SpriteBuild& build, std::size_t slot, std::span<const std::uint8_t> file) {
  auto palette = toolkit::LoadPaletteFile(file);
  if (!palette) return palette.Failure<std::monostate>();
  return toolkit::FromStatus(SetPaletteSlot(build, slot, *palette));
}

}  // namespace sheetbuilder
