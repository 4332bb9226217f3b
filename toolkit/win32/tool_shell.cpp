#include "toolkit/win32/tool_shell.h"

namespace toolkit::win32 {
namespace {

// The running tool: one per process.
struct ShellState {
  const ToolDescriptor* descriptor = nullptr;
  ToolHandlers handlers;
  HINSTANCE instance = nullptr;
  std::array<HWND, kMaxModelessDialogs> dialogs{};
};

ShellState g_shell;

void CloseWindowNow(HWND window) { SendMessageW(window, WM_CLOSE, 0, 0); }

LRESULT OnCreate(HWND window, const CREATESTRUCTW& creation) {
  InitCommonControls();
  if (g_shell.handlers.on_create != nullptr && !g_shell.handlers.on_create(window, creation)) {
    CloseWindowNow(window);
  }
  return 0;
}

LRESULT OnCommand(HWND window, WORD id, WORD code, HWND control) {
  if (id == g_shell.descriptor->exit_command) {
    CloseWindowNow(window);
  } else if (g_shell.handlers.on_command != nullptr) {
    g_shell.handlers.on_command(window, id, code, control);
  }
  return 0;
}

LRESULT OnPaint(HWND window) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  g_shell.handlers.on_paint(window, dc);
  EndPaint(window, &paint);
  return 0;
}

LRESULT OnDestroy(HWND window) {
  if (g_shell.handlers.on_destroy != nullptr) g_shell.handlers.on_destroy(window);
  g_shell.dialogs.fill(nullptr);
  PostQuitMessage(0);
  return 0;
}

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window, *reinterpret_cast<const CREATESTRUCTW*>(lparam));
    case WM_COMMAND:
      return OnCommand(window, LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
    case WM_PAINT:
      if (g_shell.handlers.on_paint != nullptr) return OnPaint(window);
      break;
    case WM_DESTROY:
      return OnDestroy(window);
    default:
      break;
  }
  if (g_shell.handlers.on_other_message != nullptr) {
    return g_shell.handlers.on_other_message(window, message, wparam, lparam);
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool RegisterToolClass(const ToolDescriptor& tool, HINSTANCE instance) {
  WNDCLASSW window_class{};
  window_class.style = kClassStyle;
  window_class.lpfnWndProc = MainWindowProcedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszMenuName = kMenuName;
  window_class.lpszClassName = tool.class_name;
  return RegisterClassW(&window_class) != 0;
}

HWND CreateMainWindow(const ToolDescriptor& tool, HINSTANCE instance) {
  const WindowOrigin origin = CentredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                            tool.width, tool.height);
  return CreateWindowExW(0, tool.class_name, tool.title, kMainWindowStyle, origin.x, origin.y,
                         tool.width, tool.height, nullptr, nullptr, instance, nullptr);
}

// True when one of the tool's modeless dialogs took the message.
bool OfferToDialogs(MSG& message) {
  for (std::size_t i = 0; i < g_shell.descriptor->modeless_dialogs; ++i) {
    HWND dialog = g_shell.dialogs[i];
    if (dialog != nullptr && IsDialogMessageW(dialog, &message)) return true;
  }
  return false;
}

int RunMessageLoop() {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return kStartFailed;
    if (OfferToDialogs(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int RunTool(Tool tool, const ToolHandlers& handlers, HINSTANCE instance) {
  g_shell.descriptor = &DescriptorOf(tool);
  g_shell.handlers = handlers;
  g_shell.instance = instance;
  if (!RegisterToolClass(*g_shell.descriptor, instance)) return kStartFailed;
  if (CreateMainWindow(*g_shell.descriptor, instance) == nullptr) return kStartFailed;
  return RunMessageLoop();
}

HWND CreateToolStatusBar(HWND window) {
  const ToolDescriptor& tool = *g_shell.descriptor;
  return CreateStatusWindowW(static_cast<LONG>(kStatusBarStyle), tool.status_text, window,
                             static_cast<UINT>(tool.status_bar_id));
}

void SetModelessDialog(std::size_t order, HWND dialog) {
  if (order < g_shell.dialogs.size()) g_shell.dialogs[order] = dialog;
}

HINSTANCE ToolInstance() { return g_shell.instance; }

}  // namespace toolkit::win32
