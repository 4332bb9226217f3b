// What the frame's own files share: the frame dialog, the image, the selections with
// their fallbacks, and the map preview. The pages see only corvane_editor.h.
#pragma once

#include <windows.h>

#include <optional>

#include "corvane/corvane_editor.h"
#include "corvane/map_preview.h"
#include "disc/image/disc_image.h"

namespace corvane::win32 {

// Template names of the frame and the overview pages.
inline constexpr const wchar_t* kFrameTemplate = L"IDD_DIALOG1";
inline constexpr const wchar_t* kUnitListTemplate = L"IDD_DIALOG6";
inline constexpr const wchar_t* kJobListTemplate = L"IDD_DIALOG7";

// Where the shell offers each modeless dialog messages, in this order.
inline constexpr std::size_t kFrameDialogOrder = 0;
inline constexpr std::size_t kFirstListPageOrder = kFirstEditPageOrder + kEditPageCount;

// --- corvane_frame_dialog.cpp ---

// Creates the frame from its template as a hidden modeless child of main; null on failure.
HWND CreateFrame(HINSTANCE instance, HWND main);
// The refresh after an image load and after an event change: unit list, job list,
// ShowUnit, then the preview.
void RefreshForEvent();
// The event row in use: the event list's selected row, or, while the list has none
// (text typed into its edit field that matches no row), the row selected before.
std::optional<EventIndex> SelectedEvent();
// The map row in use, likewise for the map list.
std::optional<MapIndex> SelectedMap();

// --- corvane_frame_window.cpp ---

// The image loaded by "ファイルを開く", or null before the first successful load.
disc::DiscImage* LoadedImage();

// --- corvane_frame_preview.cpp ---

// Zero-fills the seventeen markers (at main window creation).
void ResetMarkers();
// Allocates the zero-filled bitmap block, reads the markers and builds the selected map
// (row 0) at frame initialisation; the first paint message shows it.
void InitialisePreview();
// Releases the bitmap block (when the frame closes).
void ReleasePreview();
// The event columns the preview draws from; the character column is the unit list's.
PreviewColumns& PreviewEventColumns();
// Rebuilds the block for the selected map from the columns as they are, and paints it.
void RebuildAndPaintPreview();
// Draws the block at its place in the frame; nothing before a map has been read.
void PaintMapPreview(HDC dc);

}  // namespace corvane::win32
