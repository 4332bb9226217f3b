// Japanese texts that several programs show the same way (UTF-8).
#pragma once

#include <string_view>

namespace toolkit {

// Captions of the programs' message boxes.
inline constexpr std::string_view kCaptionMessage = "メッセージ";
inline constexpr std::string_view kCaptionError = "エラー";
inline constexpr std::string_view kCaptionWarning = "警告!";
inline constexpr std::string_view kCaptionErrorLatin = "error";
inline constexpr std::string_view kCaptionCreateError = "生成 error";

// Shown when a write succeeded.
inline constexpr std::string_view kWrittenMessage = "書き込みました。";

// Shown, with the reason, when a file or image could not be written.
inline constexpr std::string_view kWriteFailedMessage = "書き込みに失敗しました。";

// Shown, before the library that failed, when a file dialog cannot be shown.
inline constexpr std::string_view kFileDialogUnavailable = "ファイルダイアログを表示できません。";

}  // namespace toolkit
