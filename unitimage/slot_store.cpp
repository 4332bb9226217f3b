#include "unitimage/slot_store.h"

#include <algorithm>

#include "toolkit/game_color.h"
#include "toolkit/palette_file.h"

namespace unitimage {

namespace {

// A picture checked against the slot it is meant for, with where its palette goes.
struct SlotBitmap {
  UnitSlot slot;
  std::uint32_t paletteOffset;
  const toolkit::LoadedBitmap& bitmap;

  std::span<const std::uint8_t> Row(std::uint32_t r) const {
    return std::span<const std::uint8_t>(bitmap.game_rows).subspan(std::size_t{r} * slot.rowBytes(), slot.rowBytes());
  }
};

toolkit::Result<SlotBitmap> PlaceInSlot(std::size_t slotNumber, PaletteChoice choice, const toolkit::LoadedBitmap& bitmap) {
  auto slot = FindSlot(slotNumber);
  if (!slot) return slot.error();
  auto paletteOffset = CurrentPaletteOffset(*slot, choice);
  if (!paletteOffset) return paletteOffset.error();
  if (bitmap.header.width != static_cast<std::int32_t>(slot->width) ||
      bitmap.header.height != static_cast<std::int32_t>(slot->height) || !bitmap.palette ||
      bitmap.game_rows.size() < slot->pixelBytes()) {
    return toolkit::MakeError(toolkit::ErrorCode::OutOfRange, "the picture does not fit slot " + std::to_string(slotNumber));
  }
  return SlotBitmap{*slot, *paletteOffset, bitmap};
}

// A bitmap file checked for a slot the way Ostrel checks it.
toolkit::PictureResult<toolkit::LoadedBitmap> LoadForSlot(std::size_t slotNumber, PaletteChoice choice,
                                                          std::span<const std::uint8_t> bitmapFile) {
  auto slot = FindSlot(slotNumber);
  if (!slot) return slot.error();
  if (auto paletteOffset = CurrentPaletteOffset(*slot, choice); !paletteOffset) return paletteOffset.error();
  return toolkit::LoadBitmapForUse(bitmapFile, BitmapForSlot(*slot).use);
}

}  // namespace

toolkit::Status StoreLoadedBitmapInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                        const toolkit::LoadedBitmap& bitmap) {
  auto placed = PlaceInSlot(slotNumber, choice, bitmap);
  if (!placed) return placed.error();
  const auto bytes = file.bytes();
  toolkit::WritePalette16(bytes.subspan(placed->paletteOffset, kPaletteBytes), bitmap.palette.value());
  for (std::uint32_t r = 0; r < placed->slot.height; ++r) {
    const auto row = placed->Row(r);
    std::copy(row.begin(), row.end(), bytes.begin() + placed->slot.RowOffset(r));
  }
  return toolkit::Ok();
}

toolkit::Result<bool> LoadedBitmapMatchesSlot(const UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                              const toolkit::LoadedBitmap& bitmap) {
  auto placed = PlaceInSlot(slotNumber, choice, bitmap);
  if (!placed) return placed.error();
  const auto bytes = file.bytes();
  constexpr toolkit::GameColor kCarried = 0x7FFF;
  const toolkit::Palette16 stored = toolkit::ReadPalette16(bytes.subspan(placed->paletteOffset, kPaletteBytes));
  for (std::size_t k = 0; k < stored.size(); ++k) {
    if ((stored[k] & kCarried) != (bitmap.palette.value()[k] & kCarried)) return false;
  }
  for (std::uint32_t r = 0; r < placed->slot.height; ++r) {
    const auto row = placed->Row(r);
    if (!std::equal(row.begin(), row.end(), bytes.begin() + placed->slot.RowOffset(r))) return false;
  }
  return true;
}

toolkit::PictureStatus StoreBitmapInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                         std::span<const std::uint8_t> bitmapFile) {
  auto bitmap = LoadForSlot(slotNumber, choice, bitmapFile);
  if (!bitmap) return bitmap.Failure<std::monostate>();
  return toolkit::FromStatus(StoreLoadedBitmapInSlot(file, slotNumber, choice, *bitmap));
}

toolkit::PictureResult<bool> BitmapMatchesSlot(const UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                               std::span<const std::uint8_t> bitmapFile) {
  auto bitmap = LoadForSlot(slotNumber, choice, bitmapFile);
  if (!bitmap) return bitmap.Failure<bool>();
  auto matches = LoadedBitmapMatchesSlot(file, slotNumber, choice, *bitmap);
  if (!matches) return matches.error();
  return *matches;
}

toolkit::Status StorePalette16InSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                     const toolkit::Palette16& palette) {
  auto slot = FindSlot(slotNumber);
  if (!slot) return slot.error();
  auto paletteOffset = CurrentPaletteOffset(*slot, choice);
  if (!paletteOffset) return paletteOffset.error();
  toolkit::WritePalette16(file.bytes().subspan(*paletteOffset, kPaletteBytes), palette);
  return toolkit::Ok();
}

toolkit::PictureStatus StorePaletteInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                          std::span<const std::uint8_t> paletteFile) {
  auto slot = FindSlot(slotNumber);
  if (!slot) return slot.error();
  if (auto paletteOffset = CurrentPaletteOffset(*slot, choice); !paletteOffset) return paletteOffset.error();
  auto palette = toolkit::LoadPaletteFile(paletteFile);
  if (!palette) return palette.Failure<std::monostate>();
  return toolkit::FromStatus(StorePalette16InSlot(file, slotNumber, choice, *palette));
}

}  // namespace unitimage
