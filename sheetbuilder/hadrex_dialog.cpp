#include "sheetbuilder/hadrex_dialog.h"

#include <filesystem>
#include <memory>
#include <new>
#include <string_view>

#include "sheetbuilder/hadrex_inputs.h"
#include "sheetbuilder/hadrex_resource.h"
#include "sheetbuilder/sprite_build.h"
#include "sheetbuilder/sprite_files.h"
#include "sheetbuilder/sprite_loads.h"
#include "toolkit/file.h"
#include "toolkit/win32/controls.h"
#include "toolkit/win32/file_dialog.h"
#include "toolkit/shared_texts.h"
#include "toolkit/win32/messages.h"
#include "toolkit/win32/tool_shell.h"

namespace sheetbuilder::hadrex {
namespace {

namespace win32 = toolkit::win32;

constexpr const wchar_t* kDialogTemplate = L"IDD_DIALOG1";

// The dialog is the only modeless dialog the message loop offers messages to.
constexpr std::size_t kDialogOrder = 0;
static_assert(win32::DescriptorOf(win32::Tool::Hadrex).modeless_dialogs == kDialogOrder + 1);

constexpr win32::FileFilter kBitmapFilters[] = {{L"Bitmap(*.bmp)", L"*.bmp"}};
constexpr win32::FileFilter kPaletteFilters[] = {{L"Palette(*.pal)", L"*.pal"}};
constexpr win32::FileFilter kSprFilters[] = {{L"SPR Files(*.SPR)", L"*.SPR"}};
constexpr win32::FileFilter kSp2Filters[] = {{L"SP2 Files(*.SP2)", L"*.SP2"}};

constexpr win32::FileDialog kBitmapDialog{kBitmapFilters, win32::kOpenFlags};
constexpr win32::FileDialog kPaletteDialog{kPaletteFilters, win32::kOpenFlags};
constexpr win32::FileDialog kSprDialog{kSprFilters, win32::kSaveFlags, L"SPR"};
constexpr win32::FileDialog kSp2Dialog{kSp2Filters, win32::kSaveFlags, L"SP2"};

constexpr std::string_view kReadFailed = "ファイルを読み込めませんでした。";

// The file being built and the mode that chooses its kind, from the main window's
// creation to its destruction.
struct BuilderState {
  std::unique_ptr<SpriteBuild> build;
  OutputMode mode = OutputMode::Spr;
};

BuilderState g_builder;

// Enables each loader and its edit box as the mode allows; the other controls stay enabled.
void ApplyMode(HWND dialog, OutputMode mode) {
  g_builder.mode = mode;
  for (const Loader& loader : kLoaders) {
    const bool enabled = IsUsableIn(loader.usable, mode);
    win32::SetEnabled(GetDlgItem(dialog, loader.button_id), enabled);
    win32::SetEnabled(GetDlgItem(dialog, loader.edit_id), enabled);
  }
}

// Checks the file against the loader's use and, if it passes, replaces the loader's part.
toolkit::Status LoadInto(SpriteBuild& build, const Loader& loader, std::span<const std::uint8_t> file) {
  switch (loader.part) {
    case InputPart::Attack: return LoadAttackBitmap(build, file);
    case InputPart::WaitSheet: return LoadMainSheetBitmap(build, file, toolkit::kWaitBitmap);
    case InputPart::Sp2Sheet: return LoadMainSheetBitmap(build, file, toolkit::kSp2Bitmap);
    case InputPart::Face: return LoadFaceBitmap(build, file);
    case InputPart::PaletteSlot: return LoadPaletteSlotFile(build, loader.slot, file);
  }
  return toolkit::MakeError(toolkit::ErrorCode::Refused, "unknown input");
}

BOOL OnInitDialog(HWND dialog) {
  // The two mode buttons one by one: CheckRadioButton would visit every child window.
  CheckDlgButton(dialog, IDC_RDO_SPR, BST_CHECKED);
  CheckDlgButton(dialog, IDC_RDO_SP2, BST_UNCHECKED);
  ApplyMode(dialog, OutputMode::Spr);
  if (g_builder.build) g_builder.build->zero_run_bytes = 0;
  return FALSE;
}

BOOL OnClose(HWND dialog) {
  win32::SetModelessDialog(kDialogOrder, nullptr);
  DestroyWindow(dialog);
  return TRUE;
}

void OnLoad(HWND dialog, const Loader& loader) {
  if (!g_builder.build) return;
  const auto path = win32::ChooseFileToOpen(dialog, IsPaletteLoader(loader) ? kPaletteDialog : kBitmapDialog);
  if (!path) return;
  const auto file = toolkit::ReadWholeFile(*path);
  // A file that cannot be opened ends the load silently, before its path is shown.
  if (!file && file.error().code == toolkit::ErrorCode::OpenFailed) return;
  win32::SetText(GetDlgItem(dialog, loader.edit_id), path->wstring());
  if (!file) {
    win32::ShowMessage(kReadFailed, toolkit::kCaptionErrorLatin, MB_OK | MB_ICONERROR);
    return;
  }
  // A refusal's detail is the use's own message; the build keeps what it held.
  if (const toolkit::Status loaded = LoadInto(*g_builder.build, loader, *file); !loaded) {
    win32::ShowMessage(loaded.error().detail, toolkit::kCaptionErrorLatin, MB_OK);
  }
}

void OnOutput(HWND dialog) {
  if (!g_builder.build) return;
  const bool spr = g_builder.mode == OutputMode::Spr;
  const auto path = win32::ChooseFileToSave(dialog, spr ? kSprDialog : kSp2Dialog);
  if (!path) return;
  const toolkit::Status written = spr ? WriteSprFile(*g_builder.build, *path) : WriteSp2File(*g_builder.build, *path);
  if (written) return;
  if (written.error().code == toolkit::ErrorCode::OpenFailed) {
    win32::ShowMessage(toolkit::PathText(path->filename()), toolkit::kCaptionCreateError, MB_OK);
  } else {
    win32::ShowError(toolkit::kWriteFailedMessage, written.error());
  }
}

BOOL OnCommand(HWND dialog, WORD id) {
  if (const Loader* loader = LoaderOfButton(id)) {
    OnLoad(dialog, *loader);
  } else if (id == IDC_RDO_SPR) {
    ApplyMode(dialog, OutputMode::Spr);
  } else if (id == IDC_RDO_SP2) {
    ApplyMode(dialog, OutputMode::Sp2);
  } else if (id == IDC_BTN_OUTPUT) {
    OnOutput(dialog);
  }
  return TRUE;
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog(dialog);
    case WM_CLOSE: return OnClose(dialog);
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wparam));
    default: return FALSE;
  }
}

}  // namespace

bool OpenBuilderDialog(HWND parent, HINSTANCE instance) {
  g_builder = BuilderState{};
  try {
    g_builder.build = std::make_unique<SpriteBuild>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  HWND dialog = CreateDialogParamW(instance, kDialogTemplate, parent, DialogProcedure, 0);
  if (dialog == nullptr) return false;
  ShowWindow(dialog, SW_SHOW);
  win32::SetModelessDialog(kDialogOrder, dialog);
  return true;
}

void CloseBuilder() { g_builder = BuilderState{}; }

}  // namespace sheetbuilder::hadrex
