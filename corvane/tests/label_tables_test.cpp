#include "corvane/tables/label_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace corvane {
namespace {

std::string Hex(std::size_t value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*zX", digits, value);
  return text;
}

// Number of UTF-16 code units of a UTF-8 text (4-byte sequences take two).
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;
    if ((c & 0xF8) == 0xF0) ++units;
  }
  return units;
}

struct TableCase {
  LabelTable table;
  std::size_t rows;
  int code_digits;       // hex digits of the code each label begins with
  std::size_t code_base; // code of row 0
};

const TableCase kFieldTables[] = {
    {LabelTable::Characters, 256, 2, 0},  {LabelTable::Sexes, 5, 0, 0},     {LabelTable::Names, 256, 2, 0},
    {LabelTable::Months, 15, 2, 0},       {LabelTable::Days, 34, 2, 0},     {LabelTable::ReachedJobs, 21, 2, 0},
    {LabelTable::Jobs, 256, 2, 0},        {LabelTable::ActionAbilities, 256, 2, 0},
    {LabelTable::ReactionAbilities, 96, 3, 0x1A0},
    {LabelTable::Items, 256, 2, 0},       {LabelTable::Unions, 9, 2, 0},    {LabelTable::Directions, 9, 2, 0},
};

TEST(LabelTablesTest, EveryFieldTableHasItsRowCountAndEachRowBeginsWithItsCode) {
  for (const TableCase& c : kFieldTables) {
    const auto labels = LabelsOf(c.table);
    ASSERT_EQ(labels.size(), c.rows) << static_cast<int>(c.table);
    if (c.code_digits == 0) continue;
    for (std::size_t row = 0; row < labels.size(); ++row) {
      const std::string code = Hex(c.code_base + row, c.code_digits);
      const std::string_view label = labels[row];
      EXPECT_TRUE(label.substr(0, code.size()) == code && (label.size() == code.size() || label[code.size()] == ' '))
          << "row " << row << ": '" << label << "'";
    }
  }
  EXPECT_TRUE(LabelsOf(LabelTable::None).empty());
}

TEST(LabelTablesTest, LabelsFitTheOverviewBuffer) {
  for (const TableCase& c : kFieldTables) {
    for (std::string_view label : LabelsOf(c.table)) EXPECT_LT(Utf16Length(label), 128u) << label;
  }
}

struct RowCase {
  LabelTable table;
  std::size_t row;
  std::string_view label;
};

