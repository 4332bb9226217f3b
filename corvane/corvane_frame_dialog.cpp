// The frame dialog: the event, slot and map lists, the tab switching of the pages, the
// write-back and quick setup buttons and the painted map preview.
#include <windows.h>

#include <commctrl.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "corvane/corvane_frame_internal.h"
#include "corvane/corvane_list_fill.h"
#include "corvane/corvane_lists.h"
#include "corvane/corvane_resource.h"
#include "corvane/entity_files.h"
#include "corvane/tables/label_tables.h"
#include "corvane/unit_fields.h"
#include "toolkit/shared_texts.h"
#include "toolkit/win32/messages.h"
#include "toolkit/win32/text.h"
#include "toolkit/win32/tool_shell.h"

namespace corvane::win32 {
namespace {

namespace shell = toolkit::win32;

constexpr std::string_view kOpenImageFirst = "Kessaのイメージファイルを開いてください。";
constexpr std::string_view kWriteQuestion = "イメージファイルに書き込みますか?";
constexpr std::string_view kImageWriteFailed = "イメージファイルに書き込めませんでした。";

constexpr std::array<const wchar_t*, kListPageCount> kListTabs{L"ユニット一覧", L"ジョブ一覧"};
constexpr std::array<const wchar_t*, kEditPageCount> kEditTabs{L"01", L"02", L"03", L"04"};

// The frame and the rows last selected in its two drop-down lists, which stand in
// while a list shows typed text that matches no row.
struct FrameState {
  HWND frame = nullptr;
  std::size_t event_row = 0;
  std::size_t map_row = 0;
};

FrameState g_frame;
EntdStore g_store;

HWND Control(int id) { return GetDlgItem(g_frame.frame, id); }

void InsertTabs(int tab_id, std::span<const wchar_t* const> texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(texts[i]);
    TabCtrl_InsertItem(Control(tab_id), static_cast<int>(i), &item);
  }
}

template <std::size_t N>
void FillList(int list_id, UINT add_message, UINT init_storage_message, const std::array<std::string_view, N>& labels) {
  std::size_t characters = 0;  // UTF-8 bytes, never fewer than the UTF-16 units
  for (const std::string_view label : labels) characters += label.size();
  HWND list = Control(list_id);  // each lookup asks the window system
  const ListFill fill(list, init_storage_message, labels.size(), characters);
  for (const std::string_view label : labels) {
    const std::wstring text = shell::Widen(label);
    SendMessageW(list, add_message, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

// The selected row of a drop-down list when it has one; row stays the row in use.
bool ReadComboRow(int list_id, std::size_t rows, std::size_t& row) {
  const LRESULT selected = SendMessageW(Control(list_id), CB_GETCURSEL, 0, 0);
  if (selected < 0 || static_cast<std::size_t>(selected) >= rows) return false;
  row = static_cast<std::size_t>(selected);
  return true;
}

// Puts the row in use back into a list whose edit field holds text of its own.
void ShowComboRow(int list_id, std::size_t row) {
  SendMessageW(Control(list_id), CB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

INT_PTR OnInitDialog(HWND frame) {
  g_frame = FrameState{};
  g_frame.frame = frame;
  InsertTabs(IDC_TAB_LIST_PAGES, kListTabs);
  InsertTabs(IDC_TAB_EDIT_PAGES, kEditTabs);
  FillList(IDC_CMB_EVENT, CB_ADDSTRING, CB_INITSTORAGE, kEventLabels);
  FillList(IDC_LST_SLOT, LB_ADDSTRING, LB_INITSTORAGE, kSlotLabels);
  FillList(IDC_CMB_MAP, CB_ADDSTRING, CB_INITSTORAGE, kMapLabels);
  SendMessageW(Control(IDC_CMB_EVENT), CB_SETCURSEL, 0, 0);
  SendMessageW(Control(IDC_LST_SLOT), LB_SETCURSEL, 0, 0);
  SendMessageW(Control(IDC_CMB_MAP), CB_SETCURSEL, 0, 0);
  InitialisePreview();
  return FALSE;  // the job list page gives the focus to the left tab control
}

// Every notification of the event list runs the event refresh; while the list has no
// selected row nothing is refreshed, and the row in use returns once the list loses the
// focus.
void OnEventList(WORD code) {
  if (!ReadComboRow(IDC_CMB_EVENT, kEventRows, g_frame.event_row)) {
    if (code == CBN_KILLFOCUS) ShowComboRow(IDC_CMB_EVENT, g_frame.event_row);
    return;
  }
  RefreshForEvent();
}

void OnMapList(WORD code) {
  if (!ReadComboRow(IDC_CMB_MAP, kMapRows, g_frame.map_row)) {
    if (code == CBN_KILLFOCUS) ShowComboRow(IDC_CMB_MAP, g_frame.map_row);
    return;
  }
  RebuildAndPaintPreview();
}

void OnSlotList() { ShowUnit(); }

// A failed image write is reported as such; an export file that cannot be made is
// named, and the written image still reported.
void OnWriteBack() {
  disc::DiscImage* image = LoadedImage();
  if (image == nullptr) {
    shell::ShowMessage(kOpenImageFirst, toolkit::kCaptionMessage, MB_OK);
    return;
  }
  if (shell::ShowMessage(kWriteQuestion, toolkit::kCaptionMessage, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  const WriteBackOutcome outcome = WriteBackEntityFiles(*image, Store(), {});
  if (!outcome.image) {
    shell::ShowError(kImageWriteFailed, outcome.image.error());
    return;
  }
  if (!outcome.export_files.ok()) {
    shell::ShowMessage(outcome.export_files.failed_file, toolkit::kCaptionCreateError, MB_OK);
  }
  shell::ShowWritten();
}

void OnQuickSetup() {
  const auto unit = SelectedUnitLocation();
  if (!unit) return;
  ApplyQuickSetup(CurrentUnit());
  StoreQuickSetup(Store(), *unit, CurrentUnit());
  ShowUnit();
}

// Commands are told apart by the control alone, whatever their notification.
INT_PTR OnCommand(WORD id, WORD code) {
  switch (id) {
    case IDC_CMB_EVENT: OnEventList(code); break;
    case IDC_CMB_MAP: OnMapList(code); break;
    case IDC_LST_SLOT: OnSlotList(); break;
    case IDC_BTN_WRITE_BACK: OnWriteBack(); break;
    case IDC_BTN_QUICK_SETUP: OnQuickSetup(); break;
    default: break;
  }
  return TRUE;
}

// Shows the page of each tab control's selected tab; the sender is not examined.
void ShowSelectedPages() {
  const LRESULT edit_tab = TabCtrl_GetCurSel(Control(IDC_TAB_EDIT_PAGES));
  if (edit_tab >= 0 && static_cast<std::size_t>(edit_tab) < kEditPageCount) {
    for (std::size_t i = 0; i < kEditPageCount; ++i) {
      ShowWindow(EditPageWindow(static_cast<EditPage>(i)), static_cast<LRESULT>(i) == edit_tab ? SW_SHOW : SW_HIDE);
    }
  }
  const LRESULT list_tab = TabCtrl_GetCurSel(Control(IDC_TAB_LIST_PAGES));
  if (list_tab >= 0 && static_cast<std::size_t>(list_tab) < kListPageCount) {
    for (std::size_t i = 0; i < kListPageCount; ++i) {
      ShowWindow(ListPageWindow(static_cast<ListPage>(i)), static_cast<LRESULT>(i) == list_tab ? SW_SHOW : SW_HIDE);
    }
  }
}

INT_PTR OnNotify(const NMHDR& header) {
  if (header.code == static_cast<UINT>(TCN_SELCHANGE)) ShowSelectedPages();
  return FALSE;
}

INT_PTR OnPaint(HWND frame) {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(frame, &paint);
  PaintMapPreview(dc);
  EndPaint(frame, &paint);
  return TRUE;
}

INT_PTR OnClose(HWND frame) {
  DestroyWindow(frame);
  return TRUE;
}

// The frame goes on a close request or with the main window; its pages go with it.
INT_PTR OnDestroy(HWND frame) {
  ReleasePreview();
  shell::SetModelessDialog(kFrameDialogOrder, nullptr);
  if (g_frame.frame == frame) g_frame.frame = nullptr;
  return FALSE;
}

INT_PTR CALLBACK FrameProcedure(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog(frame);
    case WM_COMMAND: return OnCommand(LOWORD(wparam), HIWORD(wparam));
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(lparam));
    case WM_PAINT: return OnPaint(frame);
    case WM_CLOSE: return OnClose(frame);
    case WM_DESTROY: return OnDestroy(frame);
    default: return FALSE;
  }
}

}  // namespace

HWND CreateFrame(HINSTANCE instance, HWND main) {
  return CreateDialogParamW(instance, kFrameTemplate, main, FrameProcedure, 0);
}

void RefreshForEvent() {
  RefreshUnitList();
  RefreshJobList();
  ShowUnit();
  RedrawMapPreview();
}

std::optional<EventIndex> SelectedEvent() {
  if (g_frame.frame == nullptr) return std::nullopt;
  ReadComboRow(IDC_CMB_EVENT, kEventRows, g_frame.event_row);
  return EventIndex::From(static_cast<std::int64_t>(g_frame.event_row));
}

std::optional<MapIndex> SelectedMap() {
  if (g_frame.frame == nullptr) return std::nullopt;
  ReadComboRow(IDC_CMB_MAP, kMapRows, g_frame.map_row);
  return MapIndex::From(static_cast<std::int64_t>(g_frame.map_row));
}

EntdStore& Store() { return g_store; }

HWND FrameWindow() { return g_frame.frame; }

std::optional<UnitLocation> SelectedUnitLocation() {
  const auto event = SelectedEvent();
  if (!event) return std::nullopt;
  const LRESULT slot = SendMessageW(Control(IDC_LST_SLOT), LB_GETCURSEL, 0, 0);
  return SelectedUnit(static_cast<std::int64_t>(event->value()), slot);
}

}  // namespace corvane::win32
