#include "sheetbuilder/sheet_pictures.h"

#include "toolkit/shared_texts.h"

namespace sheetbuilder {

std::string_view RefusalMessage(const toolkit::PictureRefused& refused, const SheetBitmap* bitmap) {
  using toolkit::PictureRefusal;
  switch (refused.reason) {
    case PictureRefusal::kWidth: return bitmap != nullptr ? bitmap->width_message : toolkit::kBrokenBitmapMessage;
    case PictureRefusal::kHeight: return bitmap != nullptr ? bitmap->height_message : toolkit::kBrokenBitmapMessage;
    case PictureRefusal::kDepth: return bitmap != nullptr ? bitmap->depth_message : toolkit::kBrokenBitmapMessage;
    case PictureRefusal::kBrokenBitmap: return toolkit::kBrokenBitmapMessage;
    case PictureRefusal::kUnsupportedPalette: return kUnsupportedPaletteMessage;
    case PictureRefusal::kBrokenPalette: return toolkit::kBrokenPaletteMessage;
    default: break;  // the programs read only 16-colour bitmaps: no other refusal reaches them
  }
  return toolkit::kBrokenBitmapMessage;
}

std::string RefusalText(const toolkit::PictureRefused& refused, const SheetBitmap* bitmap, std::string_view path) {
  return toolkit::PictureRefusalText(refused, path, bitmap != nullptr ? bitmap->role : "a palette file",
                                     bitmap != nullptr ? &bitmap->use : nullptr);
}

}  // namespace sheetbuilder
