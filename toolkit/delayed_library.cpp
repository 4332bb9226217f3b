#include "toolkit/delayed_library.h"

namespace toolkit {

Result<LibraryFunction> DelayedLibrary::Function(const std::string& function) {
  if (handle_ == nullptr) handle_ = loader_.Open(name_);
  if (handle_ == nullptr) return MakeError(ErrorCode::OpenFailed, "cannot load " + name_);
  const LibraryFunction found = loader_.Find(handle_, function);
  if (found == nullptr) return MakeError(ErrorCode::BadFormat, name_ + " has no " + function);
  return found;
}

LibraryFunction FunctionOrReport(DelayedLibrary& library, const std::string& function, std::string_view what,
                                 const FailureReport& report) {
  const Result<LibraryFunction> found = library.Function(function);
  if (found) return *found;
  std::string text(what);
  text += "\n";
  text += library.name();
  text += found.error().code == ErrorCode::OpenFailed ? " を読み込めませんでした。" : " に " + function + " がありません。";
  report(text);
  return nullptr;
}

}  // namespace toolkit
