#include "unitimage/ostrel_window.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "toolkit/file.h"
#include "toolkit/list_file.h"
#include "toolkit/palette_file.h"
#include "toolkit/win32/controls.h"
#include "toolkit/win32/file_dialog.h"
#include "toolkit/win32/list_box.h"
#include "toolkit/shared_texts.h"
#include "toolkit/win32/messages.h"
#include "unitimage/display_bitmap.h"
#include "unitimage/ostrel_layout.h"
#include "unitimage/ostrel_messages.h"
#include "unitimage/ostrel_palette_buttons.h"
#include "unitimage/slot_store.h"
#include "unitimage/slot_table.h"
#include "unitimage/unit_image_file.h"

namespace unitimage::ostrel {
namespace {

namespace win32 = toolkit::win32;

static_assert(win32::DescriptorOf(win32::Tool::Ostrel).status_bar_id == IDC_STATUS_BAR);
static_assert(win32::DescriptorOf(win32::Tool::Ostrel).exit_command == IDM_FILE_END);

// The display block is handed to GDI as a BITMAPINFO followed by its rows.
static_assert(sizeof(BITMAPINFOHEADER) == DisplayBitmapLayout::kInfoHeaderBytes);
static_assert(sizeof(RGBQUAD) == DisplayBitmapLayout::kColorEntryBytes);
static_assert(offsetof(DisplayBitmap, block) == 0 && alignof(DisplayBitmap) >= alignof(BITMAPINFOHEADER));

using Bytes = std::vector<std::uint8_t>;

// Everything the window holds, from WM_CREATE to WM_DESTROY.
struct WindowState {
  std::optional<toolkit::ListFile> list;
  std::optional<UnitImageFile> file;
  DisplayBitmap display;
  std::size_t slot = 0;  // the list position last read
  PaletteChoice choice = 0;
  std::array<win32::RememberedFileName, kFileDialogCount> names;
  HWND list_box = nullptr;
  std::array<HWND, kControlCount> controls{};
};

WindowState g_state;

HWND ControlOf(Control control) { return g_state.controls[control]; }
HWND PaletteRadio(std::size_t button) { return ControlOf(static_cast<Control>(kPalette1 + button)); }

// Shows the dialog with the name last chosen in it; the chosen path, or nothing.
std::optional<std::filesystem::path> ChooseFile(HWND window, FileDialogKind kind) {
  const win32::FileDialog& dialog = kFileDialogs[kind];
  win32::RememberedFileName* name = &g_state.names[kind];
  const bool save = kind == kSaveBitmap || kind == kSaveUnitImage;
  return save ? win32::ChooseFileToSave(window, dialog, name) : win32::ChooseFileToOpen(window, dialog, name);
}

// A file that cannot be opened ends the action silently; any other failure is told.
void ReportReadFailure(const toolkit::Error& error) {
  if (error.code == toolkit::ErrorCode::OpenFailed) return;
  win32::ShowError(kReadFailedMessage, error);
}

void ReportSaveFailure(const toolkit::Error& error) {
  if (error.code == toolkit::ErrorCode::OpenFailed) {
    win32::ShowMessage(kCreateFailedMessage, kCreateFailedCaption, MB_OK);
  } else {
    win32::ShowError(toolkit::kWriteFailedMessage, error);
  }
}

std::optional<Bytes> ReadChosenFile(const std::filesystem::path& path) {
  auto bytes = toolkit::ReadWholeFile(path);
  if (!bytes) {
    ReportReadFailure(bytes.error());
    return std::nullopt;
  }
  return std::move(*bytes);
}

void DrawPicture(HDC dc) {
  const DisplayBitmap& display = g_state.display;
  if (display.width == 0 || display.height == 0) return;
  StretchDIBits(dc, kPictureRect.x, kPictureRect.y, kPictureRect.width, kPictureRect.height, 0, 0,
                static_cast<int>(display.width), static_cast<int>(display.height), display.pixels().data(),
                reinterpret_cast<const BITMAPINFO*>(display.info()), DIB_RGB_COLORS, SRCCOPY);
}

void PaintPicture(HWND window) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  DrawPicture(dc);
  ReleaseDC(window, dc);
}

// Rebuilds the picture of the current slot and palette and draws it.
void ShowAndPaint(HWND window) {
  if (!g_state.file) return;
  if (ShowSlot(*g_state.file, g_state.slot, g_state.choice, g_state.display)) PaintPicture(window);
}

std::size_t CheckedPaletteButton() {
  for (std::size_t button = 0; button < kMaxPaletteChoices; ++button) {
    if (SendMessageW(PaletteRadio(button), BM_GETCHECK, 0, 0) == BST_CHECKED) return button;
  }
  return 0;
}

void ApplyPaletteButtons(const PaletteButtons& buttons) {
  for (std::size_t button = 0; button < kMaxPaletteChoices; ++button) {
    HWND radio = PaletteRadio(button);
    win32::SetEnabled(radio, buttons.enabled[button]);
    SendMessageW(radio, BM_SETCHECK, button == buttons.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  g_state.choice = buttons.choice;
}

void CreateControls(HWND window) {
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    const ButtonControl& button = kControls[i];
    g_state.controls[i] = win32::CreateChild(window, L"BUTTON", button.text, button.style, button.rect, button.id);
  }
}

// The list box and every button wait for the first unit image file.
void DisableControls() {
  win32::SetEnabled(g_state.list_box, false);
  for (HWND control : g_state.controls) win32::SetEnabled(control, false);
}

bool OnCreate(HWND window, const CREATESTRUCTW&) {
  g_state = WindowState{};
  win32::CreateToolStatusBar(window);
  g_state.list_box = win32::CreateListBox(window, kListBoxRect, IDC_LST_SLOTS);
  g_state.list = win32::LoadListFile(g_state.list_box, kListFileName, kListSlots);
  if (!g_state.list) return false;
  CreateControls(window);
  DisableControls();
  return true;
}

void OnOpenUnitImage(HWND window) {
  const auto path = ChooseFile(window, kOpenUnitImage);
  if (!path) return;
  auto opened = OpenUnitImageFile(*path);
  if (!opened) {
    // Too short to hold the slots: refused, and what was held stays.
    if (opened.error().code == toolkit::ErrorCode::ShortFile) {
      win32::ShowMessage(kNotUnitImageFileMessage, toolkit::kCaptionError, MB_OK);
    } else {
      ReportReadFailure(opened.error());
    }
    return;
  }
  g_state.file = std::move(*opened);
  SendMessageW(g_state.list_box, LB_SETCURSEL, 0, 0);
  g_state.slot = 0;
  ApplyPaletteButtons(StartPalettes(kSlotTable[g_state.slot]));
  win32::SetEnabled(g_state.list_box, true);
  win32::SetEnabled(ControlOf(kPalette1), true);
  for (Control button : {kPaletteButton, kBitmapButton, kSaveBitmapButton, kSaveFileButton}) {
    win32::SetEnabled(ControlOf(button), true);
  }
  ShowAndPaint(window);
}

void OnSelectSlot(HWND window) {
  if (!g_state.file) return;
  const LRESULT position = SendMessageW(g_state.list_box, LB_GETCURSEL, 0, 0);
  // No selection (or a position past the table) keeps the slot shown.
  if (position < 0 || static_cast<std::size_t>(position) >= kSlotCount) return;
  g_state.slot = static_cast<std::size_t>(position);
  ApplyPaletteButtons(SelectSlotPalettes(kSlotTable[g_state.slot], CheckedPaletteButton(), g_state.choice));
  ShowAndPaint(window);
}

void OnChoosePalette(HWND window, PaletteChoice choice) {
  if (!g_state.file) return;
  g_state.choice = choice;
  ShowAndPaint(window);
}

void OnLoadPalette(HWND window) {
  if (!g_state.file) return;
  const auto path = ChooseFile(window, kOpenPalette);
  if (!path) return;
  const auto bytes = ReadChosenFile(*path);
  if (!bytes) return;
  // A refusal's detail is the message to show; the slot keeps its palette.
  if (const toolkit::Status stored = StorePaletteInSlot(*g_state.file, g_state.slot, g_state.choice, *bytes);
      !stored) {
    win32::ShowMessage(stored.error().detail, toolkit::kOstrelPalette.caption, MB_OK);
    return;
  }
  ShowAndPaint(window);
}

void OnLoadBitmap(HWND window) {
  if (!g_state.file) return;
  const auto path = ChooseFile(window, kOpenBitmap);
  if (!path) return;
  const auto bytes = ReadChosenFile(*path);
  if (!bytes) return;
  // A refusal's detail is the message of the slot's bitmap use; the slot stays as it was.
  if (const toolkit::Status stored = StoreBitmapInSlot(*g_state.file, g_state.slot, g_state.choice, *bytes);
      !stored) {
    win32::ShowMessage(stored.error().detail, BitmapUseForSlot(kSlotTable[g_state.slot]).caption, MB_OK);
    return;
  }
  ShowAndPaint(window);
}

void OnSaveBitmap(HWND window) {
  if (!g_state.file) return;
  const auto path = ChooseFile(window, kSaveBitmap);
  if (!path) return;
  if (const toolkit::Status saved = SaveSlotBitmap(g_state.display, *path); !saved) ReportSaveFailure(saved.error());
}

void OnSaveUnitImage(HWND window) {
  if (!g_state.file) return;
  const auto path = ChooseFile(window, kSaveUnitImage);
  if (!path) return;
  if (const toolkit::Status saved = SaveUnitImageFile(*g_state.file, *path); !saved) {
    ReportSaveFailure(saved.error());
  }
}

void OnCommand(HWND window, WORD id, WORD, HWND) {
  switch (id) {
    case IDM_FILE_UNIT: return OnOpenUnitImage(window);
    case IDC_LST_SLOTS: return OnSelectSlot(window);
    case IDC_RDO_PALETTE1: return OnChoosePalette(window, 0);
    case IDC_RDO_PALETTE2: return OnChoosePalette(window, 1);
    case IDC_RDO_PALETTE3: return OnChoosePalette(window, 2);
    case IDC_BTN_PALETTE: return OnLoadPalette(window);
    case IDC_BTN_BITMAP: return OnLoadBitmap(window);
    case IDC_BTN_SAVE_BMP: return OnSaveBitmap(window);
    case IDC_BTN_SAVE_BIN: return OnSaveUnitImage(window);
    default: return;
  }
}

void OnPaint(HWND, HDC dc) { DrawPicture(dc); }

void OnDestroy(HWND) { g_state = WindowState{}; }

constexpr win32::ToolHandlers kHandlers{
    .on_create = OnCreate,
    .on_command = OnCommand,
    .on_paint = OnPaint,
    .on_destroy = OnDestroy,
};

}  // namespace

const toolkit::win32::ToolHandlers& WindowHandlers() { return kHandlers; }

}  // namespace unitimage::ostrel
