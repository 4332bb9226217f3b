#include "relocate/sprelay_window.h"

#include <optional>
#include <string_view>

#include "relocate/sprelay_engine.h"
#include "relocate/sprelay_messages.h"
#include "relocate/sprelay_window_layout.h"
#include "toolkit/list_file.h"
#include "toolkit/win32/controls.h"
#include "toolkit/win32/file_dialog.h"
#include "toolkit/win32/list_box.h"
#include "toolkit/shared_texts.h"
#include "toolkit/win32/messages.h"
#include "toolkit/win32/text.h"

namespace relocate::sprelay {
namespace {

namespace win32 = toolkit::win32;

static_assert(win32::DescriptorOf(win32::Tool::Sprelay).status_bar_id == IDC_STATUS_BAR);
static_assert(win32::DescriptorOf(win32::Tool::Sprelay).exit_command == IDM_FILE_END);

// Everything the window holds, from WM_CREATE to WM_DESTROY.
struct WindowState {
  std::optional<toolkit::ListFile> list;
  SprelaySession session;
  bool targetEditing = false;  // toggled by "△"
  std::array<HWND, kControlCount> controls{};
};

WindowState g_state;

HWND ControlOf(Control control) { return g_state.controls[control]; }

void UpdateWriteButton() { win32::SetEnabled(ControlOf(kWriteButton), WritingEnabled(g_state.session)); }

// A rule's refusal as its message; a declined question shows nothing.
void ShowRefusal(Refusal refusal) {
  const std::string_view text = RefusalMessage(refusal);
  if (!text.empty()) win32::ShowMessage(text, toolkit::kCaptionError, MB_OK);
}

// The current entry in its fields; the target field takes its sector too, and its change
// handling stores that as the target.
void ShowCurrentEntry() {
  const FilePlacement entry = CurrentEntry(g_state.session);
  win32::SetNumberText(ControlOf(kCurrentSector), entry.lba);
  win32::SetNumberText(ControlOf(kTargetSector), entry.lba);
  win32::SetNumberText(ControlOf(kCurrentSize), entry.size);
  win32::SetNumberText(ControlOf(kCurrentSizeOnDisc), entry.sizeOnDisc);
  win32::SetNumberText(ControlOf(kCurrentSectors), entry.sectors);
  win32::SetNumberText(ControlOf(kUsableSectors), entry.usableSectors);
}

void ShowSprite() {
  const disc::PlacedFile& sprite = g_state.session.sprite;
  win32::SetNumberText(ControlOf(kSpriteSize), sprite.size);
  win32::SetNumberText(ControlOf(kSpriteSizeOnDisc), sprite.sizeOnDisc);
  win32::SetNumberText(ControlOf(kSpriteSectors), sprite.sectors);
}

TargetField ReadTargetSectorField() {
  return ReadTargetField(win32::Narrow(win32::GetText(ControlOf(kTargetSector), kTargetTextChars)));
}

bool OnCreate(HWND window, const CREATESTRUCTW&) {
  g_state = WindowState{};
  win32::CreateToolStatusBar(window);
  win32::CreateChildren(window, kControls, g_state.controls);
  g_state.list = win32::LoadListFile(ControlOf(kListBox), kListFileName, kListSlots);
  if (!g_state.list) return false;
  SendMessageW(ControlOf(kListBox), LB_SETCURSEL, 0, 0);
  SendMessageW(ControlOf(kTargetSector), EM_LIMITTEXT, kTargetSectorDigits, 0);
  for (const Control control : kDisabledAtStart) win32::SetEnabled(ControlOf(control), false);
  return true;
}

void OnSelectPosition() {
  const LRESULT selected = SendMessageW(ControlOf(kListBox), LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return;
  if (!SelectPosition(g_state.session, static_cast<std::size_t>(selected))) return;
  ShowCurrentEntry();
}

void OnOpenImage(HWND window) {
  const auto path = win32::ChooseFileToOpen(window, kImageDialog);
  if (!path) {
    NoteOpenCancelled(g_state.session);
    return UpdateWriteButton();
  }
  const toolkit::Result<Refusal> opened = OpenSpriteImage(g_state.session, *path);
  if (!opened || *opened != Refusal::None) {
    // The image held before is given up as well.
    win32::SetText(ControlOf(kImagePath), L"");
    if (!opened && opened.error().code != toolkit::ErrorCode::OpenFailed) {
      win32::ShowError(kReadFailedMessage, opened.error());
    } else if (opened) {
      ShowRefusal(*opened);
    }
    return UpdateWriteButton();
  }
  win32::SetText(ControlOf(kImagePath), path->wstring());
  ShowCurrentEntry();
  win32::SetEnabled(ControlOf(kListBox), true);
  win32::SetEnabled(ControlOf(kTargetEditButton), true);
  UpdateWriteButton();
}

void OnOpenSprite(HWND window) {
  const auto path = win32::ChooseFileToOpen(window, kSpriteDialog);
  if (!path) {
    NoteOpenCancelled(g_state.session);
    return UpdateWriteButton();
  }
  if (const toolkit::Status opened = OpenSpriteFile(g_state.session, *path); !opened) {
    // A file that cannot be opened fails quietly, like a cancelled dialog.
    if (opened.error().code != toolkit::ErrorCode::OpenFailed) win32::ShowError(kSpriteReadFailedMessage, opened.error());
    return UpdateWriteButton();
  }
  win32::SetText(ControlOf(kSpritePath), path->wstring());
  ShowSprite();
  UpdateWriteButton();
}

void OnToggleTargetEdit() {
  g_state.targetEditing = !g_state.targetEditing;
  win32::SetEnabled(ControlOf(kTargetSector), g_state.targetEditing);
  win32::SetEnabled(ControlOf(kApplyTargetButton), g_state.targetEditing);
}

// Every change of the target field, typed or set: the capped value becomes the target.
void OnTargetSectorChanged() {
  const TargetField field = ReadTargetSectorField();
  if (field.capped) win32::SetNumberText(ControlOf(kTargetSector), field.lba);
  SetTargetSector(g_state.session, field);
}

void OnApplyTarget() {
  const TargetField field = ReadTargetSectorField();
  const toolkit::Result<TargetCheck> check = PrepareTargetSector(g_state.session, field);
  // A target raised to the minimum is kept whatever follows; the field shows it.
  if (g_state.session.sprite.lba != field.lba) win32::SetNumberText(ControlOf(kTargetSector), g_state.session.sprite.lba);
  if (!check) return win32::ShowError(kReadFailedMessage, check.error());
  if (check->refusal != Refusal::None) return ShowRefusal(check->refusal);
  if (check->areaHasData && !win32::AskYesNo(kTargetHasDataQuestion, toolkit::kCaptionWarning)) return;
  const toolkit::Result<Refusal> applied = ApplyTargetSector(g_state.session, true);
  if (!applied) return win32::ShowError(kReadFailedMessage, applied.error());
  if (*applied != Refusal::None) return ShowRefusal(*applied);
  win32::SetNumberText(ControlOf(kCurrentSector), CurrentEntry(g_state.session).lba);
}

void OnWrite() {
  if (!WritingEnabled(g_state.session)) return;
  const toolkit::Result<SpriteWritePlan> plan = PlanSpriteWrite(g_state.session);
  if (!plan) return win32::ShowError(kReadFailedMessage, plan.error());
  if (plan->refusal != Refusal::None) return ShowRefusal(plan->refusal);
  if (plan->areaHasData && !win32::AskYesNo(kOverwriteQuestion, toolkit::kCaptionWarning)) return;
  const toolkit::Result<Refusal> written = WriteSprite(g_state.session, true);
  if (!written) return win32::ShowError(toolkit::kWriteFailedMessage, written.error());
  if (*written != Refusal::None) return ShowRefusal(*written);
  win32::ShowMessage(toolkit::kWrittenMessage, toolkit::kCaptionMessage, MB_OK);
  ShowCurrentEntry();
}

// Every notification of a control is taken alike, by the control's id.
void OnCommand(HWND window, WORD id, WORD, HWND) {
  switch (id) {
    case IDC_LST_SPRITES: return OnSelectPosition();
    case IDC_BTN_IMAGE: return OnOpenImage(window);
    case IDC_BTN_SPRITE: return OnOpenSprite(window);
    case IDC_BTN_TARGET_EDIT: return OnToggleTargetEdit();
    case IDC_BTN_APPLY_TARGET: return OnApplyTarget();
    case IDC_BTN_WRITE: return OnWrite();
    case IDC_EDT_TARGET_SECTOR: return OnTargetSectorChanged();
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

}  // namespace relocate::sprelay
