// Corvane's main window: creation of the frame and its pages, the menu commands.
#include <windows.h>

#include <commctrl.h>

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "corvane/corvane_frame.h"
#include "corvane/corvane_frame_internal.h"
#include "corvane/corvane_lists.h"
#include "corvane/corvane_resource.h"
#include "corvane/entity_files.h"
#include "disc/win32/image_dialog.h"
#include "toolkit/win32/file_dialog.h"
#include "toolkit/shared_texts.h"
#include "toolkit/win32/messages.h"

namespace corvane::win32 {
namespace {

namespace shell = toolkit::win32;

static_assert(shell::DescriptorOf(shell::Tool::Corvane).status_bar_id == IDC_STATUS_BAR);
static_assert(shell::DescriptorOf(shell::Tool::Corvane).exit_command == IDM_FILE_EXIT);
static_assert(shell::DescriptorOf(shell::Tool::Corvane).modeless_dialogs == kFirstListPageOrder + kListPageCount);

constexpr std::string_view kAlreadyOpen = "すでに開いています。";
constexpr std::string_view kNotGameImage = "Kessaのイメージファイルではありません。";
constexpr std::string_view kImageReadFailed = "イメージファイルを読み込めませんでした。";

// Corvane's image dialog also offers .iso names and keeps the working folder.
constexpr DWORD kImageDialogFlags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
static_assert(kImageDialogFlags == 0x100C);
constexpr shell::FileFilter kImageFilters[] = {{L"img(*.img)", L"*.img"}, {L"iso(*.iso)", L"*.iso"}};
constexpr shell::FileDialog kImageDialog{kImageFilters, kImageDialogFlags};

// The edit pages stand this many pixels right of the right tab control's display
// area, which is measured in the tab control's own coordinates.
constexpr int kEditPageOffset = 146;

// Everything the main window holds, from WM_CREATE to WM_DESTROY.
struct WindowState {
  HMENU menu = nullptr;
  std::optional<disc::DiscImage> image;  // held from the first successful load to exit
  bool image_loaded = false;
  bool check_size = true;  // "ファイルチェック"
};

WindowState g_window;

// The display area of a tab control, in its own client coordinates.
RECT TabDisplayArea(HWND frame, int tab_id) {
  RECT area{};
  HWND tab = GetDlgItem(frame, tab_id);
  GetClientRect(tab, &area);
  TabCtrl_AdjustRect(tab, FALSE, &area);
  return area;
}

void MovePages(std::span<const HWND> pages, const RECT& area, int x_offset) {
  for (HWND page : pages) {
    MoveWindow(page, area.left + x_offset, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  }
}

void ShowPages(const std::array<HWND, kEditPageCount>& edit_pages, const std::array<HWND, kListPageCount>& list_pages) {
  for (std::size_t i = 0; i < edit_pages.size(); ++i) ShowWindow(edit_pages[i], i == 0 ? SW_SHOW : SW_HIDE);
  for (std::size_t i = 0; i < list_pages.size(); ++i) ShowWindow(list_pages[i], i == 0 ? SW_SHOW : SW_HIDE);
}

bool OnCreate(HWND window, const CREATESTRUCTW& creation) {
  g_window = WindowState{};
  g_window.menu = GetMenu(window);
  Store() = EntdStore{};
  ResetMarkers();
  shell::CreateToolStatusBar(window);

  HWND frame = CreateFrame(creation.hInstance, window);
  if (frame == nullptr) return false;
  shell::SetModelessDialog(kFrameDialogOrder, frame);
  const std::array<HWND, kEditPageCount> edit_pages = CreateEditPages(creation.hInstance, frame);
  for (std::size_t i = 0; i < edit_pages.size(); ++i) shell::SetModelessDialog(kFirstEditPageOrder + i, edit_pages[i]);
  const std::array<HWND, kListPageCount> list_pages = CreateListPages(creation.hInstance, frame);
  for (std::size_t i = 0; i < list_pages.size(); ++i) shell::SetModelessDialog(kFirstListPageOrder + i, list_pages[i]);

  MovePages(edit_pages, TabDisplayArea(frame, IDC_TAB_EDIT_PAGES), kEditPageOffset);
  MovePages(list_pages, TabDisplayArea(frame, IDC_TAB_LIST_PAGES), 0);
  ShowWindow(frame, SW_SHOW);
  ShowPages(edit_pages, list_pages);
  return true;
}

void OnOpenImage(HWND window) {
  if (g_window.image_loaded) {
    shell::ShowMessage(kAlreadyOpen, toolkit::kCaptionMessage, MB_OK);
    return;
  }
  if (disc::win32::OpenImage(window, kImageDialog, g_window.image) != disc::win32::OpenOutcome::Opened) return;
  if (const toolkit::Status loaded = LoadEntityFiles(*g_window.image, g_window.check_size, Store()); !loaded) {
    g_window.image.reset();
    if (loaded.error().code == toolkit::ErrorCode::BadFormat) {
      shell::ShowMessage(kNotGameImage, toolkit::kCaptionMessage, MB_OK);
    } else {
      shell::ShowError(kImageReadFailed, loaded.error());
    }
    return;
  }
  RefreshForEvent();
  g_window.image_loaded = true;
}

// Flips the setting together with its check mark; the mark is what is read.
void OnToggleFileCheck() {
  const UINT state = GetMenuState(g_window.menu, IDM_SETTINGS_FILE_CHECK, MF_BYCOMMAND);
  g_window.check_size = (state & MF_CHECKED) == 0;
  CheckMenuItem(g_window.menu, IDM_SETTINGS_FILE_CHECK, MF_BYCOMMAND | (g_window.check_size ? MF_CHECKED : MF_UNCHECKED));
}

void OnCommand(HWND window, WORD id, WORD, HWND) {
  switch (id) {
    case IDM_FILE_OPEN: return OnOpenImage(window);
    case IDM_SETTINGS_FILE_CHECK: return OnToggleFileCheck();
    default: return;
  }
}

void OnDestroy(HWND) {
  g_window = WindowState{};
  Store() = EntdStore{};
  ResetMarkers();
}

constexpr shell::ToolHandlers kHandlers{
    .on_create = OnCreate,
    .on_command = OnCommand,
    .on_destroy = OnDestroy,
};

}  // namespace

disc::DiscImage* LoadedImage() { return g_window.image_loaded ? &*g_window.image : nullptr; }

const toolkit::win32::ToolHandlers& MainWindowHandlers() { return kHandlers; }

}  // namespace corvane::win32
