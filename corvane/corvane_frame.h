// Corvane's main window: the menu, the status bar and the frame dialog with its pages.
#pragma once

#include "toolkit/win32/tool_shell.h"

namespace corvane::win32 {

// The handlers the shell's main window procedure calls.
const toolkit::win32::ToolHandlers& MainWindowHandlers();

}  // namespace corvane::win32
