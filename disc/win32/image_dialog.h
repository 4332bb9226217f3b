// Choosing and opening a disc image from a window, for the programs that edit one.
#pragma once

#include <windows.h>

#include <optional>

#include "disc/image/disc_image.h"
#include "toolkit/win32/file_dialog.h"

namespace disc::win32 {

enum class OpenOutcome {
  Cancelled,  // the user closed the dialog; what was held before is kept
  Failed,     // the chosen file could not be opened; nothing is held any more
  Opened,     // the chosen file is held
};

// Lets the user choose an image and opens it for reading and writing, others allowed
// only to read, into held. The image held before is closed first, so the same file
// can be chosen again; a file held by another program, read-only or missing fails.
OpenOutcome OpenImage(HWND owner, const toolkit::win32::FileDialog& dialog,
                      std::optional<disc::DiscImage>& held);

}  // namespace disc::win32
