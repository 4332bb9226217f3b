// The unit record field by field as the files store it: the columns of a dump and
// the names `kessa entd set` takes. A changed value reaches the record through the
// store rules of the field's controls (unit_fields.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane/entd_store.h"
#include "toolkit/result.h"

namespace corvane {

struct RecordField {
  std::string_view name;
  std::uint8_t offset;
  std::uint8_t width;  // 1, or 2 for a little-endian 16-bit field
};

inline constexpr std::size_t kRecordFieldCount = 37;
extern const std::array<RecordField, kRecordFieldCount> kRecordFields;

// The field of that name, or nullptr.
const RecordField* FindRecordField(std::string_view name);

// A value as the command line and CSV files give it: decimal, or hexadecimal after "0x"
// or "0X"; nothing for any other text.
std::optional<std::uint64_t> ParseRecordNumber(std::string_view text);

// The stored value of the field.
std::uint32_t RecordValue(const RecordField& field, const EntdUnit& unit);

// Stores value into the field the way the editor would: an unchanged value changes
// nothing; otherwise each control of the field whose part of the value differs applies
// its store rule (number fields clamp; a list takes the row that stores that value).
// A value that no row of a list stores, or one wider than the field, is refused and
// the record is left unchanged.
toolkit::Status StoreRecordValue(const RecordField& field, EntdUnit& unit, std::uint64_t value);

}  // namespace corvane
