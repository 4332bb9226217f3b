#include "corvane/unit_fields.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using Id = UnitFieldId;
using Bytes = std::vector<std::pair<std::uint8_t, std::uint8_t>>;  // record offset, value

// A record whose every byte differs, so a store that touches the wrong byte shows.
EntdUnit Record(const Bytes& set) {
  EntdUnit unit{};
  for (std::size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<std::uint8_t>(0x90 + i * 3);
  for (const auto& [offset, value] : set) unit[offset] = value;
  return unit;
}

struct DisplayCase {
  Id field;
  Bytes record;
  std::uint32_t shown;  // row, number, or check state
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << FieldOf(c.field).key << " shows " << c.shown; }

class DisplayRuleTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayRuleTest, ShowsTheRowNumberOrCheckStateAndChangesNothing) {
  const DisplayCase c = GetParam();
  const EntdUnit unit = Record(c.record);
  const FieldDisplay shown = DisplayValue(FieldOf(c.field), unit);
  EXPECT_EQ(shown.kind, FieldOf(c.field).kind);
  EXPECT_EQ(shown.value, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DisplayRuleTest,
    ::testing::Values(
        DisplayCase{Id::Character, {{0x00, 0x83}}, 0x83}, DisplayCase{Id::Character, {{0x00, 0x00}}, 0},
        // Sex bits 7-5: one bit names the sex, none is "未定 数値0", more are "????".
        DisplayCase{Id::Sex, {{0x01, 0x80}}, 0}, DisplayCase{Id::Sex, {{0x01, 0x5F}}, 1},
        DisplayCase{Id::Sex, {{0x01, 0x20}}, 2}, DisplayCase{Id::Sex, {{0x01, 0x1F}}, 3},
        DisplayCase{Id::Sex, {{0x01, 0xE0}}, 4}, DisplayCase{Id::Sex, {{0x01, 0x60}}, 4},
        DisplayCase{Id::Sex, {{0x01, 0xA0}}, 4},
        DisplayCase{Id::AllyAfterBattle, {{0x01, 0xE0}}, 0}, DisplayCase{Id::GuestMarker, {{0x01, 0xE0}}, 0},
        DisplayCase{Id::AllyAfterBattle, {{0x01, 0x10}}, 1}, DisplayCase{Id::InheritGuestData, {{0x01, 0xF7}}, 0},
        DisplayCase{Id::GuestMarker, {{0x01, 0x81}}, 1},
        DisplayCase{Id::Name, {{0x02, 0xFF}}, 0xFF},
        DisplayCase{Id::Level, {{0x03, 255}}, 255},
        DisplayCase{Id::BirthMonth, {{0x04, 0}}, 0}, DisplayCase{Id::BirthMonth, {{0x04, 12}}, 12},
        DisplayCase{Id::BirthMonth, {{0x04, 0x0D}}, 13}, DisplayCase{Id::BirthMonth, {{0x04, 0xFF}}, 13},
        DisplayCase{Id::BirthMonth, {{0x04, 0xFD}}, 13}, DisplayCase{Id::BirthMonth, {{0x04, 0xFE}}, 14},
        DisplayCase{Id::BirthDay, {{0x05, 0x1F}}, 31}, DisplayCase{Id::BirthDay, {{0x05, 0x20}}, 32},
        DisplayCase{Id::BirthDay, {{0x05, 0xFF}}, 32}, DisplayCase{Id::BirthDay, {{0x05, 0xFE}}, 33},
        DisplayCase{Id::Brave, {{0x06, 150}}, 150}, DisplayCase{Id::Faith, {{0x07, 254}}, 254},
        DisplayCase{Id::ReachedJob, {{0x08, 19}}, 19}, DisplayCase{Id::ReachedJob, {{0x08, 20}}, 20},
        DisplayCase{Id::ReachedJob, {{0x08, 25}}, 20},
        DisplayCase{Id::JobLevel, {{0x09, 9}}, 9},
        DisplayCase{Id::SecondaryAction, {{0x0B, 0xFE}}, 0xFE},
        // 16-bit abilities: 1A0h-1FFh show row value - 1A0h, everything else row 0.
        DisplayCase{Id::Reaction, {{0x0C, 0xA0}, {0x0D, 0x01}}, 0}, DisplayCase{Id::Reaction, {{0x0C, 0x23}, {0x0D, 0x01}}, 0},
        DisplayCase{Id::Reaction, {{0x0C, 0x00}, {0x0D, 0x00}}, 0}, DisplayCase{Id::Reaction, {{0x0C, 0xA5}, {0x0D, 0x01}}, 5},
        DisplayCase{Id::Support, {{0x0E, 0xFE}, {0x0F, 0x01}}, 94}, DisplayCase{Id::Movement, {{0x10, 0xFF}, {0x11, 0x01}}, 95},
        DisplayCase{Id::Movement, {{0x10, 0x00}, {0x11, 0x02}}, 0}, DisplayCase{Id::Movement, {{0x10, 0xA6}, {0x11, 0x00}}, 0},
        DisplayCase{Id::LeftHand, {{0x16, 0xFD}}, 0xFD},
        DisplayCase{Id::UnionCode, {{0x17, 7}}, 7}, DisplayCase{Id::UnionCode, {{0x17, 8}}, 8},
        DisplayCase{Id::UnionCode, {{0x17, 0x0C}}, 8}, DisplayCase{Id::UnionCode, {{0x17, 200}}, 8},
        DisplayCase{Id::Appears, {{0x18, 0x80}}, 1}, DisplayCase{Id::Enemy, {{0x18, 0xEF}}, 0},
        DisplayCase{Id::PlacementUnknown01, {{0x18, 0x01}}, 1},
        DisplayCase{Id::X, {{0x19, 30}}, 30}, DisplayCase{Id::Y, {{0x1A, 17}}, 17},
        DisplayCase{Id::Direction, {{0x1B, 0x03}}, 3}, DisplayCase{Id::Direction, {{0x1B, 0x80}}, 4},
        DisplayCase{Id::Direction, {{0x1B, 0x82}}, 6}, DisplayCase{Id::Direction, {{0x1B, 0x40}}, 8},
        DisplayCase{Id::Direction, {{0x1B, 0x84}}, 8}, DisplayCase{Id::Direction, {{0x1B, 0x04}}, 8},
        DisplayCase{Id::Opaque1C, {{0x1C, 0}}, 0}, DisplayCase{Id::Gil, {{0x1F, 255}}, 255},
        DisplayCase{Id::Opaque20, {{0x20, 171}}, 171}, DisplayCase{Id::Opaque27, {{0x27, 0}}, 0}));

struct StoreCase {
  Id field;
  Bytes before;
  std::uint64_t input;  // row, typed number, or check state
  Bytes after;          // the field's bytes afterwards; every other byte must stay
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << FieldOf(c.field).key << " given " << c.input; }

class StoreRuleTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreRuleTest, StoresTheRuleValueAndKeepsEveryOtherBit) {
  const StoreCase c = GetParam();
  EntdUnit unit = Record(c.before);
  Bytes expected_bytes = c.before;
  expected_bytes.insert(expected_bytes.end(), c.after.begin(), c.after.end());
  ASSERT_TRUE(StoreValue(FieldOf(c.field), unit, c.input).ok());
  EXPECT_EQ(unit, Record(expected_bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, StoreRuleTest,
    ::testing::Values(
        StoreCase{Id::Character, {{0x00, 0x12}}, 0, {{0x00, 0x00}}},
        // Sex rows set their bit and clear the other two; rows 3 and 4 clear all three.
        StoreCase{Id::Sex, {{0x01, 0xE0}}, 3, {{0x01, 0x00}}}, StoreCase{Id::Sex, {{0x01, 0x9F}}, 1, {{0x01, 0x5F}}},
        StoreCase{Id::Sex, {{0x01, 0x81}}, 2, {{0x01, 0x21}}}, StoreCase{Id::Sex, {{0x01, 0x7F}}, 4, {{0x01, 0x1F}}},
        StoreCase{Id::Sex, {{0x01, 0x00}}, 0, {{0x01, 0x80}}},
        StoreCase{Id::GuestMarker, {{0x01, 0x80}}, 1, {{0x01, 0x81}}},
        StoreCase{Id::AllyAfterBattle, {{0x01, 0x9F}}, 0, {{0x01, 0x8F}}},
        StoreCase{Id::SexFlagUnknown02, {{0x01, 0x00}}, 1, {{0x01, 0x02}}},
        StoreCase{Id::Name, {{0x02, 0x00}}, 0xFF, {{0x02, 0xFF}}},
        StoreCase{Id::Level, {{0x03, 1}}, 300, {{0x03, 255}}}, StoreCase{Id::Level, {{0x03, 1}}, 255, {{0x03, 255}}},
        StoreCase{Id::Level, {{0x03, 1}}, 0, {{0x03, 0}}},
        // The other row stores its own value, not the value that was shown.
        StoreCase{Id::BirthMonth, {{0x04, 0xFE}}, 13, {{0x04, 0x00}}},
        StoreCase{Id::BirthMonth, {{0x04, 0x03}}, 14, {{0x04, 0xFE}}},
        StoreCase{Id::BirthMonth, {{0x04, 0x00}}, 12, {{0x04, 0x0C}}},
        StoreCase{Id::BirthDay, {{0x05, 0x10}}, 32, {{0x05, 0x00}}},
        StoreCase{Id::BirthDay, {{0x05, 0x10}}, 33, {{0x05, 0xFE}}},
        StoreCase{Id::BirthDay, {{0x05, 0xFE}}, 31, {{0x05, 0x1F}}},
        StoreCase{Id::Brave, {{0x06, 50}}, 150, {{0x06, 100}}}, StoreCase{Id::Brave, {{0x06, 50}}, 255, {{0x06, 100}}},
        StoreCase{Id::Brave, {{0x06, 50}}, 999, {{0x06, 100}}}, StoreCase{Id::Brave, {{0x06, 50}}, 254, {{0x06, 254}}},
        StoreCase{Id::Brave, {{0x06, 50}}, 100, {{0x06, 100}}}, StoreCase{Id::Brave, {{0x06, 50}}, 101, {{0x06, 100}}},
        StoreCase{Id::Brave, {{0x06, 50}}, 253, {{0x06, 100}}}, StoreCase{Id::Brave, {{0x06, 50}}, 0, {{0x06, 0}}},
        StoreCase{Id::Faith, {{0x07, 50}}, 15, {{0x07, 15}}}, StoreCase{Id::Faith, {{0x07, 50}}, 150, {{0x07, 100}}},
        StoreCase{Id::ReachedJob, {{0x08, 25}}, 20, {{0x08, 0}}},
        StoreCase{Id::ReachedJob, {{0x08, 0}}, 19, {{0x08, 19}}},
        StoreCase{Id::JobLevel, {{0x09, 0}}, 9, {{0x09, 8}}}, StoreCase{Id::JobLevel, {{0x09, 0}}, 8, {{0x09, 8}}},
        StoreCase{Id::Job, {{0x0A, 0}}, 0x4A, {{0x0A, 0x4A}}},
        StoreCase{Id::ForcedAction, {{0x1D, 0}}, 0xFE, {{0x1D, 0xFE}}},
        // Abilities: row 0 stores 0, row r stores 1A0h + r, low byte first.
        StoreCase{Id::Reaction, {{0x0C, 0xA5}, {0x0D, 0x01}}, 0, {{0x0C, 0x00}, {0x0D, 0x00}}},
        StoreCase{Id::Reaction, {{0x0C, 0x00}, {0x0D, 0x00}}, 94, {{0x0C, 0xFE}, {0x0D, 0x01}}},
        StoreCase{Id::Support, {{0x0E, 0x00}, {0x0F, 0x00}}, 94, {{0x0E, 0xFE}, {0x0F, 0x01}}},
        StoreCase{Id::Movement, {{0x10, 0x00}, {0x11, 0x00}}, 1, {{0x10, 0xA1}, {0x11, 0x01}}},
        StoreCase{Id::Head, {{0x12, 0x00}}, 0x90, {{0x12, 0x90}}},
        StoreCase{Id::TrophyItem, {{0x1E, 0x00}}, 0xFD, {{0x1E, 0xFD}}},
        StoreCase{Id::UnionCode, {{0x17, 200}}, 8, {{0x17, 8}}}, StoreCase{Id::UnionCode, {{0x17, 0x0C}}, 3, {{0x17, 3}}},
        StoreCase{Id::Enemy, {{0x18, 0x00}}, 1, {{0x18, 0x10}}}, StoreCase{Id::Enemy, {{0x18, 0xFF}}, 0, {{0x18, 0xEF}}},
        StoreCase{Id::PlacementUnknown20, {{0x18, 0x00}}, 1, {{0x18, 0x20}}},
        StoreCase{Id::X, {{0x19, 3}}, 20, {{0x19, 17}}}, StoreCase{Id::X, {{0x19, 3}}, 99, {{0x19, 17}}},
        StoreCase{Id::X, {{0x19, 3}}, 15, {{0x19, 15}}}, StoreCase{Id::Y, {{0x1A, 3}}, 18, {{0x1A, 17}}},
        StoreCase{Id::Direction, {{0x1B, 0x82}}, 8, {{0x1B, 0x00}}},
        StoreCase{Id::Direction, {{0x1B, 0x00}}, 5, {{0x1B, 0x81}}},
        StoreCase{Id::Direction, {{0x1B, 0x82}}, 3, {{0x1B, 0x03}}},
        StoreCase{Id::Opaque1C, {{0x1C, 0}}, 300, {{0x1C, 255}}}, StoreCase{Id::Gil, {{0x1F, 0}}, 300, {{0x1F, 255}}},
        StoreCase{Id::Gil, {{0x1F, 0}}, 255, {{0x1F, 255}}},
        StoreCase{Id::Opaque20, {{0x20, 7}}, 300, {{0x20, 255}}}, StoreCase{Id::Opaque25, {{0x25, 7}}, 10, {{0x25, 10}}},
        StoreCase{Id::Opaque27, {{0x27, 7}}, 0, {{0x27, 0}}}));

// Rows 0 to count - 1 store their index, then the given values follow.
std::vector<std::uint16_t> IndexRows(std::uint16_t count, std::initializer_list<std::uint16_t> tail = {}) {
  std::vector<std::uint16_t> rows;
  for (std::uint16_t r = 0; r < count; ++r) rows.push_back(r);
  rows.insert(rows.end(), tail);
  return rows;
}

std::vector<std::uint16_t> AbilityRows() {
  std::vector<std::uint16_t> rows = {0};
  for (std::uint16_t r = 1; r < 96; ++r) rows.push_back(static_cast<std::uint16_t>(0x1A0 + r));
  return rows;
}

// A list field as the record layout gives it: where it lies, what each row stores, and
// for the row that stands for any other value, the row its stored value then shows.
struct ListCase {
  Id field;
  std::uint8_t offset;
  std::uint8_t width;
  std::uint8_t mask;  // of the first byte
  std::vector<std::uint16_t> values;
  int other_row;       // -1: none
  std::uint32_t other_shows;
};

std::vector<ListCase> ListCases() {
  const std::vector<std::uint16_t> codes = IndexRows(256);
  return {
      {Id::Character, 0x00, 1, 0xFF, codes, -1, 0},
      {Id::Sex, 0x01, 1, 0xE0, {0x80, 0x40, 0x20, 0x00, 0x00}, 4, 3},
      {Id::Name, 0x02, 1, 0xFF, codes, -1, 0},
      {Id::BirthMonth, 0x04, 1, 0xFF, IndexRows(13, {0x00, 0xFE}), 13, 0},
      {Id::BirthDay, 0x05, 1, 0xFF, IndexRows(32, {0x00, 0xFE}), 32, 0},
      {Id::ReachedJob, 0x08, 1, 0xFF, IndexRows(20, {0x00}), 20, 0},
      {Id::Job, 0x0A, 1, 0xFF, codes, -1, 0},
      {Id::SecondaryAction, 0x0B, 1, 0xFF, codes, -1, 0},
      {Id::Reaction, 0x0C, 2, 0xFF, AbilityRows(), 0, 0},
      {Id::Support, 0x0E, 2, 0xFF, AbilityRows(), 0, 0},
      {Id::Movement, 0x10, 2, 0xFF, AbilityRows(), 0, 0},
      {Id::Head, 0x12, 1, 0xFF, codes, -1, 0},
      {Id::Body, 0x13, 1, 0xFF, codes, -1, 0},
      {Id::Accessory, 0x14, 1, 0xFF, codes, -1, 0},
      {Id::RightHand, 0x15, 1, 0xFF, codes, -1, 0},
      {Id::LeftHand, 0x16, 1, 0xFF, codes, -1, 0},
      {Id::UnionCode, 0x17, 1, 0xFF, IndexRows(9), 8, 8},
      {Id::Direction, 0x1B, 1, 0xFF, {0x00, 0x01, 0x02, 0x03, 0x80, 0x81, 0x82, 0x83, 0x00}, 8, 0},
      {Id::ForcedAction, 0x1D, 1, 0xFF, codes, -1, 0},
      {Id::TrophyItem, 0x1E, 1, 0xFF, codes, -1, 0},
  };
}

TEST(ListRowsTest, EveryRowStoresItsValueAndTouchesOnlyItsBits) {
  for (const ListCase& c : ListCases()) {
    const UnitField& field = FieldOf(c.field);
    ASSERT_EQ(LabelsOf(field.table).size(), c.values.size()) << field.key;
    for (std::size_t row = 0; row < c.values.size(); ++row) {
      SCOPED_TRACE(std::string(field.key) + " row " + std::to_string(row));
      const EntdUnit before = Record({});
      EntdUnit unit = before;
      ASSERT_TRUE(StoreValue(field, unit, row).ok());
      EntdUnit expected = before;
      expected[c.offset] = static_cast<std::uint8_t>((before[c.offset] & ~c.mask) | (c.values[row] & c.mask));
      if (c.width == 2) expected[c.offset + 1] = static_cast<std::uint8_t>(c.values[row] >> 8);
      EXPECT_EQ(unit, expected);
      EXPECT_EQ(DisplayValue(field, unit).value, static_cast<int>(row) == c.other_row ? c.other_shows : row);
    }
  }
}

TEST(ListRowsTest, ARowOutsideTheListIsRefusedAndChangesNothing) {
  for (const ListCase& c : ListCases()) {
    const UnitField& field = FieldOf(c.field);
    EntdUnit unit = Record({});
    EXPECT_FALSE(StoreValue(field, unit, c.values.size()).ok()) << field.key;
    EXPECT_FALSE(StoreValue(field, unit, ~std::uint64_t{0}).ok()) << field.key;
    EXPECT_EQ(unit, Record({})) << field.key;
  }
}

TEST(ListRowsTest, ACodeListShowsEveryByteAsItsOwnRow) {
  for (const ListCase& c : ListCases()) {
    if (c.values.size() != 256) continue;
    for (unsigned value = 0; value < 256; ++value) {
      const EntdUnit unit = Record({{c.offset, static_cast<std::uint8_t>(value)}});
      EXPECT_EQ(DisplayValue(FieldOf(c.field), unit).value, value) << FieldOf(c.field).key;
    }
  }
}

// Every control's label, place in the record and bits, as the record layout gives them.
struct LayoutCase {
  Id field;
  std::string_view label;
  std::uint8_t offset;
  std::uint8_t width;
  std::uint16_t mask;
  ControlKind kind;
};

constexpr ControlKind kList = ControlKind::List;
constexpr ControlKind kNumber = ControlKind::Number;
constexpr ControlKind kCheck = ControlKind::Check;

const LayoutCase kLayout[] = {
    {Id::Character, "キャラクター", 0x00, 1, 0xFF, kList},
    {Id::Sex, "性別", 0x01, 1, 0xE0, kList},
    {Id::AllyAfterBattle, "戦闘(イベント)終了後仲間", 0x01, 1, 0x10, kCheck},
    {Id::InheritGuestData, "ゲストのデータを継承", 0x01, 1, 0x08, kCheck},
    {Id::StatusHidden, "ステータス隠す", 0x01, 1, 0x04, kCheck},
    {Id::SexFlagUnknown02, "不明", 0x01, 1, 0x02, kCheck},
    {Id::GuestMarker, "ゲスト判定フラグ", 0x01, 1, 0x01, kCheck},
    {Id::Name, "名前", 0x02, 1, 0xFF, kList},
    {Id::Level, "レベル", 0x03, 1, 0xFF, kNumber},
    {Id::BirthMonth, "誕生日(月)", 0x04, 1, 0xFF, kList},
    {Id::BirthDay, "誕生日(日)", 0x05, 1, 0xFF, kList},
    {Id::Brave, "ブレイブ", 0x06, 1, 0xFF, kNumber},
    {Id::Faith, "フェイス", 0x07, 1, 0xFF, kNumber},
    {Id::ReachedJob, "到達ジョブ", 0x08, 1, 0xFF, kList},
    {Id::JobLevel, "ジョブレベル", 0x09, 1, 0xFF, kNumber},
    {Id::Job, "ジョブ", 0x0A, 1, 0xFF, kList},
    {Id::SecondaryAction, "アクションアビリティ2", 0x0B, 1, 0xFF, kList},
    {Id::Reaction, "リアクションアビリティ", 0x0C, 2, 0xFFFF, kList},
    {Id::Support, "サポートアビリティ", 0x0E, 2, 0xFFFF, kList},
    {Id::Movement, "ムーブアビリティ", 0x10, 2, 0xFFFF, kList},
    {Id::Head, "頭", 0x12, 1, 0xFF, kList},
    {Id::Body, "体", 0x13, 1, 0xFF, kList},
    {Id::Accessory, "アクセサリ", 0x14, 1, 0xFF, kList},
    {Id::RightHand, "右手", 0x15, 1, 0xFF, kList},
    {Id::LeftHand, "左手", 0x16, 1, 0xFF, kList},
    {Id::UnionCode, "UNION", 0x17, 1, 0xFF, kList},
    {Id::Appears, "出現フラグ", 0x18, 1, 0x80, kCheck},
    {Id::RandomAppearance, "ランダム出現", 0x18, 1, 0x40, kCheck},
    {Id::PlacementUnknown20, "", 0x18, 1, 0x20, kCheck},  // its label belongs to the placement page
    {Id::Enemy, "敵判定", 0x18, 1, 0x10, kCheck},
    {Id::Controllable, "操作可能", 0x18, 1, 0x08, kCheck},
    {Id::Unconscious, "気絶", 0x18, 1, 0x04, kCheck},
    {Id::PlacementUnknown02, "不明+02h", 0x18, 1, 0x02, kCheck},
    {Id::PlacementUnknown01, "不明+01h", 0x18, 1, 0x01, kCheck},
    {Id::X, "X座標", 0x19, 1, 0xFF, kNumber},
    {Id::Y, "Y座標", 0x1A, 1, 0xFF, kNumber},
    {Id::Direction, "方向", 0x1B, 1, 0xFF, kList},
    {Id::Opaque1C, "不明(1Ch)", 0x1C, 1, 0xFF, kNumber},
    {Id::ForcedAction, "強制アクションアビリティ1", 0x1D, 1, 0xFF, kList},
    {Id::TrophyItem, "戦利品アイテム", 0x1E, 1, 0xFF, kList},
    {Id::Gil, "獲得ギル(×100)", 0x1F, 1, 0xFF, kNumber},
    {Id::Opaque20, "不明(20h)", 0x20, 1, 0xFF, kNumber},
    {Id::Opaque21, "不明(21h)", 0x21, 1, 0xFF, kNumber},
    {Id::Opaque22, "不明(22h)", 0x22, 1, 0xFF, kNumber},
    {Id::Opaque23, "不明(23h)", 0x23, 1, 0xFF, kNumber},
    {Id::Opaque24, "不明(24h)", 0x24, 1, 0xFF, kNumber},
    {Id::Opaque25, "不明(25h)", 0x25, 1, 0xFF, kNumber},
    {Id::Opaque26, "不明(26h)", 0x26, 1, 0xFF, kNumber},
    {Id::Opaque27, "不明(27h)", 0x27, 1, 0xFF, kNumber},
};

TEST(FieldTableTest, EveryControlHasTheLabelOffsetAndBitsOfTheRecordLayout) {
  ASSERT_EQ(std::size(kLayout), kUnitFieldCount);
  for (const LayoutCase& c : kLayout) {
    const UnitField& field = FieldOf(c.field);
    SCOPED_TRACE(field.key);
    if (!c.label.empty()) {
      EXPECT_EQ(field.label, c.label);
    }
    EXPECT_EQ(field.offset, c.offset);
    EXPECT_EQ(field.width, c.width);
    EXPECT_EQ(field.mask, c.mask);
    EXPECT_EQ(field.kind, c.kind);
  }
}

// A check box is ticked by its own bit alone, whatever the other bits hold.
TEST(FieldTableTest, EachCheckBoxFollowsItsOwnBit) {
  for (const LayoutCase& c : kLayout) {
    if (c.kind != kCheck) continue;
    const auto bit = static_cast<std::uint8_t>(c.mask);
    SCOPED_TRACE(FieldOf(c.field).key);
    EXPECT_EQ(DisplayValue(FieldOf(c.field), Record({{c.offset, bit}})).value, 1u);
    EXPECT_EQ(DisplayValue(FieldOf(c.field), Record({{c.offset, static_cast<std::uint8_t>(~bit)}})).value, 0u);
    EntdUnit unit = Record({{c.offset, 0x00}});
    ASSERT_TRUE(StoreValue(FieldOf(c.field), unit, 1).ok());
    EXPECT_EQ(unit, Record({{c.offset, bit}}));
  }
}

TEST(FieldTableTest, ControlsCoverEveryBitOfTheRecordOnce) {
  std::array<std::uint8_t, kUnitBytes> owned{};
  for (const UnitField& field : kUnitFields) {
    for (std::size_t b = 0; b < field.width; ++b) {
      const auto bits = static_cast<std::uint8_t>(field.mask >> (8 * b));
      EXPECT_EQ(owned[field.offset + b] & bits, 0) << field.key << " overlaps";
      owned[field.offset + b] = static_cast<std::uint8_t>(owned[field.offset + b] | bits);
    }
  }
  for (std::size_t i = 0; i < owned.size(); ++i) EXPECT_EQ(owned[i], 0xFF) << "byte " << i;
}

TEST(FieldTableTest, FieldsAreFoundByKey) {
  for (std::size_t i = 0; i < kUnitFields.size(); ++i) {
    EXPECT_EQ(&FieldOf(static_cast<UnitFieldId>(i)), &kUnitFields[i]);
    EXPECT_EQ(FindUnitField(kUnitFields[i].key), &kUnitFields[i]);
  }
  EXPECT_EQ(FindUnitField("nonsense"), nullptr);
}

TEST(NumberTextTest, EmptyTextIsZeroAndOnlyDigitsAreNumbers) {
  EXPECT_EQ(ParseNumberText(""), 0u);
  EXPECT_EQ(ParseNumberText("150"), 150u);
  EXPECT_EQ(ParseNumberText("007"), 7u);
  EXPECT_FALSE(ParseNumberText("1a").has_value());
  EXPECT_FALSE(ParseNumberText("-1").has_value());
  EXPECT_FALSE(ParseNumberText(" 1").has_value());
  // A huge number saturates and then clamps like any number above the limit.
  const auto huge = ParseNumberText("99999999999999999999999");
  ASSERT_TRUE(huge.has_value());
  EntdUnit unit = Record({});
  ASSERT_TRUE(StoreValue(FieldOf(Id::Level), unit, *huge).ok());
  EXPECT_EQ(unit[0x03], 255);
  ASSERT_TRUE(StoreValue(FieldOf(Id::Brave), unit, *huge).ok());
  EXPECT_EQ(unit[0x06], 100);
}

TEST(NumberTextTest, ClearedTextStoresZeroInEveryNumberField) {
  for (const UnitField& field : kUnitFields) {
    if (field.kind != ControlKind::Number) continue;
    EntdUnit unit = Record({{field.offset, 9}});
    ASSERT_TRUE(StoreValue(field, unit, *ParseNumberText("")).ok());
    EXPECT_EQ(unit[field.offset], 0) << field.key;
  }
}

TEST(HexViewTest, UppercaseWithoutLeadingZeros) {
  EXPECT_EQ(HexViewText(0), "0");
  EXPECT_EQ(HexViewText(10), "A");
  EXPECT_EQ(HexViewText(171), "AB");
  EXPECT_EQ(HexViewText(255), "FF");
  EXPECT_EQ(HexViewText(0x0F), "F");
}

TEST(StoreFieldTest, CopiesOnlyTheFieldsBytesIntoTheSelectedRecord) {
  EntdStore store;
  const UnitLocation location = *SelectedUnit(128, 9);
  EntdUnit unit = Record({});
  ASSERT_TRUE(StoreValue(FieldOf(Id::Support), unit, 94).ok());
  ASSERT_TRUE(StoreValue(FieldOf(Id::Enemy), unit, 1).ok());
  StoreField(store, location, FieldOf(Id::Support), unit);
  StoreField(store, location, FieldOf(Id::Enemy), unit);
  const std::size_t base = 128 * 640 + 9 * 40;
  EXPECT_EQ(store.bytes()[base + 0x0E], 0xFE);
  EXPECT_EQ(store.bytes()[base + 0x0F], 0x01);
  EXPECT_EQ(store.bytes()[base + 0x18], unit[0x18]);  // the whole flag byte
  std::size_t changed = 0;
  for (std::uint8_t b : store.bytes()) changed += b != 0 ? 1 : 0;
  EXPECT_EQ(changed, 3u);
}

TEST(QuickSetupTest, SlotThreeOfEventTwentyChangesOnlyBytes09And0BTo16) {
  EntdStore store;
  for (std::size_t i = 0; i < kStoreBytes; ++i) store.bytes()[i] = static_cast<std::uint8_t>(i * 11 + 3);
  const EntdStore before = store;
  const UnitLocation location = *SelectedUnit(20, 3);
  ASSERT_EQ(location.store_offset(), 12'920u);

  EntdUnit current = ReadUnit(store, location);
  current[0x00] = 0x77;  // a byte of the working copy quick setup does not copy
  ApplyQuickSetup(current);
  StoreQuickSetup(store, location, current);

  for (std::size_t i = 0; i < kStoreBytes; ++i) {
    const bool quick = i == 12'920 + 0x09 || (i >= 12'920 + 0x0B && i <= 12'920 + 0x16);
    if (!quick) {
      ASSERT_EQ(store.bytes()[i], before.bytes()[i]) << "byte " << i;
    }
  }
  const EntdUnit shown = ReadUnit(store, location);
  EXPECT_EQ(DisplayValue(FieldOf(Id::JobLevel), shown).value, 8u);
  EXPECT_EQ(DisplayValue(FieldOf(Id::SecondaryAction), shown).value, 0xFEu);
  for (Id id : {Id::Reaction, Id::Support, Id::Movement}) {
    EXPECT_EQ(LabelsOf(FieldOf(id).table)[DisplayValue(FieldOf(id), shown).value], "1FE ランダム");
  }
  for (Id id : {Id::Head, Id::Body, Id::Accessory, Id::RightHand, Id::LeftHand}) {
    EXPECT_EQ(LabelsOf(FieldOf(id).table)[DisplayValue(FieldOf(id), shown).value], "FE ランダム");
  }
  EXPECT_EQ(shown[0x0A], before.bytes()[12'920 + 0x0A]);

  const EntdStore once = store;
  EntdUnit again = ReadUnit(store, location);
  ApplyQuickSetup(again);
  StoreQuickSetup(store, location, again);
  EXPECT_EQ(store, once);
}

}  // namespace
}  // namespace corvane
