#include "toolkit/result.h"

namespace toolkit {

std::string ErrorText(const Error& error) {
  const char* kind = "error";
  switch (error.code) {
    case ErrorCode::OpenFailed: kind = "cannot open"; break;
    case ErrorCode::SeekFailed: kind = "cannot seek"; break;
    case ErrorCode::ReadFailed: kind = "read error"; break;
    case ErrorCode::WriteFailed: kind = "write error"; break;
    case ErrorCode::ShortFile: kind = "file too short"; break;
    case ErrorCode::OutOfRange: kind = "out of range"; break;
    case ErrorCode::BadFormat: kind = "bad format"; break;
    case ErrorCode::Refused: kind = "refused"; break;
  }
  if (error.detail.empty()) return kind;
  return std::string(kind) + ": " + error.detail;
}

}  // namespace toolkit
