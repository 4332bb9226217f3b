// The map preview of the frame: the markers, the bitmap block, the event columns it is
// built from, and its painting at a fixed place of the frame.
#include <windows.h>

#include <memory>

#include "corvane/corvane_frame_internal.h"

namespace corvane::win32 {
namespace {

// Top-left corner of the preview in the frame's client area, in pixels.
constexpr int kPreviewX = 378;
constexpr int kPreviewY = 218;
constexpr int kPreviewSide = static_cast<int>(PreviewLayout::kSide);

// Map and marker files are read relative to the current directory.
const std::filesystem::path kDataDirectory;

struct PreviewState {
  UnitMarkers markers{};
  std::unique_ptr<PreviewBlock> block;
  PreviewColumns columns{};
};

PreviewState g_preview;

// A map file that cannot be read leaves the picture of the last build; nothing is said.
void BuildSelectedMap() {
  const auto map = SelectedMap();
  if (!map || !g_preview.block) return;
  static_cast<void>(BuildMapPreview(kDataDirectory, *map, g_preview.columns, g_preview.markers, *g_preview.block));
}

void PaintNow() {
  HWND frame = FrameWindow();
  if (frame == nullptr) return;
  HDC dc = GetDC(frame);
  if (dc == nullptr) return;
  PaintMapPreview(dc);
  ReleaseDC(frame, dc);
}

}  // namespace

void ResetMarkers() {
  g_preview.markers = UnitMarkers{};
  g_preview.columns = PreviewColumns{};
}

// A missing marker file leaves its marker and the later ones as plain squares.
void InitialisePreview() {
  g_preview.block = std::make_unique<PreviewBlock>();
  static_cast<void>(LoadUnitMarkers(kDataDirectory, g_preview.markers));
  BuildSelectedMap();
}

void ReleasePreview() { g_preview.block.reset(); }

PreviewColumns& PreviewEventColumns() { return g_preview.columns; }

void RebuildAndPaintPreview() {
  BuildSelectedMap();
  PaintNow();
}

void RedrawMapPreview() {
  if (const auto event = SelectedEvent()) RefreshPlacementColumns(Store(), *event, g_preview.columns);
  RebuildAndPaintPreview();
}

// Before the first map has been read the header is all zero and nothing is drawn.
void PaintMapPreview(HDC dc) {
  if (!g_preview.block) return;
  const PreviewBlock& block = *g_preview.block;
  // The block is laid out as a packed bitmap: information header, palette, pixels.
  const auto* info = reinterpret_cast<const BITMAPINFO*>(block.bytes().data());
  StretchDIBits(dc, kPreviewX, kPreviewY, kPreviewSide, kPreviewSide, 0, 0, kPreviewSide, kPreviewSide,
                block.pixels().data(), info, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace corvane::win32
