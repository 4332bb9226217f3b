// Ostrel's main window: shows the 82 slots of a unit image file and converts them to
// and from 16-colour bitmaps and palette files.
#pragma once

#include "toolkit/win32/tool_shell.h"

namespace unitimage::ostrel {

// The handlers the shell's main window procedure calls.
const toolkit::win32::ToolHandlers& WindowHandlers();

}  // namespace unitimage::ostrel
