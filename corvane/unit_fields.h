// The editor's fields of a unit record: one row per control (list, number field or
// check box) with its place in the record, its display rule (stored value to row, number
// or check state) and its store rule (row, typed number or check state to stored value).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvane/entd_store.h"
#include "corvane/tables/label_tables.h"
#include "toolkit/result.h"

namespace corvane {

enum class ControlKind : std::uint8_t {
  List,    // a drop-down list: the value is a row index
  Number,  // a decimal number field
  Check,   // a check box owning one bit
};

// What the editor refreshes after the field was stored.
enum class FollowUp : std::uint8_t {
  None,
  RefreshUnitListAndPreview,  // the character column changed
  RefreshJobList,             // the job column changed
  RedrawPreview,              // the enemy bit or a coordinate changed
};

// How a typed number becomes the stored value.
enum class NumberRule : std::uint8_t {
  ClampToMax,  // anything above number_max gives number_max
  BraveFaith,  // 0-100 and 254 as typed, any other number gives 100
};

struct UnitField {
  std::string_view key;    // name on the command line, e.g. "level", "sexFlags.guest"
  std::string_view label;  // the control's label on its page
  std::uint8_t offset;     // first byte in the record
  std::uint8_t width;      // 1, or 2 for a little-endian 16-bit field
  std::uint16_t mask;      // the bits of the field this control owns
  ControlKind kind;
  FollowUp follow_up;
  // Lists: the rows, the value each row stores, and the row shown for a value
  // that no row stores (-1 when every value has a row).
  LabelTable table;
  std::span<const std::uint16_t> row_values;
  std::int16_t other_row;
  // Number fields: the store rule, its upper limit, the typing limit in digits, and
  // whether a hexadecimal view of the byte stands beside the field.
  NumberRule number_rule;
  std::uint16_t number_max;
  std::uint8_t digits;
  bool hex_view;
};

// The ability number that row 0 of the reaction, support and movement lists stands for.
inline constexpr std::uint16_t kAbilityBase = 0x1A0;

// Every field in record order, flag bits from the highest.
enum class UnitFieldId : std::uint8_t {
  Character, Sex, AllyAfterBattle, InheritGuestData, StatusHidden, SexFlagUnknown02, GuestMarker,
  Name, Level, BirthMonth, BirthDay, Brave, Faith,
  ReachedJob, JobLevel, Job, SecondaryAction, Reaction, Support, Movement,
  Head, Body, Accessory, RightHand, LeftHand,
  UnionCode, Appears, RandomAppearance, PlacementUnknown20, Enemy, Controllable, Unconscious,
  PlacementUnknown02, PlacementUnknown01, X, Y, Direction, Opaque1C, ForcedAction, TrophyItem, Gil,
  Opaque20, Opaque21, Opaque22, Opaque23, Opaque24, Opaque25, Opaque26, Opaque27,
};
inline constexpr std::size_t kUnitFieldCount = 49;

extern const std::array<UnitField, kUnitFieldCount> kUnitFields;

const UnitField& FieldOf(UnitFieldId id);
// The field of that key, or nullptr.
const UnitField* FindUnitField(std::string_view key);

// The field's bits as stored (masked, not shifted).
std::uint32_t StoredBits(const UnitField& field, const EntdUnit& unit);

// What the control shows: a row index, a number, or 0/1 for a check box.
struct FieldDisplay {
  ControlKind kind;
  std::uint32_t value;
};

// The display rule: never changes the record.
FieldDisplay DisplayValue(const UnitField& field, const EntdUnit& unit);

// The store rule: input is a row index (list), a typed number (number field) or
// 0/1 (check box); the result is written into the field's bits of unit, all other
// bits kept. A row outside the list is refused and changes nothing.
toolkit::Status StoreValue(const UnitField& field, EntdUnit& unit, std::uint64_t input);

// A number field's text as a number: empty text is 0, digits only, saturating far
// above every field's limit; nothing for any other text.
std::optional<std::uint64_t> ParseNumberText(std::string_view text);

// The hexadecimal view of a raw byte: uppercase, no leading zeros ("AB", "0").
std::string HexViewText(std::uint8_t value);

// Copies the field's bytes (the whole flag byte for a bit) from unit into the store.
void StoreField(EntdStore& store, UnitLocation location, const UnitField& field, const EntdUnit& unit);

// Quick setup: job level 8, second action ability FEh, the three abilities 1FEh and
// the five equipment slots FEh, all random.
void ApplyQuickSetup(EntdUnit& unit);

// Copies the bytes quick setup sets (09h and 0Bh-16h) from unit into the store;
// the job byte 0Ah and all other bytes stay as they are.
void StoreQuickSetup(EntdStore& store, UnitLocation location, const EntdUnit& unit);

}  // namespace corvane