// Every row the label tables' format quotes, byte for byte.
const RowCase kQuotedRows[] = {
    {LabelTable::Characters, 0x00, "00 未定"},
    {LabelTable::Characters, 0x11, "11 ダークナイト(汎用)"},
    {LabelTable::Characters, 0x14, "14 クレリック(汎用)"},
    {LabelTable::Characters, 0x19, "19 天道士(汎用)"},
    {LabelTable::Characters, 0x2F, "2F ディバインナイト(汎用)"},
    {LabelTable::Characters, 0x34, "34 ホーリーナイト(汎用)"},
    {LabelTable::Characters, 0x3A, "3A ソルカノン(A)"},
    {LabelTable::Characters, 0x3F, "3F かえん砲"},
    {LabelTable::Characters, 0x4A, "4A"},
    {LabelTable::Characters, 0x7F, "7F"},
    {LabelTable::Characters, 0x80, "80 男性汎用"},
    {LabelTable::Characters, 0x81, "81 女性汎用"},
    {LabelTable::Characters, 0x82, "82 モンスター汎用"},
    {LabelTable::Characters, 0x83, "83 ????????"},
    {LabelTable::Characters, 0x84, "84 "},
    {LabelTable::Characters, 0x9A, "9A "},
    {LabelTable::Characters, 0x9B, "9B"},
    {LabelTable::Characters, 0xFF, "FF"},
    {LabelTable::Sexes, 0, "男"},
    {LabelTable::Sexes, 1, "女"},
    {LabelTable::Sexes, 2, "モンスター"},
    {LabelTable::Sexes, 3, "未定 数値0"},
    {LabelTable::Sexes, 4, "????"},
    {LabelTable::Names, 0x00, "00 未定"},
    {LabelTable::Names, 0x35, "35"},
    {LabelTable::Names, 0xFD, "FD"},
    {LabelTable::Names, 0xFE, "FE ????"},
    {LabelTable::Names, 0xFF, "FF ランダム"},
    {LabelTable::Months, 0, "00 ?月"},
    {LabelTable::Months, 1, "01 1月"},
    {LabelTable::Months, 2, "02 2月"},
    {LabelTable::Months, 3, "03 3月"},
    {LabelTable::Months, 4, "04 4月"},
    {LabelTable::Months, 5, "05 5月"},
    {LabelTable::Months, 6, "06 6月"},
    {LabelTable::Months, 7, "07 7月"},
    {LabelTable::Months, 8, "08 8月"},
    {LabelTable::Months, 9, "09 9月"},
    {LabelTable::Months, 10, "0A 10月"},
    {LabelTable::Months, 11, "0B 11月"},
    {LabelTable::Months, 12, "0C 12月"},
    {LabelTable::Months, 13, "0D ????"},
    {LabelTable::Months, 14, "0E ランダム"},
    {LabelTable::Days, 0, "00 ?日"},
    {LabelTable::Days, 1, "01 1日"},
    {LabelTable::Days, 10, "0A 10日"},
    {LabelTable::Days, 31, "1F 31日"},
    {LabelTable::Days, 32, "20 ????"},
    {LabelTable::Days, 33, "21 ランダム"},
    {LabelTable::ReachedJobs, 0, "00 主ジョブ"},
    {LabelTable::ReachedJobs, 1, "01 アイテム士"},
    {LabelTable::ReachedJobs, 2, "02 ナイト "},
    {LabelTable::ReachedJobs, 3, "03 弓使い "},
    {LabelTable::ReachedJobs, 4, "04 モンク "},
    {LabelTable::ReachedJobs, 5, "05 白魔道士 "},
    {LabelTable::ReachedJobs, 6, "06 黒魔道士"},
    {LabelTable::ReachedJobs, 7, "07 時魔道士 "},
    {LabelTable::ReachedJobs, 8, "08 召喚士 "},
    {LabelTable::ReachedJobs, 9, "09 シーフ "},
    {LabelTable::ReachedJobs, 10, "0A 話術士"},
    {LabelTable::ReachedJobs, 11, "0B 陰陽士"},
    {LabelTable::ReachedJobs, 12, "0C 風水士"},
    {LabelTable::ReachedJobs, 13, "0D 竜騎士 "},
    {LabelTable::ReachedJobs, 14, "0E 侍 "},
    {LabelTable::ReachedJobs, 15, "0F 忍者 "},
    {LabelTable::ReachedJobs, 16, "10 算術 "},
    {LabelTable::ReachedJobs, 17, "11 吟遊 "},
    {LabelTable::ReachedJobs, 18, "12 踊り子 "},
    {LabelTable::ReachedJobs, 19, "13 ものまね士 "},
    {LabelTable::ReachedJobs, 20, "14 ????????"},
    {LabelTable::Jobs, 0x00, "00 ????????"},
    {LabelTable::Jobs, 0x4A, "4A 見習い戦士"},
    {LabelTable::Jobs, 0x4B, "4B アイテム士"},
    {LabelTable::Jobs, 0x5D, "5D ものまね士"},
    {LabelTable::Jobs, 0x5E, "5E チョコボ"},
    {LabelTable::Jobs, 0x61, "61 ゴブリン"},
    {LabelTable::Jobs, 0x88, "88 ドラゴン"},
    {LabelTable::Jobs, 0x92, "92 ジョブ予約"},
    {LabelTable::Jobs, 0x93, "93 ジョブ予約"},
    {LabelTable::Jobs, 0x94, "94 ジョブ予約"},
    {LabelTable::Jobs, 0x95, "95 ジョブ予約"},
    {LabelTable::Jobs, 0x9B, "9B"},
    {LabelTable::Jobs, 0xFE, "FE ????"},
    {LabelTable::Jobs, 0xFF, "FF ????"},
    {LabelTable::ActionAbilities, 0x00, "00 なし"},
    {LabelTable::ActionAbilities, 0x01, "01 たたかう"},
    {LabelTable::ActionAbilities, 0x02, "02 防御"},
    {LabelTable::ActionAbilities, 0x03, "03 装備変更"},
    {LabelTable::ActionAbilities, 0x06, "06 アイテム"},
    {LabelTable::ActionAbilities, 0x0A, "0A 白魔法"},
    {LabelTable::ActionAbilities, 0x0B, "0B 黒魔法"},
    {LabelTable::ActionAbilities, 0x0C, "0C 時魔法"},
    {LabelTable::ActionAbilities, 0x0D, "0D 召喚魔法"},
    {LabelTable::ActionAbilities, 0x4D, "4D"},
    {LabelTable::ActionAbilities, 0xFE, "FE ランダム"},
    {LabelTable::ActionAbilities, 0xFF, "FF ????"},
    {LabelTable::ReactionAbilities, 0, "1A0  ????????"},
    {LabelTable::ReactionAbilities, 1, "1A1  ????????"},
    {LabelTable::ReactionAbilities, 2, "1A2  ????????"},
    {LabelTable::ReactionAbilities, 3, "1A3  ????????"},
    {LabelTable::ReactionAbilities, 4, "1A4  ????????"},
    {LabelTable::ReactionAbilities, 5, "1A5  ????????"},
    {LabelTable::ReactionAbilities, 6, "1A6 Ａセーブ"},
    {LabelTable::ReactionAbilities, 0x0A, "1AA 警戒"},
    {LabelTable::ReactionAbilities, 0x1B, "1BB ????"},
    {LabelTable::ReactionAbilities, 0x26, "1C6 重装備可能"},
    {LabelTable::ReactionAbilities, 0x30, "1D0 取得ＥｘｐＵＰ"},
    {LabelTable::ReactionAbilities, 0x41, "1E1 ????"},
    {LabelTable::ReactionAbilities, 0x44, "1E4 ????"},
    {LabelTable::ReactionAbilities, 0x45, "1E5 ????"},
    {LabelTable::ReactionAbilities, 0x46, "1E6 Ｍｏｖｅ＋１"},
    {LabelTable::ReactionAbilities, 0x4C, "1EC 高低差無視"},
    {LabelTable::ReactionAbilities, 0x5D, "1FD アイテム発見移動"},
    {LabelTable::ReactionAbilities, 0x5E, "1FE ランダム"},
    {LabelTable::ReactionAbilities, 0x5F, "1FF ????????"},
    {LabelTable::Items, 0x00, "00 ????????"},
    {LabelTable::Items, 0x01, "01 ダガー"},
    {LabelTable::Items, 0x13, "13 ブロードソード"},
    {LabelTable::Items, 0x33, "33 ロッド"},
    {LabelTable::Items, 0x81, "81 バックラー"},
    {LabelTable::Items, 0x90, "90 レザーヘルム"},
    {LabelTable::Items, 0xBA, "BA 服"},
    {LabelTable::Items, 0xF0, "F0 ポーション"},
    {LabelTable::Items, 0xFD, "FD フェニックスの尾"},
    {LabelTable::Items, 0xFE, "FE ランダム"},
    {LabelTable::Items, 0xFF, "FF ????????"},
    {LabelTable::Unions, 0, "00 神竜騎士団"},
    {LabelTable::Unions, 1, "01 北天騎士団"},
    {LabelTable::Unions, 2, "02 南天騎士団"},
    {LabelTable::Unions, 3, "03 骸旅団"},
    {LabelTable::Unions, 4, "04 その他の騎士団"},
    {LabelTable::Unions, 5, "05 "},
    {LabelTable::Unions, 6, "06 "},
    {LabelTable::Unions, 7, "07 "},
    {LabelTable::Unions, 8, "08 "},
    {LabelTable::Directions, 0, "00 南"},
    {LabelTable::Directions, 1, "01 西"},
    {LabelTable::Directions, 2, "02 北"},
    {LabelTable::Directions, 3, "03 東"},
    {LabelTable::Directions, 4, "04 南 上段"},
    {LabelTable::Directions, 5, "05 西 上段"},
    {LabelTable::Directions, 6, "06 北 上段"},
    {LabelTable::Directions, 7, "07 東 上段"},
    {LabelTable::Directions, 8, "08 ?"},
};

