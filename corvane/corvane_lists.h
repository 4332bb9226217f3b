// The two overview pages under the frame's left tab control: the character and the job
// of every slot of the selected event, as the labels of their list rows.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>

namespace corvane::win32 {

// The overview pages, in creation order and in the order of their tabs.
enum class ListPage { Units, Jobs };
inline constexpr std::size_t kListPageCount = 2;

// Creates the unit list page ("IDD_DIALOG6") and the job list page ("IDD_DIALOG7") as
// hidden modeless children of frame, in that order, and returns their handles.
std::array<HWND, kListPageCount> CreateListPages(HINSTANCE instance, HWND frame);

// The handle of a page once created (null before).
HWND ListPageWindow(ListPage page);

}  // namespace corvane::win32
