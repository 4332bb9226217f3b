#include "toolkit/win32/messages.h"

#include <string>

#include "toolkit/win32/text.h"

namespace toolkit::win32 {

int ShowMessage(std::string_view text, std::string_view caption, UINT type) {
  const std::wstring wide_text = Widen(text);
  const std::wstring wide_caption = Widen(caption);
  return MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), type);
}

bool AskYesNo(std::string_view text, std::string_view caption) {
  return ShowMessage(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ShowWritten() { ShowMessage(kWrittenMessage, kCaptionMessage, MB_OK); }

std::string_view ErrorReason(ErrorCode code) {
  switch (code) {
    case ErrorCode::OpenFailed: return "ファイルを開けませんでした。";
    case ErrorCode::SeekFailed: return "ファイルの位置を設定できませんでした。";
    case ErrorCode::ReadFailed: return "ファイルを読み込めませんでした。";
    case ErrorCode::WriteFailed: return "ファイルに書き込めませんでした。";
    case ErrorCode::ShortFile: return "ファイルが短すぎます。";
    case ErrorCode::OutOfRange: return "範囲外のアドレスまたはサイズです。";
    case ErrorCode::BadFormat: return "ファイルの形式が正しくありません。";
    case ErrorCode::Refused: return "この操作は実行できません。";
  }
  return "不明なエラーです。";
}

void ShowError(std::string_view what, const Error& error) {
  std::string text(what);
  text += "\n";
  text += ErrorReason(error.code);
  if (!error.detail.empty()) {
    text += "\n(";
    text += error.detail;
    text += ")";
  }
  ShowMessage(text, kCaptionError, MB_OK | MB_ICONERROR);
}

}  // namespace toolkit::win32
