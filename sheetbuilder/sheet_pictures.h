// Hadrex's uses of bitmap and palette files, and what it says when it refuses one: the
// window's Japanese messages (caption toolkit::kCaptionErrorLatin) and the command line's
// English.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/bitmap16.h"
#include "toolkit/picture_refusal.h"

namespace sheetbuilder {

// One of Hadrex's bitmap inputs: its use and its texts.
struct SheetBitmap {
  toolkit::BitmapUse use;
  std::string_view width_message;
  std::string_view height_message;
  std::string_view depth_message;
  std::string_view role;  // what the English messages call it
};

// The attack sheet, the wait sheet, the SP2 sheet and the face.
inline constexpr SheetBitmap kAttackBitmap{{256, 232, true}, "幅256ピクセル。", "高さ232ピクセル。", "16色。",
                                           "an attack bitmap"};
inline constexpr SheetBitmap kWaitBitmap{{256, 256, false}, "幅256ピクセル。", "高さ256ピクセル。", "16色。",
                                         "a wait bitmap"};
inline constexpr SheetBitmap kSp2Bitmap{{256, 256, false}, "幅256ピクセル。", "高さ256ピクセル。", "16色。",
                                        "an SP2 sheet bitmap"};
// The face's bit-count message has no closing full stop.
inline constexpr SheetBitmap kFaceBitmap{{32, 48, true}, "幅32ピクセル。", "高さ48ピクセル。", "16色",
                                         "a face bitmap"};

static_assert(kAttackBitmap.use.PixelBytes() == 29'696);
static_assert(kWaitBitmap.use.PixelBytes() == 32'768 && kSp2Bitmap.use.PixelBytes() == 32'768);
static_assert(kFaceBitmap.use.PixelBytes() == 768);

// Shown for a palette file without the "EDGE" signature.
inline constexpr std::string_view kUnsupportedPaletteMessage = "未対応のパレット。";

// The window's text for a refused file; bitmap is the input it was for (null for a palette).
std::string_view RefusalMessage(const toolkit::PictureRefused& refused, const SheetBitmap* bitmap);

// The command line's English text for the refused file at path.
std::string RefusalText(const toolkit::PictureRefused& refused, const SheetBitmap* bitmap, std::string_view path);

}  // namespace sheetbuilder
