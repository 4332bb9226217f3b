// Birth days: rows 0-31 store their index, row 32 stands for any other value, row 33 is random (FEh).
#include "corvane/tables/label_tables.h"

namespace corvane {

const std::array<std::string_view, kDayRows> kDayLabels{
    "00 ?日",
    "01 1日",
    "02 2日",
    "03 3日",
    "04 4日",
    "05 5日",
    "06 6日",
    "07 7日",
    "08 8日",
    "09 9日",
    "0A 10日",
    "0B 11日",
    "0C 12日",
    "0D 13日",
    "0E 14日",
    "0F 15日",
    "10 16日",
    "11 17日",
    "12 18日",
    "13 19日",
    "14 20日",
    "15 21日",
    "16 22日",
    "17 23日",
    "18 24日",
    "19 25日",
    "1A 26日",
    "1B 27日",
    "1C 28日",
    "1D 29日",
    "1E 30日",
    "1F 31日",
    "20 ????",
    "21 ランダム",
};

}  // namespace corvane
