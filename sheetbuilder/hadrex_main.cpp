// Hadrex: the sprite sheet builder.
#include <windows.h>

#include "sheetbuilder/hadrex_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return toolkit::win32::RunTool(toolkit::win32::Tool::Hadrex, sheetbuilder::hadrex::WindowHandlers(), instance);
}
