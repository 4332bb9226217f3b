#include "corvane/unit_field_text.h"

#include <cstdio>

#include "corvane/record_fields.h"

namespace corvane {
namespace {

std::string HexCode(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

std::uint32_t SetValue(const UnitField& field, const EntdUnit& unit) {
  const FieldDisplay shown = DisplayValue(field, unit);
  if (shown.kind == ControlKind::Check) return shown.value;
  if (const RecordField* record = FindRecordField(field.key)) return RecordValue(*record, unit);
  return shown.value;
}

std::string ShownText(const UnitField& field, const EntdUnit& unit) {
  const FieldDisplay shown = DisplayValue(field, unit);
  const std::uint32_t value = SetValue(field, unit);
  switch (shown.kind) {
    case ControlKind::List: {
      const std::string_view label = LabelsOf(field.table)[shown.value];
      if (FindRecordField(field.key) == nullptr) return std::to_string(value) + "  " + std::string(label);
      // Rows begin with the stored code in hexadecimal; written with 0x it is what set takes.
      const std::string code = HexCode(value).substr(2);
      if (label.starts_with(code) && (label.size() == code.size() || label[code.size()] == ' ')) {
        return "0x" + std::string(label);
      }
      return HexCode(value) + "  " + std::string(label);
    }
    case ControlKind::Number:
      if (field.hex_view) return std::to_string(value) + "  (" + HexViewText(static_cast<std::uint8_t>(value)) + "h)";
      return std::to_string(value);
    case ControlKind::Check: return shown.value != 0 ? "1  [x]" : "0  [ ]";
  }
  return {};
}

}  // namespace corvane
