// Owner-less message boxes, the only way the tools speak to the user.
#pragma once

#include <windows.h>

#include <string_view>

#include "toolkit/result.h"

namespace toolkit::win32 {

// Captions of the tools' message boxes (UTF-8).
inline constexpr std::string_view kCaptionMessage = "メッセージ";
inline constexpr std::string_view kCaptionError = "エラー";
inline constexpr std::string_view kCaptionErrorLatin = "error";
inline constexpr std::string_view kCaptionWarning = "警告!";
inline constexpr std::string_view kCaptionCreateError = "生成 error";

// Texts shared by several tools.
inline constexpr std::string_view kWrittenMessage = "書き込みました。";
// Before the library that failed, when a file dialog cannot be shown.
inline constexpr std::string_view kFileDialogUnavailable = "ファイルダイアログを表示できません。";

// Shows text under caption with the given MB_ buttons and icon; returns the button
// pressed (IDOK, IDYES, IDNO...).
int ShowMessage(std::string_view text, std::string_view caption, UINT type);

// Asks a Yes/No question with the warning caption and question icon; true for Yes.
bool AskYesNo(std::string_view text, std::string_view caption = kCaptionWarning);

// "書き込みました。" under "メッセージ", OK only, no icon.
void ShowWritten();

// Reports a failed operation: what (a Japanese sentence), then the reason from the
// error, under "エラー" with the error icon.
void ShowError(std::string_view what, const Error& error);

// Japanese sentence for an error kind, used after what in ShowError.
std::string_view ErrorReason(ErrorCode code);

}  // namespace toolkit::win32
