// Hadrex's builder dialog "IDD_DIALOG1": the loader buttons with their edit boxes, the
// two output modes and the output button, over one sprite build.
#pragma once

#include <windows.h>

namespace sheetbuilder::hadrex {

// Allocates the sprite build (all zero, SPR mode), creates and shows the dialog as a
// child of parent and hands it to the message loop; false when either fails.
bool OpenBuilderDialog(HWND parent, HINSTANCE instance);

// Releases the sprite build; the dialog goes with its parent.
void CloseBuilder();

}  // namespace sheetbuilder::hadrex
