// A unit field's value as the command line shows it and "kessa entd set" takes it back.
#pragma once

#include <cstdint>
#include <string>

#include "corvane/unit_fields.h"

namespace corvane {

// The value "kessa entd set KEY=VALUE" takes: the record field's stored value, a check
// box's 0 or 1, the sex list's row.
std::uint32_t SetValue(const UnitField& field, const EntdUnit& unit);

// SetValue as text, then what the field's control shows where that says more: the list
// row's label (its leading code is the value itself) or the check box.
std::string ShownText(const UnitField& field, const EntdUnit& unit);

}  // namespace corvane
