// Corvane's windows for the end-to-end driver: the frame, its tab controls, drop-down
// lists and pages, and the steps a user takes in them.
#pragma once

#include <windows.h>

#include <filesystem>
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

}  // namespace e2e::corvane
