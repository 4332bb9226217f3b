#include "toolkit/picture_refusal.h"

#include <cstdio>

#include "toolkit/bitmap16.h"

namespace toolkit {

std::string PictureRefusalText(const PictureRefused& refused, std::string_view path_view, std::string_view role_view,
                               const BitmapUse* use) {
  const std::string path(path_view);
  const std::string role(role_view);
  const std::string width = use != nullptr ? std::to_string(use->width) : "?";
  const std::string height = use != nullptr ? std::to_string(use->height) : "?";
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02X%02X%02X", refused.color.red, refused.color.green, refused.color.blue);
  const std::string pixel = "pixel (" + std::to_string(refused.x) + ", " + std::to_string(refused.y) + ")";
  switch (refused.reason) {
    case PictureRefusal::kNotAPicture: return path + " is not a BMP or PNG file";
    case PictureRefusal::kIndexPastPalette:
      return path + " uses palette entry " + std::to_string(refused.index) + " at " + pixel +
             "; a 16-colour picture uses entries 0-15 only";
    case PictureRefusal::kColorNotInPalette:
      return path + " has the colour " + colour + " at " + pixel + ", which is not in the palette";
    case PictureRefusal::kNeedsPalette:
      return path + " is a true-colour picture; give the palette its colours are indexed by";
    case PictureRefusal::kDamagedPicture:
    case PictureRefusal::kUnsupportedPicture:
    case PictureRefusal::kTooLarge:
      return path + " " + refused.detail;
    default:
      break;
  }
  if (!refused.detail.empty()) return path + " " + refused.detail;
  switch (refused.reason) {
    case PictureRefusal::kWidth:
      return path + " is " + std::to_string(refused.width) + " pixels wide; " + role + " must be " + width;
    case PictureRefusal::kHeight: {
      std::string text = path + " is " + std::to_string(refused.height) + " pixels high; " + role + " must be " + height;
      if (use != nullptr && refused.height == -use->height) text += " (it is stored top-down; save it bottom-up)";
      return text;
    }
    case PictureRefusal::kDepth:
      return path + " has " + std::to_string(refused.bits_per_pixel) + " bits per pixel; " + role +
             " must have 16 colours (4 bits per pixel)";
    case PictureRefusal::kBrokenBitmap:
      return path + " is damaged: the file ends before the data its header describes";
    case PictureRefusal::kUnsupportedPalette:
      return path + " is not a supported palette file (it must begin with \"EDGE\")";
    case PictureRefusal::kBrokenPalette:
      return path + " is damaged: the palette file ends before its 16th colour";
    default:
      break;
  }
  return path + ": refused";
}

}  // namespace toolkit
