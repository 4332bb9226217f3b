// Corvane: the battle-unit editor.
#include <windows.h>

#include "corvane/corvane_frame.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return toolkit::win32::RunTool(toolkit::win32::Tool::Corvane, corvane::win32::MainWindowHandlers(), instance);
}
