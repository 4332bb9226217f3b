#include "corvane/corvane_pages_fields.h"

#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/corvane_list_fill.h"
#include "corvane/corvane_pages_controls.h"
#include "toolkit/win32/controls.h"
#include "toolkit/win32/text.h"

namespace corvane::win32 {
namespace {

namespace tw = toolkit::win32;

// What a control shows: the table row of a list (-1 without a selected row), the
// state of a check box, or the text of a number field.
struct ControlState {
  std::int64_t choice = -1;
  std::wstring text;
  friend bool operator==(const ControlState&, const ControlState&) = default;
};

// What each field's control showed after the last fill or the last change handled; a
// notification that leaves it so (focus, opening or closing a list) stores nothing.
std::array<ControlState, kUnitFieldCount> g_shown;

// Set while the pages are filled, whose own change notifications must not store.
bool g_filling = false;

const UnitField& FieldAt(std::size_t index) { return kUnitFields[index]; }

// The windows of each field's control and hexadecimal view while their page exists,
// looked up once: every lookup by id is a round trip to the window system.
struct FieldWindows {
  HWND control = nullptr;
  HWND hex_view = nullptr;
};
std::array<FieldWindows, kUnitFieldCount> g_windows;

HWND ControlOf(const FieldControl& control) { return g_windows[static_cast<std::size_t>(control.field)].control; }
HWND HexViewOf(const FieldControl& control) { return g_windows[static_cast<std::size_t>(control.field)].hex_view; }

// Each list item carries its table row, so a sorted list maps back to the same rows.
std::optional<std::int64_t> ListIndexOfRow(HWND list, std::uint32_t row) {
  const LRESULT count = ComboBox_GetCount(list);
  if (count == CB_ERR) return std::nullopt;
  if (static_cast<LRESULT>(row) < count && static_cast<std::uint32_t>(ComboBox_GetItemData(list, row)) == row) {
    return row;
  }
  for (LRESULT index = 0; index < count; ++index) {
    if (static_cast<std::uint32_t>(ComboBox_GetItemData(list, index)) == row) return index;
  }
  return std::nullopt;
}

ControlState ReadControl(HWND control, ControlKind kind) {
  ControlState state;
  switch (kind) {
    case ControlKind::List: {
      const LRESULT index = ComboBox_GetCurSel(control);
      if (index != CB_ERR) state.choice = static_cast<std::int64_t>(ComboBox_GetItemData(control, index));
      break;
    }
    case ControlKind::Check: state.choice = Button_GetCheck(control) == BST_CHECKED ? 1 : 0; break;
    case ControlKind::Number: state.text = tw::GetText(control); break;
  }
  return state;
}

// The store rule's input for what the control shows; nothing for a list without a
// selected row or a number field holding more than digits (pasted text).
std::optional<std::uint64_t> InputOf(const ControlState& state, ControlKind kind) {
  switch (kind) {
    case ControlKind::List:
      if (state.choice < 0) return std::nullopt;
      return static_cast<std::uint64_t>(state.choice);
    case ControlKind::Check: return static_cast<std::uint64_t>(state.choice);
    case ControlKind::Number: return ParseNumberText(tw::Narrow(state.text));
  }
  return std::nullopt;
}

void ShowHexView(const FieldControl& control, const EntdUnit& unit) {
  HWND view = HexViewOf(control);
  if (view != nullptr) tw::SetUtf8Text(view, HexViewText(unit[FieldAt(static_cast<std::size_t>(control.field)).offset]));
}

void ShowField(const FieldControl& control, const EntdUnit& unit) {
  HWND window = ControlOf(control);
  if (window == nullptr) return;
  const UnitField& field = FieldAt(static_cast<std::size_t>(control.field));
  const FieldDisplay shown = DisplayValue(field, unit);
  switch (shown.kind) {
    case ControlKind::List:
      ComboBox_SetCurSel(window, ListIndexOfRow(window, shown.value).value_or(-1));
      break;
    case ControlKind::Check: Button_SetCheck(window, shown.value != 0 ? BST_CHECKED : BST_UNCHECKED); break;
    case ControlKind::Number: tw::SetNumberText(window, shown.value); break;
  }
  ShowHexView(control, unit);
  g_shown[static_cast<std::size_t>(control.field)] = ReadControl(window, field.kind);
}

void RunFollowUp(FollowUp follow_up) {
  switch (follow_up) {
    case FollowUp::None: break;
    case FollowUp::RefreshUnitListAndPreview:
      RefreshUnitList();
      RedrawMapPreview();
      break;
    case FollowUp::RefreshJobList: RefreshJobList(); break;
    case FollowUp::RedrawPreview: RedrawMapPreview(); break;
  }
}

}  // namespace

void FindPageControls(EditPage page, HWND dialog) {
  for (const FieldControl& control : kFieldControls) {
    if (control.page != page) continue;
    FieldWindows& windows = g_windows[static_cast<std::size_t>(control.field)];
    windows.control = dialog != nullptr ? GetDlgItem(dialog, control.control_id) : nullptr;
    windows.hex_view = dialog != nullptr && control.hex_view_id != kNoHexView ? GetDlgItem(dialog, control.hex_view_id)
                                                                              : nullptr;
  }
}

void AppendPageLists(EditPage page) {
  std::vector<LabelTable> appended;
  for (const FieldControl& first : kFieldControls) {
    const LabelTable table = FieldAt(static_cast<std::size_t>(first.field)).table;
    if (table == LabelTable::None || PageFillingTable(table) != page) continue;
    if (std::find(appended.begin(), appended.end(), table) != appended.end()) continue;
    appended.push_back(table);

    std::vector<HWND> lists;
    for (const FieldControl& control : kFieldControls) {
      if (FieldAt(static_cast<std::size_t>(control.field)).table != table) continue;
      if (HWND list = ControlOf(control); list != nullptr) lists.push_back(list);
    }
    const auto labels = LabelsOf(table);
    std::size_t characters = 0;  // UTF-8 bytes, never fewer than the UTF-16 units
    for (const std::string_view label : labels) characters += label.size();
    std::vector<std::unique_ptr<const ListFill>> fills;
    for (HWND list : lists) {
      fills.push_back(std::make_unique<const ListFill>(list, CB_INITSTORAGE, labels.size(), characters));
    }
    for (std::size_t row = 0; row < labels.size(); ++row) {
      const std::wstring label = tw::Widen(labels[row]);
      for (HWND list : lists) {
        const int index = ComboBox_AddString(list, label.c_str());
        if (index >= 0) ComboBox_SetItemData(list, index, row);
      }
    }
  }
}

void RememberShownStates(EditPage page) {
  for (const FieldControl& control : kFieldControls) {
    HWND window = control.page == page ? ControlOf(control) : nullptr;
    if (window != nullptr) {
      g_shown[static_cast<std::size_t>(control.field)] =
          ReadControl(window, FieldAt(static_cast<std::size_t>(control.field)).kind);
    }
  }
}

void SetTypingLimits() {
  for (const FieldControl& control : kFieldControls) {
    const UnitField& field = FieldAt(static_cast<std::size_t>(control.field));
    HWND window = ControlOf(control);
    if (field.kind == ControlKind::Number && window != nullptr) Edit_LimitText(window, field.digits);
  }
}

void FillPages(const EntdUnit& unit) {
  g_filling = true;
  for (const FieldControl& control : kFieldControls) ShowField(control, unit);
  g_filling = false;
}

void OnFieldCommand(EditPage page, int control_id) {
  if (g_filling) return;
  const std::optional<std::size_t> index = FieldIndexOfControl(page, control_id);
  if (!index) return;  // labels, group boxes and the hexadecimal views
  const FieldControl& control = kFieldControls[*index];
  const UnitField& field = FieldAt(*index);
  HWND window = ControlOf(control);
  if (window == nullptr) return;

  ControlState now = ReadControl(window, field.kind);
  if (now == g_shown[*index]) return;
  const std::optional<std::uint64_t> input = InputOf(now, field.kind);
  g_shown[*index] = std::move(now);
  const std::optional<UnitLocation> location = SelectedUnitLocation();
  if (!input || !location) return;

  EntdUnit& unit = CurrentUnit();
  if (!StoreValue(field, unit, *input)) return;
  StoreField(Store(), *location, field, unit);
  ShowHexView(control, unit);
  RunFollowUp(field.follow_up);
}

}  // namespace corvane::win32
