// The texts Ostrel shows beside those of the bitmap, palette and list file uses.
#pragma once

#include <string_view>

#include "toolkit/bitmap16.h"
#include "toolkit/shared_texts.h"

namespace unitimage::ostrel {

// A file too short to hold every slot and palette; it is not taken.
inline constexpr std::string_view kNotUnitImageFileMessage = "ユニット画像ファイルではありません。";
// A chosen file that was opened but could not be read.
inline constexpr std::string_view kReadFailedMessage = "ファイルを読み込めませんでした。";
// A save whose file cannot be created: the unit image file says what a bitmap says.
inline constexpr std::string_view kCreateFailedMessage = toolkit::kBitmapCreateFailedMessage;
inline constexpr std::string_view kCreateFailedCaption = toolkit::kCaptionError;
// A save whose file was created but not written in full.

}  // namespace unitimage::ostrel
