// Corvane's windows for the end-to-end driver: the frame, its tab controls, drop-down
// lists and pages, and the steps a user takes in them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/driver.h"

namespace e2e::corvane {

// Sends a message to a window of the tool and returns its answer.
LRESULT SendTo(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A buffer inside the tool's process, for common-control messages that carry pointers.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, std::size_t bytes);
  ~RemoteBuffer();
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  // The tool's address of byte offset of the buffer.
  LPARAM at(std::size_t offset = 0) const;
  void Write(const void* from, std::size_t count, std::size_t offset = 0) const;
  void Read(void* into, std::size_t count, std::size_t offset = 0) const;

 private:
  std::size_t bytes_;
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

// Tab controls.
std::vector<std::wstring> TabTexts(const Window& tab);
int SelectedTab(const Window& tab);
// Clicks a tab with the mouse.
void ClickTab(const Window& tab, int index);
// The display area of a tab control, in its own client coordinates.
RECT TabDisplayArea(const Window& tab);

// Drop-down lists and list boxes.
std::vector<std::wstring> ComboRows(const Window& combo);
int ComboSelection(const Window& combo);
int ListSelection(const Window& list);
// The edit field of a drop-down list.
Window ComboEdit(const Window& combo);

// Corvane's main window and frame, started in a workspace.
class Corvane {
 public:
  Corvane(const std::filesystem::path& exe, const Workspace& workspace);

  Tool& tool() { return tool_; }
  const Window& window() const { return window_; }
  const Window& frame() const { return frame_; }
  Window Control(int id) const { return frame_.Child(id); }

  // The page among the frame's children that holds control id.
  Window PageWith(int id) const;
  Window UnitListPage() const;
  Window JobListPage() const;
  // The sixteen lines of an overview page.
  std::vector<std::wstring> UnitLines() const;
  std::vector<std::wstring> JobLines() const;

  // "ファイルを開く" and the image chosen in the open dialog.
  void OpenImage(const std::filesystem::path& image);
  // "ファイルを開く" when it answers with a message box (after the dialog, when image is given).
  MessageDialog OpenImageExpectingMessage(const std::optional<std::filesystem::path>& image);
  // "ファイルチェック".
  void ToggleFileCheck();
  // Chooses a row of a drop-down list of the frame as a click in its opened list does.
  void ChooseRow(int id, int row);
  void ChooseEvent(int row);
  void ChooseMap(int row);
  void ChooseSlot(int row);
  // Presses a button of the frame and waits until it has been handled.
  void Press(int id);
  // "イメージを更新" and the message box it shows.
  MessageDialog PressWriteBack();

 private:
  Window FindFrame() const;
  std::vector<std::wstring> Lines(const Window& page, int first_id) const;

  Tool tool_;
  Window window_;
  Window frame_;
};

// --- The map preview on screen -----------------------------------------------------------

// Where the frame draws the preview, in its client coordinates.
constexpr int kPreviewX = 378;
constexpr int kPreviewY = 218;
constexpr int kPreviewSide = 288;

// Palette entry i of every test bitmap: red i, so each index has its own colour.
COLORREF PaletteColour(std::uint8_t index);
// An 8-bit bottom-up bitmap of one palette index, with the shared palette.
Bytes PlainBitmap(int side, std::uint8_t index);

constexpr std::uint8_t kMapIndex[] = {10, 11};  // mapdata/0.bmp, mapdata/1.bmp
constexpr std::uint8_t kFriendIndex = 200;
constexpr std::uint8_t EnemyIndex(int marker) { return static_cast<std::uint8_t>(100 + marker); }  // 1-16

// Maps 0 and 1 and the seventeen markers, each plain in its own palette index.
void WritePreviewFiles(const Workspace& workspace);

// What the screen shows at a pixel of the preview, counted from its top left.
COLORREF PreviewPixel(const Window& frame, int x, int y);
// The colour in the middle of square (x, y), counted from the bottom left.
COLORREF SquareColour(const Window& frame, int x, int y);

struct SquareExpectation {
  int x;
  int y;
  std::uint8_t index;
};

// Waits until the screen shows each square in its palette colour; names the squares that
// still show another one, or answers "none".
std::string SquaresNotShown(const Window& frame, std::initializer_list<SquareExpectation> squares);

enum class ScreenCorner { BottomRight, BottomLeft };

// Moves the window so that its preview lies in a corner of the screen, away from the
// other test windows, which open in the middle of the screen, and keeps it above them.
// Tests that run at the same time use different corners.
void MovePreviewIntoCorner(const Corvane& corvane, ScreenCorner corner);

}  // namespace e2e::corvane
