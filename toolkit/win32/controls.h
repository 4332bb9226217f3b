// Small helpers for the tools' child controls: creation at fixed places, text and state.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace toolkit::win32 {

// A control's place in its parent's client area, in pixels.
struct ControlRect {
  int x;
  int y;
  int width;
  int height;
};

// Creates a child window of window_class with the given text, style, place and id;
// returns null when the system refuses.
HWND CreateChild(HWND parent, const wchar_t* window_class, const wchar_t* text, DWORD style,
                 ControlRect rect, int id);

// One child control of a window: a row of the window's layout table.
struct ChildControl {
  const wchar_t* window_class;
  const wchar_t* text;
  DWORD style;
  ControlRect rect;
  int id;
};

// Creates the controls in table order, handle i for row i (handles holds as many).
void CreateChildren(HWND parent, std::span<const ChildControl> controls, std::span<HWND> handles);

// A text painted on a window's background.
struct PaintedLabel {
  const wchar_t* text;
  int x;
  int y;
};

// Paints the labels with TextOutW in the device context's current font and colours.
void PaintLabels(HDC dc, std::span<const PaintedLabel> labels);

// The instance a window was created with (for creating its children).
HINSTANCE InstanceOf(HWND window);

// The control's whole text.
std::wstring GetText(HWND control);

// At most max_chars characters of the control's text, as a fixed-size buffer would hold.
std::wstring GetText(HWND control, std::size_t max_chars);

void SetText(HWND control, std::wstring_view text);
void SetUtf8Text(HWND control, std::string_view utf8);
void SetNumberText(HWND control, std::uint64_t value);

void SetEnabled(HWND control, bool enabled);

// Value of the leading decimal digits of text (0 when there are none); nothing when
// the value does not fit 32 bits.
std::optional<std::uint32_t> LeadingNumber(std::wstring_view text);

}  // namespace toolkit::win32
