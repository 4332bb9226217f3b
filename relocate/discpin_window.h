// Discpin's main window: writes any file into the disc image at a typed sector.
#pragma once

#include "toolkit/win32/tool_shell.h"

namespace relocate::discpin {

// The handlers the shell's main window procedure calls.
const toolkit::win32::ToolHandlers& WindowHandlers();

}  // namespace relocate::discpin
