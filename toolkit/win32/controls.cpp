#include "toolkit/win32/controls.h"

#include <limits>
#include <vector>

#include "toolkit/win32/text.h"

namespace toolkit::win32 {

HWND CreateChild(HWND parent, const wchar_t* window_class, const wchar_t* text, DWORD style,
                 ControlRect rect, int id) {
  return CreateWindowExW(0, window_class, text, style, rect.x, rect.y, rect.width, rect.height,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         InstanceOf(parent), nullptr);
}

void CreateChildren(HWND parent, std::span<const ChildControl> controls, std::span<HWND> handles) {
  for (std::size_t i = 0; i < controls.size() && i < handles.size(); ++i) {
    const ChildControl& child = controls[i];
    handles[i] = CreateChild(parent, child.window_class, child.text, child.style, child.rect, child.id);
  }
}

void PaintLabels(HDC dc, std::span<const PaintedLabel> labels) {
  for (const PaintedLabel& label : labels) {
    TextOutW(dc, label.x, label.y, label.text, static_cast<int>(std::wstring_view(label.text).size()));
  }
}

HINSTANCE InstanceOf(HWND window) {
  return reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
}

std::wstring GetText(HWND control) {
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return {};
  return GetText(control, static_cast<std::size_t>(length));
}

std::wstring GetText(HWND control, std::size_t max_chars) {
  std::vector<wchar_t> buffer(max_chars + 1, L'\0');
  const int copied = GetWindowTextW(control, buffer.data(), static_cast<int>(buffer.size()));
  return std::wstring(buffer.data(), copied > 0 ? static_cast<std::size_t>(copied) : 0);
}

void SetText(HWND control, std::wstring_view text) {
  const std::wstring terminated(text);
  SetWindowTextW(control, terminated.c_str());
}

void SetUtf8Text(HWND control, std::string_view utf8) { SetText(control, Widen(utf8)); }

void SetNumberText(HWND control, std::uint64_t value) { SetText(control, std::to_wstring(value)); }

void SetEnabled(HWND control, bool enabled) { EnableWindow(control, enabled ? TRUE : FALSE); }

std::optional<std::uint32_t> LeadingNumber(std::wstring_view text) {
  std::uint64_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace toolkit::win32
