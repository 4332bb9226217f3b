// Birth months: rows 0-12 store their index, row 13 stands for any other value, row 14 is random (FEh).
#include "corvane/tables/label_tables.h"

namespace corvane {

const std::array<std::string_view, kMonthRows> kMonthLabels{
    "00 ?月",
    "01 1月",
    "02 2月",
    "03 3月",
    "04 4月",
    "05 5月",
    "06 6月",
    "07 7月",
    "08 8月",
    "09 9月",
    "0A 10月",
    "0B 11月",
    "0C 12月",
    "0D ????",
    "0E ランダム",
};

}  // namespace corvane
