// The standard open and save dialogs as the tools use them.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "toolkit/result.h"

namespace toolkit::win32 {

// One entry of a dialog's file-type list.
struct FileFilter {
  const wchar_t* description;  // shown in the type box, e.g. L"img(*.img)"
  const wchar_t* pattern;      // e.g. L"*.img"
};

// How one of a tool's file dialogs looks and behaves.
struct FileDialog {
  std::span<const FileFilter> filters;
  DWORD flags;                                // OFN_ values
  const wchar_t* default_extension = nullptr;  // save dialogs: appended when the name has none
};

// Characters of the file-name and file-title buffers of every dialog.
inline constexpr std::size_t kFileDialogBufferChars = 520;

inline constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;  // 0x1004
inline constexpr DWORD kSaveFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
static_assert(kOpenFlags == 0x1004);

inline constexpr FileFilter kImageFilters[] = {{L"img(*.img)", L"*.img"}};
inline constexpr FileFilter kAllFilesFilters[] = {{L"All files (*.*)", L"*.*"}};

// A dialog's name buffer kept between calls, so the dialog opens with the name last chosen.
struct RememberedFileName {
  std::wstring path;
};

// Shows the open dialog owned by owner; the chosen path, or nothing when cancelled or
// when the dialog library cannot be loaded (an error naming it is shown then).
std::optional<std::filesystem::path> ChooseFileToOpen(HWND owner, const FileDialog& dialog,
                                                      RememberedFileName* remembered = nullptr);

// Shows the save dialog owned by owner; the chosen path, or nothing when cancelled or
// when the dialog library cannot be loaded (an error naming it is shown then).
std::optional<std::filesystem::path> ChooseFileToSave(HWND owner, const FileDialog& dialog,
                                                      RememberedFileName* remembered = nullptr);

// The dialog's filter string: description NUL pattern NUL ... NUL.
std::wstring FilterString(std::span<const FileFilter> filters);

}  // namespace toolkit::win32
