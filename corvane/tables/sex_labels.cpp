// Sexes: the sex bits 7-5 of byte 01h; row 4 stands for any other pattern.
#include "corvane/tables/label_tables.h"

namespace corvane {

const std::array<std::string_view, kSexRows> kSexLabels{
    "男",
    "女",
    "モンスター",
    "未定 数値0",
    "????",
};

}  // namespace corvane
