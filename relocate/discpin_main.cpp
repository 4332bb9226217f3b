// Discpin: the generic disc file placer.
#include <windows.h>

#include "relocate/discpin_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return toolkit::win32::RunTool(toolkit::win32::Tool::Discpin, relocate::discpin::WindowHandlers(), instance);
}
