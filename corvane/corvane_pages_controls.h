// Where each unit field lives on the edit pages: its page and its control, one row per
// row of the field table, in the same order.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "corvane/corvane_editor.h"
#include "corvane/corvane_pages_resource.h"
#include "corvane/unit_fields.h"

namespace corvane::win32 {

struct FieldControl {
  UnitFieldId field;
  EditPage page;
  int control_id;
  int hex_view_id;  // the raw byte page's hexadecimal view beside the field, or 0
};

inline constexpr int kNoHexView = 0;

inline constexpr std::array<FieldControl, kUnitFieldCount> kFieldControls{{
    {UnitFieldId::Character, EditPage::Character, IDC_CMB_CHARACTER, kNoHexView},
    {UnitFieldId::Sex, EditPage::Character, IDC_CMB_SEX, kNoHexView},
    {UnitFieldId::AllyAfterBattle, EditPage::Character, IDC_CHK_ALLY_AFTER_BATTLE, kNoHexView},
    {UnitFieldId::InheritGuestData, EditPage::Character, IDC_CHK_INHERIT_GUEST_DATA, kNoHexView},
    {UnitFieldId::StatusHidden, EditPage::Character, IDC_CHK_STATUS_HIDDEN, kNoHexView},
    {UnitFieldId::SexFlagUnknown02, EditPage::Character, IDC_CHK_SEX_UNKNOWN_02, kNoHexView},
    {UnitFieldId::GuestMarker, EditPage::Character, IDC_CHK_GUEST_MARKER, kNoHexView},
    {UnitFieldId::Name, EditPage::Character, IDC_CMB_NAME, kNoHexView},
    {UnitFieldId::Level, EditPage::Character, IDC_EDT_LEVEL, kNoHexView},
    {UnitFieldId::BirthMonth, EditPage::Character, IDC_CMB_BIRTH_MONTH, kNoHexView},
    {UnitFieldId::BirthDay, EditPage::Character, IDC_CMB_BIRTH_DAY, kNoHexView},
    {UnitFieldId::Brave, EditPage::Character, IDC_EDT_BRAVE, kNoHexView},
    {UnitFieldId::Faith, EditPage::Character, IDC_EDT_FAITH, kNoHexView},
    {UnitFieldId::ReachedJob, EditPage::Job, IDC_CMB_REACHED_JOB, kNoHexView},
    {UnitFieldId::JobLevel, EditPage::Job, IDC_EDT_JOB_LEVEL, kNoHexView},
    {UnitFieldId::Job, EditPage::Job, IDC_CMB_JOB, kNoHexView},
    {UnitFieldId::SecondaryAction, EditPage::Job, IDC_CMB_SECONDARY_ACTION, kNoHexView},
    {UnitFieldId::Reaction, EditPage::Job, IDC_CMB_REACTION, kNoHexView},
    {UnitFieldId::Support, EditPage::Job, IDC_CMB_SUPPORT, kNoHexView},
    {UnitFieldId::Movement, EditPage::Job, IDC_CMB_MOVEMENT, kNoHexView},
    {UnitFieldId::Head, EditPage::Job, IDC_CMB_HEAD, kNoHexView},
    {UnitFieldId::Body, EditPage::Job, IDC_CMB_BODY, kNoHexView},
    {UnitFieldId::Accessory, EditPage::Job, IDC_CMB_ACCESSORY, kNoHexView},
    {UnitFieldId::RightHand, EditPage::Job, IDC_CMB_RIGHT_HAND, kNoHexView},
    {UnitFieldId::LeftHand, EditPage::Job, IDC_CMB_LEFT_HAND, kNoHexView},
    {UnitFieldId::UnionCode, EditPage::Placement, IDC_CMB_UNION, kNoHexView},
    {UnitFieldId::Appears, EditPage::Placement, IDC_CHK_APPEARS, kNoHexView},
    {UnitFieldId::RandomAppearance, EditPage::Placement, IDC_CHK_RANDOM_APPEARANCE, kNoHexView},
    {UnitFieldId::PlacementUnknown20, EditPage::Placement, IDC_CHK_PLACEMENT_UNKNOWN_20, kNoHexView},
    {UnitFieldId::Enemy, EditPage::Placement, IDC_CHK_ENEMY, kNoHexView},
    {UnitFieldId::Controllable, EditPage::Placement, IDC_CHK_CONTROLLABLE, kNoHexView},
    {UnitFieldId::Unconscious, EditPage::Placement, IDC_CHK_UNCONSCIOUS, kNoHexView},
    {UnitFieldId::PlacementUnknown02, EditPage::Placement, IDC_CHK_PLACEMENT_UNKNOWN_02, kNoHexView},
    {UnitFieldId::PlacementUnknown01, EditPage::Placement, IDC_CHK_PLACEMENT_UNKNOWN_01, kNoHexView},
    {UnitFieldId::X, EditPage::Placement, IDC_EDT_X, kNoHexView},
    {UnitFieldId::Y, EditPage::Placement, IDC_EDT_Y, kNoHexView},
    {UnitFieldId::Direction, EditPage::Placement, IDC_CMB_DIRECTION, kNoHexView},
    {UnitFieldId::Opaque1C, EditPage::Placement, IDC_EDT_OPAQUE_1C, kNoHexView},
    {UnitFieldId::ForcedAction, EditPage::Placement, IDC_CMB_FORCED_ACTION, kNoHexView},
    {UnitFieldId::TrophyItem, EditPage::Placement, IDC_CMB_TROPHY_ITEM, kNoHexView},
    {UnitFieldId::Gil, EditPage::Placement, IDC_EDT_GIL, kNoHexView},
    {UnitFieldId::Opaque20, EditPage::RawBytes, IDC_EDT_RAW_20, IDC_EDT_HEX_20},
    {UnitFieldId::Opaque21, EditPage::RawBytes, IDC_EDT_RAW_21, IDC_EDT_HEX_21},
    {UnitFieldId::Opaque22, EditPage::RawBytes, IDC_EDT_RAW_22, IDC_EDT_HEX_22},
    {UnitFieldId::Opaque23, EditPage::RawBytes, IDC_EDT_RAW_23, IDC_EDT_HEX_23},
    {UnitFieldId::Opaque24, EditPage::RawBytes, IDC_EDT_RAW_24, IDC_EDT_HEX_24},
    {UnitFieldId::Opaque25, EditPage::RawBytes, IDC_EDT_RAW_25, IDC_EDT_HEX_25},
    {UnitFieldId::Opaque26, EditPage::RawBytes, IDC_EDT_RAW_26, IDC_EDT_HEX_26},
    {UnitFieldId::Opaque27, EditPage::RawBytes, IDC_EDT_RAW_27, IDC_EDT_HEX_27},
}};

// The row of each field sits at the field's own index, and no control id repeats.
constexpr bool ControlTableIsConsistent() {
  for (std::size_t i = 0; i < kFieldControls.size(); ++i) {
    if (static_cast<std::size_t>(kFieldControls[i].field) != i) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kFieldControls[j].control_id == kFieldControls[i].control_id) return false;
      if (kFieldControls[i].hex_view_id != kNoHexView &&
          (kFieldControls[j].hex_view_id == kFieldControls[i].hex_view_id ||
           kFieldControls[j].control_id == kFieldControls[i].hex_view_id)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(ControlTableIsConsistent());

// The field whose control on page has this id (hexadecimal views have none).
constexpr std::optional<std::size_t> FieldIndexOfControl(EditPage page, int control_id) {
  for (std::size_t i = 0; i < kFieldControls.size(); ++i) {
    if (kFieldControls[i].page == page && kFieldControls[i].control_id == control_id) return i;
  }
  return std::nullopt;
}

// A table shared by lists on several pages is appended by the page created last among
// them, since only then do all its lists exist (the placement page fills the job page's
// action ability and equipment lists).
inline EditPage PageFillingTable(LabelTable table) {
  EditPage filler = EditPage::Character;
  for (const FieldControl& control : kFieldControls) {
    if (kUnitFields[static_cast<std::size_t>(control.field)].table == table && control.page > filler) {
      filler = control.page;
    }
  }
  return filler;
}

}  // namespace corvane::win32
