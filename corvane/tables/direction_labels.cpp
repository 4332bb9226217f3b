// Directions: rows 0-3 store 0-3, rows 4-7 the upper-level forms 80h-83h, row 8 any other value.
#include "corvane/tables/label_tables.h"

namespace corvane {

const std::array<std::string_view, kDirectionRows> kDirectionLabels{
    "00 南",
    "01 西",
    "02 北",
    "03 東",
    "04 南 上段",
    "05 西 上段",
    "06 北 上段",
    "07 東 上段",
    "08 ?",
};

}  // namespace corvane
