// Sprelay: the sprite relocation tool.
#include <windows.h>

#include "relocate/sprelay_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return toolkit::win32::RunTool(toolkit::win32::Tool::Sprelay, relocate::sprelay::WindowHandlers(), instance);
}