TEST(LabelTablesTest, TheQuotedRowsAreVerbatim) {
  for (const RowCase& c : kQuotedRows) {
    EXPECT_EQ(LabelsOf(c.table)[c.row], c.label) << "table " << static_cast<int>(c.table) << " row " << c.row;
  }
}

struct NamelessRun {
  LabelTable table;
  std::size_t first;
  std::size_t last;
  std::string_view after_code;  // what follows the code: nothing, or one space
};

// The rows of the long tables that carry no name.
const NamelessRun kNamelessRuns[] = {
    {LabelTable::Characters, 0x4A, 0x7F, ""},      {LabelTable::Characters, 0x84, 0x9A, " "},
    {LabelTable::Characters, 0x9B, 0xFF, ""},      {LabelTable::Names, 0x35, 0x3B, ""},
    {LabelTable::Names, 0x3D, 0x3D, ""},           {LabelTable::Names, 0x3F, 0x3F, ""},
    {LabelTable::Names, 0x42, 0x42, ""},           {LabelTable::Names, 0x46, 0x47, ""},
    {LabelTable::Names, 0x4D, 0x72, ""},           {LabelTable::Names, 0x89, 0x89, ""},
    {LabelTable::Names, 0x92, 0x92, ""},           {LabelTable::Names, 0x9B, 0xFD, ""},
    {LabelTable::Jobs, 0x9B, 0xFD, ""},            {LabelTable::ActionAbilities, 0x4D, 0x66, ""},
    {LabelTable::ActionAbilities, 0x98, 0x99, ""}, {LabelTable::ActionAbilities, 0xA8, 0xAA, ""},
    {LabelTable::ActionAbilities, 0xB0, 0xFD, ""},
};

