// Reached jobs: row 0 is the main job, rows 1-19 the generic jobs, row 20 any other value.
// Several labels end in one space, as the game lists them.
#include "corvane/tables/label_tables.h"

namespace corvane {

const std::array<std::string_view, kReachedJobRows> kReachedJobLabels{
    "00 主ジョブ",
    "01 アイテム士",
    "02 ナイト ",
    "03 弓使い ",
    "04 モンク ",
    "05 白魔道士 ",
    "06 黒魔道士",
    "07 時魔道士 ",
    "08 召喚士 ",
    "09 シーフ ",
    "0A 話術士",
    "0B 陰陽士",
    "0C 風水士",
    "0D 竜騎士 ",
    "0E 侍 ",
    "0F 忍者 ",
    "10 算術 ",
    "11 吟遊 ",
    "12 踊り子 ",
    "13 ものまね士 ",
    "14 ????????",
};

}  // namespace corvane
