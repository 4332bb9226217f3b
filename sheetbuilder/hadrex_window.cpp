#include "sheetbuilder/hadrex_window.h"

#include "sheetbuilder/hadrex_dialog.h"
#include "sheetbuilder/hadrex_resource.h"

namespace sheetbuilder::hadrex {
namespace {

namespace win32 = toolkit::win32;

static_assert(win32::DescriptorOf(win32::Tool::Hadrex).status_bar_id == IDC_STATUS_BAR);
static_assert(win32::DescriptorOf(win32::Tool::Hadrex).exit_command == IDM_FILE_END);

bool OnCreate(HWND window, const CREATESTRUCTW&) {
  win32::CreateToolStatusBar(window);
  return OpenBuilderDialog(window, win32::ToolInstance());
}

void OnDestroy(HWND) { CloseBuilder(); }

constexpr win32::ToolHandlers kHandlers{
    .on_create = OnCreate,
    .on_destroy = OnDestroy,
};

}  // namespace

const toolkit::win32::ToolHandlers& WindowHandlers() { return kHandlers; }

}  // namespace sheetbuilder::hadrex