// A long table: one row per code, each row its code, a space and a name, except the
// quoted rows and the nameless runs.
struct LongTable {
  LabelTable table;
  std::size_t rows;
  int code_digits;
  std::size_t code_base;
};

const LongTable kLongTables[] = {
    {LabelTable::Characters, 256, 2, 0},      {LabelTable::Names, 256, 2, 0},
    {LabelTable::Jobs, 256, 2, 0},            {LabelTable::ActionAbilities, 256, 2, 0},
    {LabelTable::ReactionAbilities, 96, 3, 0x1A0}, {LabelTable::Items, 256, 2, 0},
};

const LongTable& LongTableOf(LabelTable table) {
  return *std::find_if(std::begin(kLongTables), std::end(kLongTables),
                       [table](const LongTable& t) { return t.table == table; });
}

// The label a row must hold exactly, when it is quoted or carries no name.
std::optional<std::string> FixedLabel(const LongTable& rules, std::size_t row) {
  for (const RowCase& quoted : kQuotedRows) {
    if (quoted.table == rules.table && quoted.row == row) return std::string(quoted.label);
  }
  for (const NamelessRun& run : kNamelessRuns) {
    if (run.table == rules.table && row >= run.first && row <= run.last) {
      return Hex(rules.code_base + row, rules.code_digits) + std::string(run.after_code);
    }
  }
  return std::nullopt;
}

// A name is some text, neither padded with spaces nor the "????" of unknown rows.
bool IsName(std::string_view name) {
  return !name.empty() && name.front() != ' ' && name.back() != ' ' && name.find_first_not_of('?') != std::string_view::npos;
}

// Every way labels breaks the rules of its long table, one text per row; empty when it keeps them.
std::vector<std::string> RuleBreaks(const LongTable& rules, std::span<const std::string_view> labels) {
  std::vector<std::string> breaks;
  if (labels.size() != rules.rows) breaks.push_back(std::to_string(labels.size()) + " rows");
  std::set<std::string_view> names;
  for (std::size_t row = 0; row < labels.size(); ++row) {
    const std::string_view label = labels[row];
    const std::string where = "row " + Hex(row, 2) + " '" + std::string(label) + "': ";
    if (const auto fixed = FixedLabel(rules, row)) {
      if (label != *fixed) breaks.push_back(where + "must be '" + *fixed + "'");
      continue;
    }
    const std::string code = Hex(rules.code_base + row, rules.code_digits) + " ";
    const std::string_view name = label.substr(std::min(code.size(), label.size()));
    if (label.substr(0, code.size()) != code) {
      breaks.push_back(where + "does not begin with '" + code + "'");
    } else if (!IsName(name)) {
      breaks.push_back(where + "has no name");
    } else if (!names.insert(name).second) {
      breaks.push_back(where + "repeats a name");
    }
  }
  return breaks;
}

