// Replacing a slot's picture and palette from a bitmap file or a palette file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "toolkit/picture_refusal.h"
#include "unitimage/slot_pictures.h"
#include "unitimage/slot_table.h"
#include "unitimage/unit_image_file.h"

namespace unitimage {

// Stores the bytes of a 16-colour bitmap file into a slot: its colours into the slot's
// current palette, its pixels into the slot's rows, nothing else. A bitmap of the wrong
// size or depth, or a damaged one, is refused (unitimage/slot_pictures.h gives the texts)
// and the file stays as it was; a slot or palette that does not exist is an error.
toolkit::PictureStatus StoreBitmapInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                  std::span<const std::uint8_t> bitmapFile);

// True when storing the bitmap file into the slot would change nothing that a bitmap can
// carry: the same pixels and the same colours in the slot's current palette, bit 15 of
// each colour word (which no bitmap holds) left out. A bitmap the store would refuse is
// refused the same way.
toolkit::PictureResult<bool> BitmapMatchesSlot(const UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                        std::span<const std::uint8_t> bitmapFile);

// The same two for a picture already checked and read for the slot's use (any picture
// file the command line reads comes this way).
toolkit::Status StoreLoadedBitmapInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                        const toolkit::LoadedBitmap& bitmap);
toolkit::Result<bool> LoadedBitmapMatchesSlot(const UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                              const toolkit::LoadedBitmap& bitmap);

// Stores 16 game colours into the slot's current palette.
toolkit::Status StorePalette16InSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                     const toolkit::Palette16& palette);

// Stores the 16 colours of a palette file into the slot's current palette. A file without
// the "EDGE" signature, or cut short, is refused and nothing changes.
toolkit::PictureStatus StorePaletteInSlot(UnitImageFile& file, std::size_t slotNumber, PaletteChoice choice,
                                   std::span<const std::uint8_t> paletteFile);

}  // namespace unitimage
