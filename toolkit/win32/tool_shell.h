// The frame every tool shares: class registration, the centred fixed-size main window,
// the status bar, the exit command and the message loop with the modeless dialogs.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstddef>

namespace toolkit::win32 {

enum class Tool { Corvane, Sprelay, Hadrex, Ostrel, Discpin };

// The values that set one tool's frame apart from the others.
struct ToolDescriptor {
  Tool tool;
  const wchar_t* class_name;
  const wchar_t* title;
  int width;   // outer size: frame, caption and menu bar included
  int height;
  const wchar_t* status_text;
  int status_bar_id;
  WORD exit_command;
  std::size_t modeless_dialogs;  // dialogs offered each message before dispatch
};

inline constexpr std::size_t kMaxModelessDialogs = 7;

// One row per program.
inline constexpr std::array<ToolDescriptor, 5> kToolTable{{
    {Tool::Corvane, L"2007/2", L"Corvane", 680, 586, L"Corvane 2007/4", 200, 40002, 7},
    {Tool::Sprelay, L"2007/1", L"Sprelay", 496, 496, L"Sprelay 2007/4", 1010, 40001, 0},
    {Tool::Hadrex, L"2007/1", L"Hadrex", 240, 480, L"Hadrex 2007/4", 1027, 40001, 1},
    {Tool::Ostrel, L"2007/1", L"Ostrel", 240, 240, L"Ostrel 2007/4", 1010, 40002, 0},
    {Tool::Discpin, L"2007/1", L"Discpin", 480, 240, L"Discpin 2007/4", 1010, 40001, 0},
}};

constexpr const ToolDescriptor& DescriptorOf(Tool tool) {
  return kToolTable[static_cast<std::size_t>(tool)];
}

// Menu resource of every tool, addressed by name.
inline constexpr const wchar_t* kMenuName = L"IDR_MENU1";

inline constexpr UINT kClassStyle = CS_HREDRAW | CS_VREDRAW;
inline constexpr DWORD kMainWindowStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
inline constexpr DWORD kStatusBarStyle = WS_CHILD | WS_VISIBLE | CCS_BOTTOM;
static_assert(kClassStyle == 3 && kMainWindowStyle == 0x10CA0000 && kStatusBarStyle == 0x50000003);

// Exit code when the class cannot be registered or the window cannot be created.
inline constexpr int kStartFailed = -1;

struct WindowOrigin {
  int x;
  int y;
};

// Top-left corner that centres a window on the screen; negative on a smaller screen.
constexpr WindowOrigin CentredOrigin(int screen_width, int screen_height, int width, int height) {
  return {(screen_width - width) / 2, (screen_height - height) / 2};  // rounds toward zero
}

// What a tool adds to the shared main window procedure. Every command is answered
// with 0; the exit command is handled by the shell.
struct ToolHandlers {
  // Builds the window's contents inside WM_CREATE, after InitCommonControls. Returns
  // false when start-up data could not be read: the window is then closed at once.
  bool (*on_create)(HWND window, const CREATESTRUCTW& creation) = nullptr;
  // Every WM_COMMAND except the exit command.
  void (*on_command)(HWND window, WORD id, WORD code, HWND control) = nullptr;
  // Paints the window background between BeginPaint and EndPaint.
  void (*on_paint)(HWND window, HDC dc) = nullptr;
  // Releases the tool's state in WM_DESTROY, before the quit message is posted.
  void (*on_destroy)(HWND window) = nullptr;
  // Any other message; DefWindowProcW when null.
  WNDPROC on_other_message = nullptr;
};

// Registers the tool's class, creates its centred window and runs the message loop.
// Returns the program's exit code: the quit message's value, or kStartFailed.
int RunTool(Tool tool, const ToolHandlers& handlers, HINSTANCE instance);

// Creates the tool's status bar in its main window; call it from on_create at the
// place the tool's window puts it.
HWND CreateToolStatusBar(HWND window);

// Offers every message to dialog, at position order of the tool's modeless dialogs,
// before it is dispatched; a null dialog is skipped.
void SetModelessDialog(std::size_t order, HWND dialog);

// The running tool's instance (null before RunTool has got so far).
HINSTANCE ToolInstance();

}  // namespace toolkit::win32