TEST(LabelTablesTest, EveryRowOfTheLongTablesFollowsItsRule) {
  for (const LongTable& rules : kLongTables) {
    for (const std::string& fault : RuleBreaks(rules, LabelsOf(rules.table))) {
      ADD_FAILURE() << "table " << static_cast<int>(rules.table) << " " << fault;
    }
  }
}

struct Mutation {
  LabelTable table;
  std::size_t row;
  std::string_view label;  // what the row is changed to
};

// The check itself catches a changed row: each mutated copy breaks the rules at that row alone.
TEST(LabelTablesTest, TheRuleCheckFindsAMutatedRow) {
  const Mutation mutations[] = {
      {LabelTable::Characters, 0x11, "11 ダークナイト(汎用) "},  // quoted row, one byte more
      {LabelTable::Characters, 0x3A, "3A ソルカノン(B)"},        // quoted row, one letter changed
      {LabelTable::ReactionAbilities, 0x00, "1A0 ????????"},    // quoted row, one space less
      {LabelTable::Jobs, 0x93, "93 ジョブ"},                     // one of a quoted run
      {LabelTable::Characters, 0x84, "84"},                      // nameless row without its space
      {LabelTable::Characters, 0x4A, "4A "},                     // nameless row with a space
      {LabelTable::Names, 0x35, "35 ハンス"},                    // nameless row given a name
      {LabelTable::ActionAbilities, 0x98, "98 鋏"},              // nameless row of a smaller run
      {LabelTable::Jobs, 0x01, "01"},                            // named row with its code alone
      {LabelTable::ActionAbilities, 0x04, "04 "},                // named row, empty name
      {LabelTable::Names, 0x01, "01 ????"},                      // named row, unknown name
      {LabelTable::Characters, 0x01, "1 戦士(汎用)"},            // code of one digit
      {LabelTable::ReactionAbilities, 0x07, "1A7  反撃"},        // two spaces
      {LabelTable::Jobs, 0x02, "02 王"},                         // the name of row 01 again
  };
  for (const Mutation& m : mutations) {
    const LongTable& rules = LongTableOf(m.table);
    const auto original = LabelsOf(m.table);
    ASSERT_NE(original[m.row], m.label);
    std::vector<std::string_view> copy(original.begin(), original.end());
    copy[m.row] = m.label;
    const std::vector<std::string> breaks = RuleBreaks(rules, copy);
    ASSERT_EQ(breaks.size(), 1u) << m.label;
    EXPECT_EQ(breaks[0].substr(0, 6), "row " + Hex(m.row, 2)) << breaks[0];
  }
}

TEST(LabelTablesTest, EveryItemRowHasAName) {
  for (std::size_t row = 0; row < kItemLabels.size(); ++row) {
    const std::string_view label = kItemLabels[row];
    ASSERT_GT(label.size(), 3u) << "row " << row;
    EXPECT_EQ(label.substr(0, 3), Hex(row, 2) + " ");
    EXPECT_NE(label[3], ' ') << label;
    EXPECT_NE(label.back(), ' ') << label;
  }
}

// Jobs 4Bh-5Dh are the nineteen generic jobs, named as reached-job rows 01h-13h name them.
TEST(LabelTablesTest, GenericJobsFollowTheReachedJobRows) {
  for (std::size_t row = 1; row <= 19; ++row) {
    std::string_view name = kReachedJobLabels[row].substr(3);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    EXPECT_EQ(kJobLabels[0x4A + row], Hex(0x4A + row, 2) + " " + std::string(name)) << "reached job row " << row;
  }
}

TEST(LabelTablesTest, DaysBetweenTheSpecialRowsFollowTheirRule) {
  for (std::size_t day = 1; day <= 31; ++day) {
    EXPECT_EQ(kDayLabels[day], Hex(day, 2) + " " + std::to_string(day) + "日");
  }
}

TEST(LabelTablesTest, SortingTheItemsKeepsThemInCodeOrder) {
  EXPECT_TRUE(std::is_sorted(kItemLabels.begin(), kItemLabels.end()));
  EXPECT_EQ(std::set<std::string_view>(kItemLabels.begin(), kItemLabels.end()).size(), kItemLabels.size());
}

