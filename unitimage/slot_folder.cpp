#include "unitimage/slot_folder.h"

#include <optional>
#include <system_error>

#include "pictures/picture_input.h"
#include "toolkit/file.h"
#include "unitimage/slot_pictures.h"
#include "unitimage/slot_store.h"

namespace unitimage {
namespace {

using toolkit::ErrorCode;
using toolkit::MakeError;

// A slot picture found in the folder.
struct FoundPicture {
  std::size_t number;
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
};

toolkit::Result<std::vector<FoundPicture>> FindSlotPictures(const std::filesystem::path& folder) {
  if (toolkit::Status checked = CheckSlotFolder(folder); !checked) return checked.error();
  std::error_code checked;
  std::vector<FoundPicture> found;
  for (std::size_t number = 0; number < kSlotCount; ++number) {
    const std::filesystem::path bmp = folder / SlotFileName(number, pictures::PictureFormat::kBmp);
    const std::filesystem::path png = folder / SlotFileName(number, pictures::PictureFormat::kPng);
    const bool has_bmp = std::filesystem::exists(bmp, checked), has_png = std::filesystem::exists(png, checked);
    if (has_bmp && has_png) {
      return MakeError(ErrorCode::Refused, "both " + toolkit::PathText(bmp) + " and " + toolkit::PathText(png) +
                                               " are there for slot " + std::to_string(number) + ": remove one");
    }
    if (!has_bmp && !has_png) continue;
    const std::filesystem::path path = has_png ? png : bmp;
    auto bytes = toolkit::ReadWholeFile(path);
    if (!bytes) return MakeError(bytes.error().code, toolkit::ErrorText(bytes.error()));
    found.push_back({number, path, std::move(*bytes)});
  }
  if (found.empty()) {
    return MakeError(ErrorCode::Refused,
                     "no slot bitmaps (00.bmp to 81.bmp, or .png) in " + toolkit::PathText(folder));
  }
  return found;
}

}  // namespace

toolkit::Status CheckSlotFolder(const std::filesystem::path& folder) {
  std::error_code checked;
  if (std::filesystem::is_directory(folder, checked)) return toolkit::Ok();
  return MakeError(ErrorCode::OpenFailed, toolkit::PathText(folder) + " is not a directory");
}

std::string SlotFileName(std::size_t number, pictures::PictureFormat format) {
  std::string name = std::to_string(number);
  if (name.size() < 2) name.insert(name.begin(), '0');
  name += pictures::PictureExtension(format);
  return name;
}

PaletteChoice ChoiceShownFor(const UnitSlot& slot, PaletteChoice choice) {
  return choice < slot.paletteCount ? choice : 0;
}

toolkit::PictureResult<toolkit::LoadedBitmap> LoadSlotPicture(const UnitImageFile& file, const UnitSlot& slot,
                                                              PaletteChoice choice, std::span<const std::uint8_t> bytes) {
  std::optional<toolkit::Colors16> current;
  if (auto offset = CurrentPaletteOffset(slot, choice)) {
    current = toolkit::FromPalette16(toolkit::ReadPalette16(file.bytes().subspan(*offset, kPaletteBytes)));
  }
  return pictures::LoadPictureForUse(bytes, BitmapForSlot(slot).use, current, true);
}

std::string SlotFailureText(const toolkit::PictureRefused* refused, const toolkit::Error* error,
                            const std::filesystem::path& path, std::size_t number) {
  const std::string name = toolkit::PathText(path);
  if (refused == nullptr) return name + ": " + toolkit::ErrorText(*error);
  const UnitSlot& slot = kSlotTable[number];
  const std::string takes = "; slot " + std::to_string(number) + " takes " + std::to_string(slot.width) + " x " +
                            std::to_string(slot.height) + " pixels";
  switch (refused->reason) {
    case toolkit::PictureRefusal::kWidth: return name + " is " + std::to_string(refused->width) + " pixels wide" + takes;
    case toolkit::PictureRefusal::kHeight: return name + " is " + std::to_string(refused->height) + " pixels high" + takes;
    default: return toolkit::PictureRefusalText(*refused, name, "a slot picture", &BitmapForSlot(slot).use);
  }
}

toolkit::Result<FolderImport> ImportSlotFolder(UnitImageFile& file, const std::filesystem::path& folder,
                                               PaletteChoice choice) {
  auto found = FindSlotPictures(folder);
  if (!found) return found.error();
  FolderImport import;
  import.found = found->size();
  for (const FoundPicture& picture : *found) {
    const UnitSlot& slot = kSlotTable[picture.number];
    const PaletteChoice shown = ChoiceShownFor(slot, choice);
    auto loaded = LoadSlotPicture(file, slot, shown, picture.bytes);
    if (!loaded) {
      return MakeError(loaded.refused() != nullptr ? ErrorCode::Refused : loaded.error().code,
                       SlotFailureText(loaded, picture.path, picture.number));
    }
    auto matches = LoadedBitmapMatchesSlot(file, picture.number, shown, *loaded);
    if (matches && *matches) continue;
    if (toolkit::Status placed = StoreLoadedBitmapInSlot(file, picture.number, shown, *loaded); !placed) {
      return MakeError(placed.error().code, toolkit::PathText(picture.path) + ": " + toolkit::ErrorText(placed.error()));
    }
    import.stored.push_back(picture.number);
  }
  return import;
}

}  // namespace unitimage
