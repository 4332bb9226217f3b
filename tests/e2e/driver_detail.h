// Pieces the driver's files share, not part of its API.
#pragma once

#include "tests/e2e/driver.h"

namespace e2e::detail {

// An open or save dialog: it has a file-name box.
bool IsFileDialog(const Window& window);

// A message box: a dialog with a message text and no file-name box.
bool IsMessageBox(const Window& window);

}  // namespace e2e::detail