// Display columns of a UTF-8 text: ASCII and half-width katakana take one, the rest two.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
    columns += (code < 0x80 || (code >= 0xFF61 && code <= 0xFF9F)) ? 1 : 2;
    i += length;
  }
  return columns;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string EventNumber(std::size_t e) { return e < 10 ? "0" + std::to_string(e) : std::to_string(e); }

std::set<std::size_t> Rows(std::initializer_list<std::size_t> single,
                           std::initializer_list<std::pair<std::size_t, std::size_t>> runs) {
  std::set<std::size_t> rows(single);
  for (auto [first, last] : runs) {
    for (std::size_t e = first; e <= last; ++e) rows.insert(e);
  }
  return rows;
}

// The row sets the event table's format names.
std::set<std::size_t> BareEventRows() {
  std::set<std::size_t> bare = Rows({0, 81, 132, 390, 391, 393, 394, 406, 408, 418, 421, 425, 427, 429, 437, 446, 451, 455},
                                    {{9, 12}, {33, 36}, {45, 48}, {69, 72}, {253, 383}, {396, 398}, {470, 511}});
  for (std::size_t e : {272, 291, 308, 317}) bare.erase(e);
  return bare;
}
const std::set<std::size_t> kSpecialBattleRows = Rows({}, {{82, 84}, {93, 96}, {105, 108}, {129, 131}, {153, 156}});
const std::set<std::size_t> kJoiningRows = {272, 291, 317, 392, 412, 434, 458, 467, 469};
const std::pair<std::size_t, std::string_view> kLatinRuns[] = {
    {177, "END"},    {201, "HORROR"},    {213, "VOYAGE"}, {225, "BRIDGE"},    {229, "TIGER"},
    {233, "MLAPAN"}, {237, "VALKYRIES"}, {241, "DELTA"},  {245, "TERMINATE"}, {249, "NOGIAS"},
};
constexpr std::string_view kSpecialBattle = "スペシャルバトル";
constexpr std::string_view kJoins = "加入";

// A place or scene: some text without spaces, Latin letters or the other kinds' marks.
bool IsPlainDescription(std::string_view text) {
  return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) { return c == ' ' || std::isalpha(static_cast<unsigned char>(c)); }) &&
         text.find(kSpecialBattle) == std::string_view::npos;
}

std::string_view LatinWordOf(std::size_t e) {
  for (const auto& [first, word] : kLatinRuns) {
    if (e >= first && e < first + 4) return word;
  }
  return {};
}

TEST(EventLabelsTest, EveryRowFollowsTheFormatOfItsKind) {
  ASSERT_EQ(kEventLabels.size(), 512u);
  const std::set<std::size_t> bare = BareEventRows();
  ASSERT_EQ(bare.size(), 206u);
  ASSERT_EQ(kSpecialBattleRows.size(), 18u);
  for (std::size_t e = 0; e < kEventLabels.size(); ++e) {
    const std::string_view label = kEventLabels[e];
    const std::string number = EventNumber(e);
    SCOPED_TRACE("row " + std::to_string(e) + ": '" + std::string(label) + "'");
    if (bare.contains(e)) {
      EXPECT_EQ(label, number);
      continue;
    }
    const std::string separator = (e >= 97 && e <= 99) ? "  " : " ";
    ASSERT_EQ(label.substr(0, number.size() + separator.size()), number + separator);
    const std::string_view text = label.substr(number.size() + separator.size());
    ASSERT_FALSE(text.empty());
    ASSERT_NE(text.front(), ' ');
    if (const std::string_view word = LatinWordOf(e); !word.empty()) {
      EXPECT_EQ(text, e == 229 ? std::string(word) + " " : std::string(word));
    } else if (kSpecialBattleRows.contains(e)) {
      ASSERT_TRUE(EndsWith(text, kSpecialBattle));
      const std::string_view padded = text.substr(0, text.size() - kSpecialBattle.size());
      const std::string_view place = padded.substr(0, padded.find(' '));
      EXPECT_TRUE(IsPlainDescription(place));
      EXPECT_EQ(Columns(padded), 18u) << "the place is padded to 18 columns";
      EXPECT_EQ(padded.find_first_not_of(' ', place.size()), std::string_view::npos) << "padding is spaces";
    } else if (kJoiningRows.contains(e)) {
      EXPECT_TRUE(EndsWith(text, kJoins));
      EXPECT_TRUE(IsPlainDescription(text));
    } else {
      // a place or a scene, or a place with a chapter mark
      std::string_view description = text;
      for (std::string_view mark : {" 1章", " 2章", " 3章"}) {
        if (EndsWith(description, mark)) description.remove_suffix(mark.size());
      }
      EXPECT_TRUE(IsPlainDescription(description));
      EXPECT_FALSE(EndsWith(description, kJoins)) << "only the joining rows end in " << kJoins;
    }
  }
}

