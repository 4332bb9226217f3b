#include "toolkit/win32/file_dialog.h"

#include <string>
#include <vector>

#include "toolkit/win32/messages.h"
#include "toolkit/win32/system_library.h"

namespace toolkit::win32 {
namespace {

using ShowDialogFunction = BOOL(WINAPI*)(OPENFILENAMEW*);

// The common dialog library brings the shell libraries with it, which a tool needs only
// once it shows a file dialog: it is loaded then rather than with the program. When it
// cannot be, the user is told which library failed and the action ends.
ShowDialogFunction DialogFunction(const std::string& name) {
  static SystemLibraryLoader loader;
  static DelayedLibrary library("comdlg32.dll", loader);
  const LibraryFunction function = FunctionOrReport(library, name, kFileDialogUnavailable, [](const std::string& text) {
    ShowMessage(text, kCaptionError, MB_OK | MB_ICONERROR);
  });
  return reinterpret_cast<ShowDialogFunction>(function);
}

std::optional<std::filesystem::path> RunFileDialog(HWND owner, const FileDialog& dialog,
                                                   RememberedFileName* remembered,
                                                   ShowDialogFunction show) {
  if (show == nullptr) return std::nullopt;  // no dialog could be shown; the user has been told why
  std::vector<wchar_t> name(kFileDialogBufferChars, L'\0');
  std::vector<wchar_t> title(kFileDialogBufferChars, L'\0');
  if (remembered != nullptr) {
    remembered->path.copy(name.data(), std::min(remembered->path.size(), name.size() - 1));
  }
  const std::wstring filter = FilterString(dialog.filters);

  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.hwndOwner = owner;
  request.lpstrFilter = filter.c_str();
  request.lpstrFile = name.data();
  request.nMaxFile = static_cast<DWORD>(name.size());
  request.lpstrFileTitle = title.data();
  request.nMaxFileTitle = static_cast<DWORD>(title.size());
  request.Flags = dialog.flags;
  request.lpstrDefExt = dialog.default_extension;
  if (!show(&request)) return std::nullopt;

  std::wstring chosen(name.data());
  if (remembered != nullptr) remembered->path = chosen;
  return std::filesystem::path(chosen);
}

}  // namespace

std::wstring FilterString(std::span<const FileFilter> filters) {
  std::wstring text;
  for (const FileFilter& filter : filters) {
    text += filter.description;
    text.push_back(L'\0');
    text += filter.pattern;
    text.push_back(L'\0');
  }
  text.push_back(L'\0');
  return text;
}

std::optional<std::filesystem::path> ChooseFileToOpen(HWND owner, const FileDialog& dialog,
                                                      RememberedFileName* remembered) {
  return RunFileDialog(owner, dialog, remembered, DialogFunction("GetOpenFileNameW"));
}

std::optional<std::filesystem::path> ChooseFileToSave(HWND owner, const FileDialog& dialog,
                                                      RememberedFileName* remembered) {
  return RunFileDialog(owner, dialog, remembered, DialogFunction("GetSaveFileNameW"));
}

}  // namespace toolkit::win32
