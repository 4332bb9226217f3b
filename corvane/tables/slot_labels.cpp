// Unit slot list: row n is slot n of the selected event.
#include "corvane/tables/label_tables.h"

namespace corvane {

const std::array<std::string_view, kSlotRows> kSlotLabels{
    "ユニットNo1",
    "ユニットNo2",
    "ユニットNo3",
    "ユニットNo4",
    "ユニットNo5",
    "ユニットNo6",
    "ユニットNo7",
    "ユニットNo8",
    "ユニットNo9",
    "ユニットNo10",
    "ユニットNo11",
    "ユニットNo12",
    "ユニットNo13",
    "ユニットNo14",
    "ユニットNo15",
    "ユニットNo16",
};

}  // namespace corvane
