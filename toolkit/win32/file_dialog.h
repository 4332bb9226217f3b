// The standard open and save dialogs as the tools use them, and OpenImage.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "disc/disc_image.h"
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
inline constexpr DWORD kCorvaneImageFlags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
static_assert(kOpenFlags == 0x1004 && kCorvaneImageFlags == 0x100C);

inline constexpr FileFilter kImageFilters[] = {{L"img(*.img)", L"*.img"}};
inline constexpr FileFilter kCorvaneImageFilters[] = {{L"img(*.img)", L"*.img"},
                                                      {L"iso(*.iso)", L"*.iso"}};
inline constexpr FileFilter kAllFilesFilters[] = {{L"All files (*.*)", L"*.*"}};

// The image dialogs of the three tools that edit the disc image.
inline constexpr FileDialog kSprelayImageDialog{kImageFilters, kOpenFlags};
inline constexpr FileDialog kDiscpinImageDialog{kImageFilters, kOpenFlags};
inline constexpr FileDialog kCorvaneImageDialog{kCorvaneImageFilters, kCorvaneImageFlags};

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

enum class OpenOutcome {
  Cancelled,  // the user closed the dialog; what was held before is kept
  Failed,     // the chosen file could not be opened; nothing is held any more
  Opened,     // the chosen file is held
};

// Lets the user choose an image and opens it for reading and writing, others allowed
// only to read, into held. The image held before is closed first, so the same file
// can be chosen again; a file held by another program, read-only or missing fails.
OpenOutcome OpenImage(HWND owner, const FileDialog& dialog, std::optional<disc::DiscImage>& held);

}  // namespace toolkit::win32
