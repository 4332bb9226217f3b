#include "corvane/record_fields.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "corvane/unit_fields.h"
#include "toolkit/byte_order.h"

namespace corvane {

const std::array<RecordField, kRecordFieldCount> kRecordFields{{
    {"character", 0x00, 1},       {"sexFlags", 0x01, 1},        {"name", 0x02, 1},
    {"level", 0x03, 1},           {"birthMonth", 0x04, 1},      {"birthDay", 0x05, 1},
    {"brave", 0x06, 1},           {"faith", 0x07, 1},           {"reachedJob", 0x08, 1},
    {"jobLevel", 0x09, 1},        {"job", 0x0A, 1},             {"secondaryAction", 0x0B, 1},
    {"reaction", 0x0C, 2},        {"support", 0x0E, 2},         {"movement", 0x10, 2},
    {"head", 0x12, 1},            {"body", 0x13, 1},            {"accessory", 0x14, 1},
    {"rightHand", 0x15, 1},       {"leftHand", 0x16, 1},        {"unionCode", 0x17, 1},
    {"placementFlags", 0x18, 1},  {"x", 0x19, 1},               {"y", 0x1A, 1},
    {"direction", 0x1B, 1},       {"opaque1C", 0x1C, 1},        {"forcedAction", 0x1D, 1},
    {"trophyItem", 0x1E, 1},      {"gil", 0x1F, 1},             {"opaque20", 0x20, 1},
    {"opaque21", 0x21, 1},        {"opaque22", 0x22, 1},        {"opaque23", 0x23, 1},
    {"opaque24", 0x24, 1},        {"opaque25", 0x25, 1},        {"opaque26", 0x26, 1},
    {"opaque27", 0x27, 1},
}};

const RecordField* FindRecordField(std::string_view name) {
  const auto found = std::find_if(kRecordFields.begin(), kRecordFields.end(),
                                  [name](const RecordField& field) { return field.name == name; });
  return found == kRecordFields.end() ? nullptr : &*found;
}

std::uint32_t RecordValue(const RecordField& field, const EntdUnit& unit) {
  return field.width == 2 ? toolkit::read_le16(unit, field.offset) : unit[field.offset];
}

namespace {

toolkit::Error Refusal(const RecordField& field, std::uint64_t value, const std::string& why) {
  return toolkit::MakeError(toolkit::ErrorCode::OutOfRange,
                            std::string(field.name) + " = " + std::to_string(value) + ": " + why);
}

std::vector<const UnitField*> ControlsOf(const RecordField& field) {
  std::vector<const UnitField*> controls;
  for (const UnitField& control : kUnitFields) {
    if (control.offset == field.offset) controls.push_back(&control);
  }
  return controls;
}

}  // namespace

toolkit::Status StoreRecordValue(const RecordField& field, EntdUnit& unit, std::uint64_t value) {
  if (value == RecordValue(field, unit)) return toolkit::Ok();
  const std::vector<const UnitField*> controls = ControlsOf(field);
  // A lone number field takes any number through its clamp, as typing would.
  if (controls.size() == 1 && controls[0]->kind == ControlKind::Number) {
    return StoreValue(*controls[0], unit, value);
  }
  const std::uint64_t widest = field.width == 2 ? 0xFFFF : 0xFF;
  if (value > widest) return Refusal(field, value, "wider than the field");

  EntdUnit changed = unit;
  EntdUnit wanted = unit;
  if (field.width == 2) {
    toolkit::write_le16(wanted, field.offset, static_cast<std::uint16_t>(value));
  } else {
    wanted[field.offset] = static_cast<std::uint8_t>(value);
  }
  for (const UnitField* control : controls) {
    const std::uint32_t bits = StoredBits(*control, wanted);
    if (bits == StoredBits(*control, unit)) continue;
    std::uint64_t input = bits != 0 ? 1 : 0;
    if (control->kind == ControlKind::List) {
      const auto& rows = control->row_values;
      const auto row = std::find(rows.begin(), rows.end(), bits);
      if (row == rows.end()) {
        return Refusal(field, value, "no row of the " + std::string(control->key) + " list stores " +
                                         std::to_string(bits));
      }
      input = static_cast<std::uint64_t>(row - rows.begin());
    }
    if (toolkit::Status stored = StoreValue(*control, changed, input); !stored) return stored;
  }
  unit = changed;
  return toolkit::Ok();
}

std::optional<std::uint64_t> ParseRecordNumber(std::string_view text) {
  std::string_view digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace corvane
