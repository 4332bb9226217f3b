#include "unitimage/slot_pictures.h"

#include "toolkit/shared_texts.h"

namespace unitimage {

const SlotBitmap& BitmapForSlot(const UnitSlot& slot) { return slot.width == 24 ? kSlot24x40Bitmap : kSlot48x48Bitmap; }

std::string_view RefusalMessage(const toolkit::PictureRefused& refused, const SlotBitmap* bitmap) {
  using toolkit::PictureRefusal;
  switch (refused.reason) {
    case PictureRefusal::kWidth: return bitmap != nullptr ? bitmap->width_message : toolkit::kBrokenBitmapMessage;
    case PictureRefusal::kHeight: return bitmap != nullptr ? bitmap->height_message : toolkit::kBrokenBitmapMessage;
    case PictureRefusal::kDepth: return kDepthMessage;
    case PictureRefusal::kBrokenBitmap: return toolkit::kBrokenBitmapMessage;
    case PictureRefusal::kUnsupportedPalette: return kUnsupportedPaletteMessage;
    case PictureRefusal::kBrokenPalette: return toolkit::kBrokenPaletteMessage;
    default: break;  // the programs read only 16-colour bitmaps: no other refusal reaches them
  }
  return toolkit::kBrokenBitmapMessage;
}

std::string_view RefusalCaption(const toolkit::PictureRefused& refused) {
  const bool palette = refused.reason == toolkit::PictureRefusal::kUnsupportedPalette ||
                       refused.reason == toolkit::PictureRefusal::kBrokenPalette;
  return palette ? toolkit::kCaptionError : toolkit::kCaptionErrorLatin;
}

std::string RefusalText(const toolkit::PictureRefused& refused, const SlotBitmap* bitmap, std::string_view path) {
  return toolkit::PictureRefusalText(refused, path, bitmap != nullptr ? bitmap->role : "a palette file",
                                     bitmap != nullptr ? &bitmap->use : nullptr);
}

}  // namespace unitimage
