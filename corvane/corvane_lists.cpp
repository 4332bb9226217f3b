#include "corvane/corvane_lists.h"

#include <string>

#include "corvane/corvane_frame_internal.h"
#include "corvane/corvane_resource.h"
#include "corvane/unit_fields.h"
#include "toolkit/win32/text.h"
#include "toolkit/win32/tool_shell.h"

namespace corvane::win32 {
namespace {

static_assert(IDC_EDT_UNIT_16 == IDC_EDT_UNIT_01 + kSlotsPerEvent - 1);
static_assert(IDC_EDT_JOB_16 == IDC_EDT_JOB_01 + kSlotsPerEvent - 1);

std::array<HWND, kListPageCount> g_pages{};

HWND& PageHandle(ListPage page) { return g_pages[static_cast<std::size_t>(page)]; }

// Sets line n of a page to the label of its code.
void ShowColumn(ListPage page, int first_line, const EventColumn& column, LabelTable table) {
  const auto labels = LabelsOf(table);
  for (std::size_t n = 0; n < column.size(); ++n) {
    const std::wstring text = toolkit::win32::Widen(labels[column[n]]);
    SetDlgItemTextW(PageHandle(page), first_line + static_cast<int>(n), text.c_str());
  }
}

// Neither page lets the dialog manager choose a focus; the job list page, made last,
// gives it to the left tab control, so the keyboard starts there.
INT_PTR OnInitDialog(HWND page, ListPage which) {
  PageHandle(which) = page;
  if (which == ListPage::Jobs) SetFocus(GetDlgItem(FrameWindow(), IDC_TAB_LIST_PAGES));
  return FALSE;
}

INT_PTR OnClose(HWND page) {
  DestroyWindow(page);
  return TRUE;
}

INT_PTR OnDestroy(HWND page) {
  for (std::size_t i = 0; i < g_pages.size(); ++i) {
    if (g_pages[i] != page) continue;
    g_pages[i] = nullptr;
    toolkit::win32::SetModelessDialog(kFirstListPageOrder + i, nullptr);
  }
  return FALSE;
}

// The pages show text only: their fields are never read and no command is handled.
INT_PTR CALLBACK ListPageProcedure(HWND page, UINT message, WPARAM, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog(page, static_cast<ListPage>(lparam));
    case WM_CLOSE: return OnClose(page);
    case WM_DESTROY: return OnDestroy(page);
    default: return FALSE;
  }
}

}  // namespace

std::array<HWND, kListPageCount> CreateListPages(HINSTANCE instance, HWND frame) {
  CreateDialogParamW(instance, kUnitListTemplate, frame, ListPageProcedure, static_cast<LPARAM>(ListPage::Units));
  CreateDialogParamW(instance, kJobListTemplate, frame, ListPageProcedure, static_cast<LPARAM>(ListPage::Jobs));
  return g_pages;
}

HWND ListPageWindow(ListPage page) { return PageHandle(page); }

void RefreshUnitList() {
  const auto event = SelectedEvent();
  if (!event) return;
  PreviewColumns& columns = PreviewEventColumns();
  RefreshCharacterColumn(Store(), *event, columns);
  ShowColumn(ListPage::Units, IDC_EDT_UNIT_01, columns.character, LabelTable::Characters);
}

void RefreshJobList() {
  const auto event = SelectedEvent();
  if (!event) return;
  const EventColumn jobs = ReadEventColumn(Store(), *event, FieldOf(UnitFieldId::Job).offset);
  ShowColumn(ListPage::Jobs, IDC_EDT_JOB_01, jobs, LabelTable::Jobs);
}

}  // namespace corvane::win32
