// Sprelay's texts: the window's Japanese messages (UTF-8) and the English ones of the
// command line, for the questions and the refusals of the engine.
#pragma once

#include <string_view>

#include "relocate/sprelay_engine.h"
#include "toolkit/shared_texts.h"

namespace relocate {


// "▽" found data in the sectors the sprite will occupy (Yes and No).
constexpr std::string_view kTargetHasDataQuestion = "使用予定セクタにデータを検出しました。\n続行しますか?";
// A write found data in the sectors it will write (Yes and No).
constexpr std::string_view kOverwriteQuestion = "書き込み領域にデータを検出しました。上書きしますか?";
// A read or write of the image failed; shown instead of toolkit::kWrittenMessage.
constexpr std::string_view kReadFailedMessage = "イメージファイルの読み込みに失敗しました。";
// The chosen sprite file was opened but could not be read whole.
constexpr std::string_view kSpriteReadFailedMessage = "スプライトファイルの読み込みに失敗しました。";

// The window's text for a refusal (caption toolkit::kCaptionError); empty for None and Declined,
// which show nothing.
std::string_view RefusalMessage(Refusal refusal);

// The command line's English text for a refusal.
std::string_view RefusalText(Refusal refusal);

}  // namespace relocate
