// The four unit edit pages: their creation, their dialog procedure, the working copy of
// the selected unit and ShowUnit.
#include <cstddef>

#include "corvane/corvane_editor.h"
#include "corvane/corvane_pages_fields.h"
#include "toolkit/win32/tool_shell.h"

namespace corvane::win32 {
namespace {

// The editor's single working copy of the selected record, for the whole run.
EntdUnit g_current_unit{};

// Each page records its handle when it initialises; null before and after.
std::array<HWND, kEditPageCount> g_pages{};

constexpr std::size_t IndexOf(EditPage page) { return static_cast<std::size_t>(page); }

BOOL OnInitDialog(EditPage page, HWND dialog) {
  g_pages[IndexOf(page)] = dialog;
  FindPageControls(page, dialog);
  AppendPageLists(page);
  RememberShownStates(page);
  // The raw byte page comes last, so every number field exists by now.
  if (page == EditPage::RawBytes) SetTypingLimits();
  return FALSE;  // the focus stays where it is
}

void OnClose(HWND dialog) { DestroyWindow(dialog); }

// A destroyed page is no longer offered messages.
void OnDestroy(EditPage page) {
  g_pages[IndexOf(page)] = nullptr;
  FindPageControls(page, nullptr);
  toolkit::win32::SetModelessDialog(kFirstEditPageOrder + IndexOf(page), nullptr);
}

// Dialog procedure of one edit page: commands are told apart by control id alone.
template <EditPage kPage>
INT_PTR CALLBACK PageProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog(kPage, dialog);
    case WM_COMMAND: OnFieldCommand(kPage, LOWORD(wparam)); return TRUE;
    case WM_CLOSE: OnClose(dialog); return TRUE;
    case WM_DESTROY: OnDestroy(kPage); return FALSE;
    default: return FALSE;
  }
}

struct PageTemplate {
  const wchar_t* name;
  DLGPROC procedure;
};

// In creation order: the placement page fills lists of the job page, and the raw byte
// page limits the number fields of the other three.
constexpr std::array<PageTemplate, kEditPageCount> kPageTemplates{{
    {L"IDD_DIALOG2", PageProcedure<EditPage::Character>},
    {L"IDD_DIALOG3", PageProcedure<EditPage::Job>},
    {L"IDD_DIALOG4", PageProcedure<EditPage::Placement>},
    {L"IDD_DIALOG5", PageProcedure<EditPage::RawBytes>},
}};

}  // namespace

EntdUnit& CurrentUnit() { return g_current_unit; }

std::array<HWND, kEditPageCount> CreateEditPages(HINSTANCE instance, HWND frame) {
  std::array<HWND, kEditPageCount> created{};
  for (std::size_t i = 0; i < kPageTemplates.size(); ++i) {
    created[i] = CreateDialogParamW(instance, kPageTemplates[i].name, frame, kPageTemplates[i].procedure, 0);
  }
  return created;
}

HWND EditPageWindow(EditPage page) { return g_pages[IndexOf(page)]; }

void ShowUnit() {
  // Without a valid event and slot selection nothing is shown anew.
  const std::optional<UnitLocation> location = SelectedUnitLocation();
  if (!location) return;
  g_current_unit = ReadUnit(Store(), *location);
  FillPages(g_current_unit);
}

}  // namespace corvane::win32
