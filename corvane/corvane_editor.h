// What Corvane's frame and its edit pages share: the store, the working copy of the
// selected unit, the selections read from the frame's lists, and the refreshes each side
// runs for the other. The frame side lives in corvane_frame*.cpp, the page side in
// corvane_pages*.cpp.
#pragma once

#include <windows.h>

#include <array>
#include <optional>

#include "corvane/entd_store.h"

namespace corvane::win32 {

// The four unit edit pages under the right tab control, in creation order.
enum class EditPage { Character, Job, Placement, RawBytes };
inline constexpr std::size_t kEditPageCount = 4;
// Where the shell offers the first edit page messages; the others follow in order.
inline constexpr std::size_t kFirstEditPageOrder = 1;

// --- Provided by the frame side ---------------------------------------------------

// The store every page edits (zero-filled until an image is loaded).
EntdStore& Store();
// The frame dialog (null before it exists).
HWND FrameWindow();
// The unit selected in the frame's event and slot lists; nothing while a list has no
// valid selection.
std::optional<UnitLocation> SelectedUnitLocation();
// Refreshes the unit list page and the event's character column.
void RefreshUnitList();
// Refreshes the job list page.
void RefreshJobList();
// Refreshes the enemy, X and Y columns, rebuilds the preview of the selected map and
// paints it onto the frame.
void RedrawMapPreview();

// --- Provided by the page side ----------------------------------------------------

// The editor's single working copy of the selected record.
EntdUnit& CurrentUnit();
// Creates the four edit pages ("IDD_DIALOG2" to "IDD_DIALOG5") as modeless children of
// frame, in that order, and returns their handles in that order.
std::array<HWND, kEditPageCount> CreateEditPages(HINSTANCE instance, HWND frame);
// The handle of a page once created (null before).
HWND EditPageWindow(EditPage page);
// Loads CurrentUnit from the store at the selected unit and fills the four pages.
void ShowUnit();

}  // namespace corvane::win32
