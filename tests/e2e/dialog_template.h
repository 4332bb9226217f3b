// A program's dialog templates as its resources hold them (DLGTEMPLATEEX and its items),
// and dialogs made here from them to learn what the system makes of their dialog units.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// One control of a dialog template.
struct TemplateControl {
  std::wstring window_class;  // "Button", "Edit", "Static", "ListBox", "ComboBox" or the class name
  int id = 0;
  RECT units{};  // left, top, right, bottom in dialog units
  std::wstring text;
  DWORD style = 0;
};

struct DialogTemplate {
  std::vector<std::uint8_t> bytes;  // the resource as the program carries it
  DWORD style = 0;
  RECT units{};  // left, top, right, bottom in dialog units
  std::wstring title;
  int font_points = 0;
  std::wstring font;
  std::vector<TemplateControl> controls;

  int width() const { return units.right - units.left; }
  int height() const { return units.bottom - units.top; }
};

// The template name of the program exe; throws DriverError when the program has none or
// it is not an extended template.
DialogTemplate ReadDialogTemplate(const std::filesystem::path& exe, const wchar_t* name);

// A hidden dialog made here from a template, with nothing run on it.
class TemplateDialog {
 public:
  explicit TemplateDialog(const DialogTemplate& dialog);
  ~TemplateDialog();
  TemplateDialog(const TemplateDialog&) = delete;
  TemplateDialog& operator=(const TemplateDialog&) = delete;

  HWND handle() const { return dialog_; }
  // A control's place in pixels: its origin and its size are each turned and rounded,
  // as the dialog manager does when it creates the control.
  RECT Pixels(RECT units) const;

 private:
  HWND owner_ = nullptr;
  HWND dialog_ = nullptr;
};

}  // namespace e2e
