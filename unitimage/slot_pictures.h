// The bitmap each unit image slot takes, and what Ostrel says when it refuses a bitmap or
// palette file: the window's Japanese messages and the command line's English.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/bitmap16.h"
#include "toolkit/picture_refusal.h"
#include "unitimage/slot_table.h"

namespace unitimage {

// A bitmap stored into a 24 x 40 or a 48 x 48 slot, with the texts of its size refusals.
struct SlotBitmap {
  toolkit::BitmapUse use;
  std::string_view width_message;
  std::string_view height_message;
  std::string_view role;  // what the English messages call it
};

inline constexpr SlotBitmap kSlot24x40Bitmap{{24, 40, true}, "幅24ピクセルのBMPを読み込んでください。",
                                             "高さ40ピクセルのBMPを読み込んでください。", "a 24 x 40 slot bitmap"};
inline constexpr SlotBitmap kSlot48x48Bitmap{{48, 48, true}, "幅48ピクセルのBMPを読み込んでください。",
                                             "高さ48ピクセルのBMPを読み込んでください。", "a 48 x 48 slot bitmap"};
static_assert(kSlot24x40Bitmap.use.PixelBytes() == 480 && kSlot48x48Bitmap.use.PixelBytes() == 1152);

// Shown for a bitmap of another depth than 16 colours, and for a palette file without
// the "EDGE" signature.
inline constexpr std::string_view kDepthMessage = "16色のBMPをお願いします。";
inline constexpr std::string_view kUnsupportedPaletteMessage = "未対応のパレットです。";

// The bitmap a slot's size asks for: 24 x 40 for the narrow slots, else 48 x 48.
const SlotBitmap& BitmapForSlot(const UnitSlot& slot);

// The window's text for a refused file, and its caption ("error" for a bitmap, "エラー"
// for a palette); bitmap is the slot's bitmap (null for a palette file).
std::string_view RefusalMessage(const toolkit::PictureRefused& refused, const SlotBitmap* bitmap);
std::string_view RefusalCaption(const toolkit::PictureRefused& refused);

// The command line's English text for the refused file at path.
std::string RefusalText(const toolkit::PictureRefused& refused, const SlotBitmap* bitmap, std::string_view path);

}  // namespace unitimage
