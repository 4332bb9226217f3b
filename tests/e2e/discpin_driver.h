// Discpin driven as a user works it, for the end-to-end tests that meet it.
#pragma once

#include <filesystem>
#include <string_view>

#include "relocate/discpin_resource.h"
#include "tests/e2e/driver.h"

namespace e2e {

// Discpin's window and the steps a user takes in it.
class Discpin {
 public:
  explicit Discpin(const Workspace& workspace)
      : tool_(Tool::Start(KESSA_TOOL_DISCPIN, workspace)),
        window_(tool_.WaitForMainWindow(L"2007/1", L"Discpin")) {}

  Tool& tool() { return tool_; }
  const Window& window() const { return window_; }

  Window ImagePathField() const { return window_.ChildAt(234, 10); }
  Window FilePathField() const { return window_.ChildAt(234, 40); }
  Window WriteSectorField() const { return window_.ChildAt(234, 90); }
  Window TypedSectorField() const { return window_.ChildAt(324, 90); }
  Window ByteCountField() const { return window_.ChildAt(234, 140); }
  Window SectorsUsedField() const { return window_.ChildAt(324, 140); }
  Window Button(int id) const { return window_.Child(id); }
  bool CanWrite() const { return Button(IDC_BTN_WRITE).IsEnabled(); }

  // "IMG", then the image chosen in the open dialog.
  void OpenImage(const std::filesystem::path& image) { Choose(IDC_BTN_IMAGE, image); }
  // "FILE", then the file chosen in the open dialog.
  void OpenFile(const std::filesystem::path& file) { Choose(IDC_BTN_FILE, file); }
  // "FILE", then Cancel in the open dialog.
  void CancelOpenFile() {
    Button(IDC_BTN_FILE).Click();
    tool_.WaitForFileDialog().Cancel();
    window_.Settle();
  }
  // Types digits into the typed sector field and presses "▽".
  void CopySector(std::wstring_view digits) {
    TypedSectorField().Type(digits);
    Button(IDC_BTN_COPY_SECTOR).Click();
    window_.Settle();
  }
  // Presses "書" and returns the message box it shows.
  MessageDialog PressWrite() {
    Button(IDC_BTN_WRITE).Click();
    return tool_.WaitForMessageBox();
  }

 private:
  void Choose(int button, const std::filesystem::path& path) {
    Button(button).Click();
    tool_.WaitForFileDialog().ChooseFile(path);
    window_.Settle();
  }

  Tool tool_;
  Window window_;
};

}  // namespace e2e
