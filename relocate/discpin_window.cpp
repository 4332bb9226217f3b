#include "relocate/discpin_window.h"

#include <optional>
#include <string_view>

#include "relocate/discpin_layout.h"
#include "relocate/write_gate.h"
#include "disc/image/disc_image.h"
#include "toolkit/list_file.h"
#include "disc/image/placed_file.h"
#include "toolkit/win32/controls.h"
#include "disc/win32/image_dialog.h"
#include "toolkit/win32/file_dialog.h"
#include "toolkit/win32/list_box.h"
#include "toolkit/shared_texts.h"
#include "toolkit/win32/messages.h"

namespace relocate::discpin {
namespace {

namespace win32 = toolkit::win32;

static_assert(win32::DescriptorOf(win32::Tool::Discpin).status_bar_id == IDC_STATUS_BAR);
static_assert(win32::DescriptorOf(win32::Tool::Discpin).exit_command == IDM_FILE_END);

constexpr std::string_view kOverwriteQuestion = "書き込み領域にデータを検出しました。上書きしますか?";
constexpr std::string_view kFileReadFailed = "ファイルを読み込めませんでした。";
constexpr std::string_view kAreaReadFailed = "書き込み領域を読み込めませんでした。";
constexpr std::string_view kSectorTooLarge = "セクタの値が大きすぎます。";

constexpr win32::FileDialog kFileDialog{win32::kAllFilesFilters, win32::kOpenFlags};
constexpr win32::FileDialog kImageDialog{win32::kImageFilters, win32::kOpenFlags};

// Successful "IMG", "FILE" or "▽" steps before "書" may be pressed.
constexpr std::uint32_t kStepsBeforeWrite = 3;

// Everything the window holds, from WM_CREATE to WM_DESTROY.
struct WindowState {
  std::optional<toolkit::ListFile> list;
  std::optional<disc::DiscImage> image;
  std::optional<disc::PlacedFile> file;
  WriteGate gate{kStepsBeforeWrite};
  std::array<HWND, kControlCount> controls{};
};

WindowState g_state;

HWND ControlOf(Control control) { return g_state.controls[control]; }

void UpdateWriteButton() {
  win32::SetEnabled(ControlOf(kWriteButton),
                    g_state.gate.Allows(g_state.image.has_value(), g_state.file.has_value()));
}

void FinishStep(bool succeeded) {
  if (succeeded) {
    g_state.gate.StepSucceeded();
  } else {
    g_state.gate.StepFailed();
  }
  UpdateWriteButton();
}

bool OnCreate(HWND window, const CREATESTRUCTW&) {
  g_state = WindowState{};
  HWND list_box = win32::CreateListBox(window, kListBoxRect, IDC_LST_SECTORS);
  g_state.list = win32::LoadListFile(list_box, kListFileName, kListSlots);
  if (!g_state.list) return false;
  win32::CreateToolStatusBar(window);
  win32::CreateChildren(window, kControls, g_state.controls);
  SendMessageW(ControlOf(kTypedSector), EM_LIMITTEXT, kTypedSectorChars, 0);
  UpdateWriteButton();
  return true;
}

void OnOpenImage(HWND window) {
  using disc::win32::OpenOutcome;
  const OpenOutcome outcome = disc::win32::OpenImage(window, kImageDialog, g_state.image);
  if (outcome == OpenOutcome::Opened) {
    win32::SetText(ControlOf(kImagePath), g_state.image->path().wstring());
  } else if (outcome == OpenOutcome::Failed) {
    win32::SetText(ControlOf(kImagePath), L"");
  }
  FinishStep(outcome == OpenOutcome::Opened);
}

void OnOpenFile(HWND window) {
  const auto path = win32::ChooseFileToOpen(window, kFileDialog);
  if (!path) return FinishStep(false);
  auto placed = disc::ReadPlacedFile(*path);
  if (!placed) {
    // A file that cannot be opened fails quietly, like a cancelled dialog.
    if (placed.error().code != toolkit::ErrorCode::OpenFailed) win32::ShowError(kFileReadFailed, placed.error());
    return FinishStep(false);
  }
  g_state.file = std::move(*placed);
  win32::SetText(ControlOf(kFilePath), path->wstring());
  win32::SetNumberText(ControlOf(kByteCount), g_state.file->size);
  win32::SetNumberText(ControlOf(kSectorsUsed), g_state.file->sectors);
  FinishStep(true);
}

void OnCopySector() {
  win32::SetText(ControlOf(kWriteSector), win32::GetText(ControlOf(kTypedSector), kSectorTextChars));
  FinishStep(true);
}

void OnWrite() {
  if (!g_state.image || !g_state.file) return;
  const auto lba = win32::LeadingNumber(win32::GetText(ControlOf(kWriteSector), kSectorTextChars));
  if (!lba) {
    win32::ShowMessage(kSectorTooLarge, toolkit::kCaptionError, MB_OK | MB_ICONERROR);
    return;
  }
  g_state.file->lba = *lba;
  const auto has_data = disc::PlacementOverwritesData(*g_state.image, *g_state.file);
  if (!has_data) return win32::ShowError(kAreaReadFailed, has_data.error());
  if (*has_data && !win32::AskYesNo(kOverwriteQuestion)) return;
  if (const toolkit::Status written = disc::WritePlacedFile(*g_state.image, *g_state.file); !written) {
    return win32::ShowError(toolkit::kWriteFailedMessage, written.error());
  }
  win32::ShowWritten();
}

void OnCommand(HWND window, WORD id, WORD, HWND) {
  switch (id) {
    case IDC_BTN_IMAGE: return OnOpenImage(window);
    case IDC_BTN_FILE: return OnOpenFile(window);
    case IDC_BTN_COPY_SECTOR: return OnCopySector();
    case IDC_BTN_WRITE: return OnWrite();
    default: return;
  }
}

void OnPaint(HWND, HDC dc) { win32::PaintLabels(dc, kLabels); }

void OnDestroy(HWND) { g_state = WindowState{}; }

constexpr win32::ToolHandlers kHandlers{
    .on_create = OnCreate,
    .on_command = OnCommand,
    .on_paint = OnPaint,
    .on_destroy = OnDestroy,
};

}  // namespace

const toolkit::win32::ToolHandlers& WindowHandlers() { return kHandlers; }

}  // namespace relocate::discpin
