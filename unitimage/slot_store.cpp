#include "unitimage/slot_store.h"

#include <algorithm>

#include "toolkit/game_color.h"
#include "toolkit/palette_file.h"

namespace unitimage {

namespace {

// A bitmap checked against the slot it is meant for, with where its palette goes.
struct LoadedSlotBitmap {
  UnitSlot slot;
  std::uint32_t paletteOffset;
  toolkit::LoadedBitmap bitmap;

  std::span<const std::uint8_t> Row(std::uint32_t r) const {
    return std::span<const std::uint8_t>(bitmap.game_rows).subspan(std::size_t{r} * slot.rowBytes(), slot.rowBytes());
  }
};

toolkit::PictureResult<LoadedSlotBitmap> LoadSlotBitmap(std::size_t slotNumber, PaletteChoice choice,
                                           std::span<const std::uint8_t> bitmapFile) {
  auto slot = FindSlot(slotNumber);
  if (!slot) return slot.error();
  auto paletteOffset = CurrentPaletteOffset(*slot, choice);
  if (!paletteOffset) return paletteOffset.error();
  auto bitmap = toolkit::LoadBitmapForUse(bitmapFile, BitmapForSlot(*slot).use);
  if (!bitmap) return bitmap.Failure<LoadedSlotBitmap>();
  return LoadedSlotBitmap{*slot, *paletteOffset, std::move(*bitmap)};
}

}  // namespace

toolkit::PictureStatus StoreBitmapInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                         std::span<const std::uint8_t> bitmapFile) {
  auto loaded = LoadSlotBitmap(slotNumber, choice, bitmapFile);
  if (!loaded) return loaded.Failure<std::monostate>();
  const auto bytes = file.bytes();
  toolkit::WritePalette16(bytes.subspan(loaded->paletteOffset, kPaletteBytes), loaded->bitmap.palette.value());
  for (std::uint32_t r = 0; r < loaded->slot.height; ++r) {
    const auto row = loaded->Row(r);
    std::copy(row.begin(), row.end(), bytes.begin() + loaded->slot.RowOffset(r));
  }
  return toolkit::PictureOk();
}

toolkit::PictureResult<bool> BitmapMatchesSlot(const UnitImageFile& file, std::size_t slotNumber,
                                               PaletteChoice choice, std::span<const std::uint8_t> bitmapFile) {
  auto loaded = LoadSlotBitmap(slotNumber, choice, bitmapFile);
  if (!loaded) return loaded.Failure<bool>();
  const auto bytes = file.bytes();
  constexpr toolkit::GameColor kCarried = 0x7FFF;
  const toolkit::Palette16 stored = toolkit::ReadPalette16(bytes.subspan(loaded->paletteOffset, kPaletteBytes));
  for (std::size_t k = 0; k < stored.size(); ++k) {
    if ((stored[k] & kCarried) != (loaded->bitmap.palette.value()[k] & kCarried)) return false;
  }
  for (std::uint32_t r = 0; r < loaded->slot.height; ++r) {
    const auto row = loaded->Row(r);
    if (!std::equal(row.begin(), row.end(), bytes.begin() + loaded->slot.RowOffset(r))) return false;
  }
  return true;
}

toolkit::PictureStatus StorePaletteInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                          std::span<const std::uint8_t> paletteFile) {
  auto slot = FindSlot(slotNumber);
  if (!slot) return slot.error();
  auto paletteOffset = CurrentPaletteOffset(*slot, choice);
  if (!paletteOffset) return paletteOffset.error();
  auto palette = toolkit::LoadPaletteFile(paletteFile);
  if (!palette) return palette.Failure<std::monostate>();

  toolkit::WritePalette16(file.bytes().subspan(*paletteOffset, kPaletteBytes), *palette);
  return toolkit::PictureOk();
}

}  // namespace unitimage
