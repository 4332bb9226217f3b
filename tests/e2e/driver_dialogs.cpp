// Message boxes and the standard file dialogs of the tool under test.
#include <algorithm>
#include <optional>

#include "tests/e2e/driver_detail.h"

namespace e2e {
namespace {

// Control ids of the dialogs' parts.
constexpr int kMessageTextId = 0xFFFF;   // the text of a message box
constexpr int kFileNameComboId = 0x47C;  // file-name combo box holding an edit
constexpr int kFileNameEditId = 0x480;   // file-name edit of the older layout

bool IsButton(const Window& window) { return _wcsicmp(window.ClassName().c_str(), L"Button") == 0; }

// The first window below parent, at any depth, of the class.
std::optional<Window> FindDescendant(const Window& parent, const wchar_t* window_class) {
  for (const Window& child : parent.Children()) {
    if (_wcsicmp(child.ClassName().c_str(), window_class) == 0) return child;
    if (auto found = FindDescendant(child, window_class)) return found;
  }
  return std::nullopt;
}

// The edit of the file-name box: inside the combo box (0x47C), or the edit 0x480.
Window FileNameBox(const Window& dialog) {
  for (const Window& child : dialog.Children()) {
    if (child.Id() == kFileNameComboId) {
      if (auto edit = FindDescendant(child, L"Edit")) return *edit;
    }
  }
  return dialog.Child(kFileNameEditId);
}

// The dialog's push button with the id (a toolbar may share the id).
Window DialogButton(const Window& dialog, int id) {
  for (const Window& child : dialog.Children()) {
    if (child.Id() == id && IsButton(child)) return child;
  }
  throw DriverError("the dialog has no button " + std::to_string(id));
}

}  // namespace

std::wstring MessageDialog::Text() const { return window_.Child(kMessageTextId).Text(); }

std::wstring MessageDialog::Caption() const { return window_.Text(); }

std::vector<int> MessageDialog::Buttons() const {
  std::vector<Window> buttons;
  for (const Window& child : window_.Children()) {
    if (IsButton(child) && child.IsVisible()) buttons.push_back(child);
  }
  std::sort(buttons.begin(), buttons.end(),
            [](const Window& a, const Window& b) { return a.Placement().left < b.Placement().left; });
  std::vector<int> ids;
  for (const Window& button : buttons) ids.push_back(button.Id());
  return ids;
}

void MessageDialog::Answer(int button) const {
  DialogButton(window_, button).Click();
  WaitFor("the message box to close", [&] { return !window_.exists(); });
}

void FileDialog::ChooseFile(const std::filesystem::path& path) const {
  FileNameBox(window_).SetText(path.wstring());
  DialogButton(window_, IDOK).Click();
  WaitFor("the file dialog to accept " + path.string(), [&] { return !window_.exists(); });
}

void FileDialog::Cancel() const {
  DialogButton(window_, IDCANCEL).Click();
  WaitFor("the file dialog to close", [&] { return !window_.exists(); });
}

namespace detail {

bool IsFileDialog(const Window& window) {
  if (window.ClassName() != L"#32770") return false;
  for (const Window& child : window.Children()) {
    if (child.Id() == kFileNameComboId || child.Id() == kFileNameEditId) return true;
  }
  return false;
}

bool IsMessageBox(const Window& window) {
  if (window.ClassName() != L"#32770" || IsFileDialog(window)) return false;
  const auto children = window.Children();
  return std::any_of(children.begin(), children.end(), [](const Window& c) { return c.Id() == kMessageTextId; });
}

}  // namespace detail

}  // namespace e2e
