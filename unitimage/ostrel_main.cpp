// Ostrel: the unit image converter.
#include <windows.h>

#include "unitimage/ostrel_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return toolkit::win32::RunTool(toolkit::win32::Tool::Ostrel, unitimage::ostrel::WindowHandlers(), instance);
}
