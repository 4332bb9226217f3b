// Hadrex's main window: the status bar and the builder dialog that fills it.
#pragma once

#include "toolkit/win32/tool_shell.h"

namespace sheetbuilder::hadrex {

// The handlers the shell's main window procedure calls.
const toolkit::win32::ToolHandlers& WindowHandlers();

}  // namespace sheetbuilder::hadrex
