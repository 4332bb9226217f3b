// The generic work of the edit pages over the field table: filling their lists, setting
// the typing limits, showing a unit and storing what the user changed.
#pragma once

#include "corvane/corvane_editor.h"

namespace corvane::win32 {

// Looks up the controls of page's fields in dialog, the page just made, or forgets them
// when dialog is null.
void FindPageControls(EditPage page, HWND dialog);

// Appends, row by row, every label table that page fills to all lists showing it.
void AppendPageLists(EditPage page);

// Takes what the controls of page show as their state before any unit is shown.
void RememberShownStates(EditPage page);

// Sets the typing limit of every number field of the four pages.
void SetTypingLimits();

// Shows unit on the pages that exist, by the display rules; runs no store rule.
void FillPages(const EntdUnit& unit);

// A command from a control of page, whatever its notification: when the control's value
// differs from what it showed, applies the field's store rule to CurrentUnit, copies the
// field into the store and runs the field's follow-up.
void OnFieldCommand(EditPage page, int control_id);

}  // namespace corvane::win32
