#include "tests/e2e/dialog_template.h"

#include <commctrl.h>

#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>

#include "tests/e2e/driver.h"
#include "toolkit/byte_order.h"

namespace e2e {
namespace {

// Reads the words of a template, each item on a DWORD boundary.
class TemplateReader {
 public:
  explicit TemplateReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t Byte() {
    Need(1);
    return bytes_[at_++];
  }
  std::uint16_t Word() {
    Need(2);
    const std::uint16_t value = toolkit::read_le16(bytes_, at_);
    at_ += 2;
    return value;
  }
  int Short() { return static_cast<std::int16_t>(Word()); }
  std::uint32_t Dword() {
    Need(4);
    const std::uint32_t value = toolkit::read_le32(bytes_, at_);
    at_ += 4;
    return value;
  }
  // x, y, width and height as left, top, right and bottom.
  RECT Units() {
    const int x = Short(), y = Short(), cx = Short(), cy = Short();
    return RECT{x, y, x + cx, y + cy};
  }
  void AlignToDword() { at_ = (at_ + 3) & ~std::size_t{3}; }
  void Skip(std::size_t count) {
    Need(count);
    at_ += count;
  }
  std::wstring String() {
    std::wstring text;
    for (wchar_t c = static_cast<wchar_t>(Word()); c != L'\0'; c = static_cast<wchar_t>(Word())) text.push_back(c);
    return text;
  }
  // A string, or "#n" for an ordinal.
  std::wstring NameOrOrdinal() {
    Need(2);
    if (toolkit::read_le16(bytes_, at_) == 0xFFFF) {
      Word();
      return L"#" + std::to_wstring(Word());
    }
    return String();
  }

 private:
  void Need(std::size_t count) const {
    if (at_ + count > bytes_.size()) throw DriverError("the dialog template ends early");
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The predefined classes by their atoms.
std::wstring ClassName(const std::wstring& name) {
  if (name == L"#128") return L"Button";
  if (name == L"#129") return L"Edit";
  if (name == L"#130") return L"Static";
  if (name == L"#131") return L"ListBox";
  if (name == L"#133") return L"ComboBox";
  return name;
}

void ReadTemplate(DialogTemplate& dialog) {
  TemplateReader reader(dialog.bytes);
  if (reader.Word() != 1 || reader.Word() != 0xFFFF) throw DriverError("not an extended dialog template");
  reader.Dword();  // help id
  reader.Dword();  // extended style
  dialog.style = reader.Dword();
  const std::uint16_t count = reader.Word();
  dialog.units = reader.Units();
  reader.NameOrOrdinal();  // menu
  reader.NameOrOrdinal();  // class
  dialog.title = reader.String();
  if (dialog.style & DS_SETFONT) {
    dialog.font_points = reader.Word();
    reader.Word();  // weight
    reader.Byte();  // italic
    reader.Byte();  // character set
    dialog.font = reader.String();
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    reader.AlignToDword();
    TemplateControl control;
    reader.Dword();  // help id
    reader.Dword();  // extended style
    control.style = reader.Dword();
    control.units = reader.Units();
    control.id = static_cast<int>(reader.Dword());
    control.window_class = ClassName(reader.NameOrOrdinal());
    control.text = reader.NameOrOrdinal();
    reader.Skip(reader.Word());  // creation data
    dialog.controls.push_back(control);
  }
}

INT_PTR CALLBACK IgnoreMessages(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

}  // namespace

DialogTemplate ReadDialogTemplate(const std::filesystem::path& exe, const wchar_t* name) {
  using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)>;
  const Module module(LoadLibraryExW(ProgramPath(exe).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE),
                      &FreeLibrary);
  if (!module) throw DriverError("cannot read the resources of " + exe.string());
  HRSRC found = FindResourceW(module.get(), name, RT_DIALOG);
  if (found == nullptr) throw DriverError("the program has no dialog template named as asked");
  const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module.get(), found)));
  DialogTemplate dialog;
  dialog.bytes.assign(data, data + SizeofResource(module.get(), found));
  ReadTemplate(dialog);
  return dialog;
}

TemplateDialog::TemplateDialog(const DialogTemplate& dialog) {
  InitCommonControls();  // for templates that hold tab controls
  owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  dialog_ = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(dialog.bytes.data()), owner_,
                                       IgnoreMessages, 0);
  if (dialog_ == nullptr) {
    DestroyWindow(owner_);
    throw DriverError("the template makes no dialog");
  }
}

TemplateDialog::~TemplateDialog() {
  DestroyWindow(dialog_);
  DestroyWindow(owner_);
}

RECT TemplateDialog::Pixels(RECT units) const {
  RECT origin_and_size{units.left, units.top, units.right - units.left, units.bottom - units.top};
  MapDialogRect(dialog_, &origin_and_size);
  return RECT{origin_and_size.left, origin_and_size.top, origin_and_size.left + origin_and_size.right,
              origin_and_size.top + origin_and_size.bottom};
}

}  // namespace e2e