TEST(EventLabelsTest, TheQuotedRowsAreVerbatim) {
  const std::pair<std::size_t, std::string_view> rows[] = {
      {0, "00"},
      {1, "01 ドルボダル湿原"},
      {13, "13 フォボハム平原 1章"},
      {82, "82 ゼイレキレの滝    スペシャルバトル"},
      {97, "97  アラグアイの森 2章"},
      {177, "177 END"},
      {229, "229 TIGER "},
      {253, "253"},
      {308, "308 墓参り"},
      {384, "384 スウィージの森"},
      {470, "470"},
      {511, "511"},
  };
  for (const auto& [row, label] : rows) EXPECT_EQ(kEventLabels[row], label) << "row " << row;
}

TEST(SlotLabelsTest, SlotNumbersCountFromOneWithoutLeadingZeros) {
  const std::string_view rows[] = {
      "ユニットNo1",  "ユニットNo2",  "ユニットNo3",  "ユニットNo4",  "ユニットNo5",  "ユニットNo6",
      "ユニットNo7",  "ユニットNo8",  "ユニットNo9",  "ユニットNo10", "ユニットNo11", "ユニットNo12",
      "ユニットNo13", "ユニットNo14", "ユニットNo15", "ユニットNo16",
  };
  ASSERT_EQ(kSlotLabels.size(), std::size(rows));
  for (std::size_t n = 0; n < kSlotLabels.size(); ++n) EXPECT_EQ(kSlotLabels[n], rows[n]) << "row " << n;
}

TEST(MapLabelsTest, EveryLabelIsItsIndexInHexAndAName) {
  ASSERT_EQ(kMapLabels.size(), 120u);
  std::set<std::string_view> first_of_pair;
  std::set<std::string_view> second_of_pair;
  for (std::size_t m = 0; m < kMapLabels.size(); ++m) {
    const std::string_view label = kMapLabels[m];
    SCOPED_TRACE(label);
    ASSERT_GT(label.size(), 3u);
    EXPECT_EQ(label.substr(0, 3), Hex(m, 2) + " ");
    const std::string_view name = label.substr(3);
    EXPECT_NE(name.front(), ' ');
    EXPECT_NE(name.back(), ' ');
    if (EndsWith(name, "(1)")) first_of_pair.insert(name.substr(0, name.size() - 3));
    if (EndsWith(name, "(2)")) second_of_pair.insert(name.substr(0, name.size() - 3));
  }
  EXPECT_EQ(first_of_pair.size(), 3u) << "three numbered pairs";
  EXPECT_EQ(first_of_pair, second_of_pair);
}

TEST(MapLabelsTest, TheQuotedRowsAreVerbatim) {
  const std::pair<std::size_t, std::string_view> rows[] = {
      {0x00, "00 戦闘マップ"},          {0x0F, "0F ランベリー城城門前(1)"}, {0x13, "13 ランベリー城城門前(2)"},
      {0x47, "47 ドルボダル湿原"},      {0x48, "48 フォボハム平原"},       {0x69, "69 TERMINATE"},
      {0x6A, "6A DELTA"},               {0x6B, "6B NOGIAS"},              {0x6C, "6C VOYAGE"},
      {0x6D, "6D BRIDGE"},              {0x6E, "6E VALKYRIES"},           {0x6F, "6F MLAPAN"},
      {0x70, "70 TIGER"},               {0x71, "71 HORROR"},              {0x72, "72 END"},
      {0x73, "73 放逐された砦"},        {0x74, "74 ???? ※魔方陣"},         {0x75, "75 ???? ※未完成フィールド"},
      {0x76, "76 ???? ※未完成フィールド"}, {0x77, "77 ???? ※未完成フィールド"},
  };
  for (const auto& [row, label] : rows) EXPECT_EQ(kMapLabels[row], label) << "row " << row;
}

}  // namespace
}  // namespace corvane
