// TEMPORARY stand-in for the edit pages, linked only while their own sources are not
// in the build: no pages, and a working copy loaded from the store.
#include "corvane/corvane_editor.h"

namespace corvane::win32 {

EntdUnit& CurrentUnit() {
  static EntdUnit unit{};
  return unit;
}

std::array<HWND, kEditPageCount> CreateEditPages(HINSTANCE, HWND) { return {}; }

HWND EditPageWindow(EditPage) { return nullptr; }

void ShowUnit() {
  if (const auto unit = SelectedUnitLocation()) CurrentUnit() = ReadUnit(Store(), *unit);
}

}  // namespace corvane::win32
