// Owner-less message boxes, the only way the tools speak to the user.
#pragma once

#include <windows.h>

#include <string_view>

#include "toolkit/result.h"
#include "toolkit/shared_texts.h"

namespace toolkit::win32 {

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
