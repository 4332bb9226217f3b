// The tools' sorted list box and LoadListFile, which fills it from a list file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <optional>

#include "toolkit/list_file.h"
#include "toolkit/win32/controls.h"

namespace toolkit::win32 {

// WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT.
inline constexpr DWORD kListBoxStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT;
static_assert(kListBoxStyle == 0x50A00003);

// Creates the sorted list box a list file is shown in.
HWND CreateListBox(HWND parent, ControlRect rect, int id);

// Reads the list file (a bare name is taken from the current directory) into
// slot_count slots and adds the shown lines to list_box, which sorts them. On failure
// shows "リストの読み込みに失敗しました。" (missing, unreadable) or
// "リストがUnicodeではありません。" (big-endian), adds nothing and returns nothing;
// the caller then closes its window.
std::optional<ListFile> LoadListFile(HWND list_box, const std::filesystem::path& file,
                                     std::size_t slot_count);

}  // namespace toolkit::win32
