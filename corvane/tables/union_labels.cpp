// Unions: rows 0-4 carry names, rows 5-8 the code and one space; row 8 also stands for any higher value.
#include "corvane/tables/label_tables.h"

namespace corvane {

const std::array<std::string_view, kUnionRows> kUnionLabels{
    "00 神竜騎士団",
    "01 北天騎士団",
    "02 南天騎士団",
    "03 骸旅団",
    "04 その他の騎士団",
    "05 ",
    "06 ",
    "07 ",
    "08 ",
};

}  // namespace corvane
