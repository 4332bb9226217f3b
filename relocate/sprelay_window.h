// Sprelay's main window: writes a sprite file into the disc image, in its slot or at a
// new sector, and rewrites the file's directory record.
#pragma once

#include "toolkit/win32/tool_shell.h"

namespace relocate::sprelay {

// The handlers the shell's main window procedure calls.
const toolkit::win32::ToolHandlers& WindowHandlers();

}  // namespace relocate::sprelay
