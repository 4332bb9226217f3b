// Unit images stored from picture files in the modders' formats: one slot from one
// picture, or every slot from a folder of pictures named as export names them (00.bmp to
// 81.bmp, or .png), as `kessa unitimage import` and the unit_images step of `kessa build`
// take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "pictures/picture_output.h"
#include "toolkit/bitmap16.h"
#include "toolkit/picture_refusal.h"
#include "toolkit/result.h"
#include "unitimage/slot_table.h"
#include "unitimage/unit_image_file.h"

namespace unitimage {

// "00.bmp" to "81.bmp" (or .png), so the files sort in slot order.
std::string SlotFileName(std::size_t number, pictures::PictureFormat format = pictures::PictureFormat::kBmp);

// The choice a slot is shown with: a two-palette slot falls back to its first palette
// for choice 3, as the window's buttons do; a one-palette slot ignores the choice.
PaletteChoice ChoiceShownFor(const UnitSlot& slot, PaletteChoice choice);

// A picture file read for a slot: an indexed picture brings its colours, a true-colour one
// is indexed by the slot's current palette.
toolkit::PictureResult<toolkit::LoadedBitmap> LoadSlotPicture(const UnitImageFile& file, const UnitSlot& slot,
                                                              PaletteChoice choice, std::span<const std::uint8_t> bytes);

// Why a picture or palette file was refused for slot number, in English, naming the
// file; or the error that stopped its reading.
std::string SlotFailureText(const toolkit::PictureRefused* refused, const toolkit::Error* error,
                            const std::filesystem::path& path, std::size_t number);
template <class T>
std::string SlotFailureText(const toolkit::PictureResult<T>& result, const std::filesystem::path& path,
                            std::size_t number) {
  const toolkit::PictureRefused* refused = result.refused();
  return SlotFailureText(refused, refused == nullptr ? &result.error() : nullptr, path, number);
}

// Refuses a folder of slot pictures that is not a folder, naming it.
toolkit::Status CheckSlotFolder(const std::filesystem::path& folder);

struct FolderImport {
  std::size_t found = 0;             // slot pictures in the folder
  std::vector<std::size_t> stored;   // slots whose bytes changed, in slot order
};

// Stores every slot picture of folder into file, each slot with ChoiceShownFor(choice); a
// slot whose picture shows what it holds keeps its bytes, so export then import of the
// same folder and palette gives the file back byte for byte. Refused, naming the folder or
// the file and the reason: folder not a folder, a slot with both a .bmp and a .png, no
// slot picture at all, a picture its slot does not take; the error's detail is the whole
// text. file is then to be dropped.
toolkit::Result<FolderImport> ImportSlotFolder(UnitImageFile& file, const std::filesystem::path& folder,
                                               PaletteChoice choice);

}  // namespace unitimage
