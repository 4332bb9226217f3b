#include "toolkit/win32/file_dialog.h"

#include <vector>

namespace toolkit::win32 {
namespace {

using ShowDialogFunction = BOOL(WINAPI*)(OPENFILENAMEW*);

// The common dialog library brings the shell libraries with it, which a tool needs only
// once it shows a file dialog: it is loaded then rather than with the program.
ShowDialogFunction DialogFunction(const char* name) {
  static const HMODULE library = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<ShowDialogFunction>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

std::optional<std::filesystem::path> RunFileDialog(HWND owner, const FileDialog& dialog,
                                                   RememberedFileName* remembered,
                                                   ShowDialogFunction show) {
  if (show == nullptr) return std::nullopt;  // no dialog could be shown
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
