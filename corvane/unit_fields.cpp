#include "corvane/unit_fields.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "toolkit/byte_order.h"

namespace corvane {
namespace {

// The value each row of a list stores, by list.
template <std::size_t N>
using RowValues = std::array<std::uint16_t, N>;

constexpr RowValues<kCodeRows> MakeCodeRows() {
  RowValues<kCodeRows> rows{};
  for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = static_cast<std::uint16_t>(r);
  return rows;
}

// Rows 0 to count - 1 store their index; the rows after them store the given values.
template <std::size_t N>
constexpr RowValues<N> IndexRowsThen(std::size_t count, std::initializer_list<std::uint16_t> tail) {
  RowValues<N> rows{};
  for (std::size_t r = 0; r < count; ++r) rows[r] = static_cast<std::uint16_t>(r);
  std::size_t r = count;
  for (std::uint16_t value : tail) rows[r++] = value;
  return rows;
}

constexpr RowValues<kAbilityRows> MakeAbilityRows() {
  RowValues<kAbilityRows> rows{};
  for (std::size_t r = 1; r < rows.size(); ++r) rows[r] = static_cast<std::uint16_t>(kAbilityBase + r);
  return rows;
}

constexpr RowValues<kCodeRows> kCodeRowValues = MakeCodeRows();
// Sex bits 7-5: male, female, monster, undetermined, and "????" which clears them.
constexpr RowValues<kSexRows> kSexRowValues{0x80, 0x40, 0x20, 0x00, 0x00};
constexpr auto kMonthRowValues = IndexRowsThen<kMonthRows>(13, {0x00, 0xFE});
constexpr auto kDayRowValues = IndexRowsThen<kDayRows>(32, {0x00, 0xFE});
constexpr auto kReachedJobRowValues = IndexRowsThen<kReachedJobRows>(20, {0x00});
constexpr RowValues<kAbilityRows> kAbilityRowValues = MakeAbilityRows();
constexpr auto kUnionRowValues = IndexRowsThen<kUnionRows>(9, {});
constexpr RowValues<kDirectionRows> kDirectionRowValues{0x00, 0x01, 0x02, 0x03, 0x80, 0x81, 0x82, 0x83, 0x00};
static_assert(kMonthRowValues[13] == 0 && kMonthRowValues[14] == 0xFE);
static_assert(kDayRowValues[31] == 31 && kDayRowValues[33] == 0xFE);
static_assert(kAbilityRowValues[94] == 0x1FE && kAbilityRowValues[95] == 0x1FF);

constexpr std::int16_t kNoOtherRow = -1;

constexpr UnitField List(std::string_view key, std::string_view label, std::uint8_t offset, LabelTable table,
                         std::span<const std::uint16_t> rows, std::int16_t other_row = kNoOtherRow,
                         FollowUp follow_up = FollowUp::None) {
  return {key, label, offset, 1, 0xFF, ControlKind::List, follow_up, table, rows, other_row,
          NumberRule::ClampToMax, 0, 0, false};
}

constexpr UnitField CodeList(std::string_view key, std::string_view label, std::uint8_t offset, LabelTable table,
                             FollowUp follow_up = FollowUp::None) {
  return List(key, label, offset, table, kCodeRowValues, kNoOtherRow, follow_up);
}

constexpr UnitField AbilityList(std::string_view key, std::string_view label, std::uint8_t offset) {
  UnitField field = List(key, label, offset, LabelTable::ReactionAbilities, kAbilityRowValues, 0);
  field.width = 2;
  field.mask = 0xFFFF;
  return field;
}

constexpr UnitField Number(std::string_view key, std::string_view label, std::uint8_t offset, std::uint16_t max,
                           std::uint8_t digits, FollowUp follow_up = FollowUp::None) {
  return {key, label, offset, 1, 0xFF, ControlKind::Number, follow_up, LabelTable::None, {}, kNoOtherRow,
          NumberRule::ClampToMax, max, digits, false};
}

constexpr UnitField BraveFaith(std::string_view key, std::string_view label, std::uint8_t offset) {
  UnitField field = Number(key, label, offset, 100, 3);
  field.number_rule = NumberRule::BraveFaith;
  return field;
}

constexpr UnitField RawByte(std::string_view key, std::string_view label, std::uint8_t offset) {
  UnitField field = Number(key, label, offset, 255, 3);
  field.hex_view = true;
  return field;
}

constexpr UnitField Check(std::string_view key, std::string_view label, std::uint8_t offset, std::uint8_t bit,
                          FollowUp follow_up = FollowUp::None) {
  return {key, label, offset, 1, bit, ControlKind::Check, follow_up, LabelTable::None, {}, kNoOtherRow,
          NumberRule::ClampToMax, 0, 0, false};
}

}  // namespace

const std::array<UnitField, kUnitFieldCount> kUnitFields{{
    CodeList("character", "キャラクター", 0x00, LabelTable::Characters, FollowUp::RefreshUnitListAndPreview),
    [] {
      UnitField sex = List("sex", "性別", 0x01, LabelTable::Sexes, kSexRowValues, 4);
      sex.mask = 0xE0;
      return sex;
    }(),
    Check("sexFlags.allyAfterBattle", "戦闘(イベント)終了後仲間", 0x01, 0x10),
    Check("sexFlags.inheritGuestData", "ゲストのデータを継承", 0x01, 0x08),
    Check("sexFlags.statusHidden", "ステータス隠す", 0x01, 0x04),
    Check("sexFlags.unknown02", "不明", 0x01, 0x02),
    Check("sexFlags.guest", "ゲスト判定フラグ", 0x01, 0x01),
    CodeList("name", "名前", 0x02, LabelTable::Names),
    Number("level", "レベル", 0x03, 255, 3),
    List("birthMonth", "誕生日(月)", 0x04, LabelTable::Months, kMonthRowValues, 13),
    List("birthDay", "誕生日(日)", 0x05, LabelTable::Days, kDayRowValues, 32),
    BraveFaith("brave", "ブレイブ", 0x06),
    BraveFaith("faith", "フェイス", 0x07),
    List("reachedJob", "到達ジョブ", 0x08, LabelTable::ReachedJobs, kReachedJobRowValues, 20),
    Number("jobLevel", "ジョブレベル", 0x09, 8, 1),
    CodeList("job", "ジョブ", 0x0A, LabelTable::Jobs, FollowUp::RefreshJobList),
    CodeList("secondaryAction", "アクションアビリティ2", 0x0B, LabelTable::ActionAbilities),
    AbilityList("reaction", "リアクションアビリティ", 0x0C),
    AbilityList("support", "サポートアビリティ", 0x0E),
    AbilityList("movement", "ムーブアビリティ", 0x10),
    CodeList("head", "頭", 0x12, LabelTable::Items),
    CodeList("body", "体", 0x13, LabelTable::Items),
    CodeList("accessory", "アクセサリ", 0x14, LabelTable::Items),
    CodeList("rightHand", "右手", 0x15, LabelTable::Items),
    CodeList("leftHand", "左手", 0x16, LabelTable::Items),
    List("unionCode", "UNION", 0x17, LabelTable::Unions, kUnionRowValues, 8),
    Check("placementFlags.appears", "出現フラグ", 0x18, 0x80),
    Check("placementFlags.randomAppearance", "ランダム出現", 0x18, 0x40),
    Check("placementFlags.unknown20", "不明+20h", 0x18, 0x20),
    Check("placementFlags.enemy", "敵判定", 0x18, 0x10, FollowUp::RedrawPreview),
    Check("placementFlags.controllable", "操作可能", 0x18, 0x08),
    Check("placementFlags.unconscious", "気絶", 0x18, 0x04),
    Check("placementFlags.unknown02", "不明+02h", 0x18, 0x02),
    Check("placementFlags.unknown01", "不明+01h", 0x18, 0x01),
    Number("x", "X座標", 0x19, 17, 2, FollowUp::RedrawPreview),
    Number("y", "Y座標", 0x1A, 17, 2, FollowUp::RedrawPreview),
    List("direction", "方向", 0x1B, LabelTable::Directions, kDirectionRowValues, 8),
    Number("opaque1C", "不明(1Ch)", 0x1C, 255, 3),
    CodeList("forcedAction", "強制アクションアビリティ1", 0x1D, LabelTable::ActionAbilities),
    CodeList("trophyItem", "戦利品アイテム", 0x1E, LabelTable::Items),
    Number("gil", "獲得ギル(×100)", 0x1F, 255, 3),
    RawByte("opaque20", "不明(20h)", 0x20),
    RawByte("opaque21", "不明(21h)", 0x21),
    RawByte("opaque22", "不明(22h)", 0x22),
    RawByte("opaque23", "不明(23h)", 0x23),
    RawByte("opaque24", "不明(24h)", 0x24),
    RawByte("opaque25", "不明(25h)", 0x25),
    RawByte("opaque26", "不明(26h)", 0x26),
    RawByte("opaque27", "不明(27h)", 0x27),
}};
static_assert(static_cast<std::size_t>(UnitFieldId::Opaque27) + 1 == kUnitFieldCount);

const UnitField& FieldOf(UnitFieldId id) { return kUnitFields[static_cast<std::size_t>(id)]; }

const UnitField* FindUnitField(std::string_view key) {
  const auto found = std::find_if(kUnitFields.begin(), kUnitFields.end(),
                                  [key](const UnitField& field) { return field.key == key; });
  return found == kUnitFields.end() ? nullptr : &*found;
}

namespace {

std::uint32_t RawValue(const UnitField& field, const EntdUnit& unit) {
  return field.width == 2 ? toolkit::read_le16(unit, field.offset) : unit[field.offset];
}

void WriteBits(const UnitField& field, EntdUnit& unit, std::uint32_t bits) {
  const std::uint32_t raw = (RawValue(field, unit) & ~std::uint32_t{field.mask}) | (bits & field.mask);
  if (field.width == 2) {
    toolkit::write_le16(unit, field.offset, static_cast<std::uint16_t>(raw));
  } else {
    unit[field.offset] = static_cast<std::uint8_t>(raw);
  }
}

std::uint32_t ListRow(const UnitField& field, std::uint32_t bits) {
  const auto& rows = field.row_values;
  const auto found = std::find(rows.begin(), rows.end(), bits);
  if (found != rows.end()) return static_cast<std::uint32_t>(found - rows.begin());
  // Lists without an other row have a row for every value their bits can hold.
  return field.other_row >= 0 ? static_cast<std::uint32_t>(field.other_row) : 0;
}

std::uint32_t NumberToStore(const UnitField& field, std::uint64_t typed) {
  switch (field.number_rule) {
    case NumberRule::ClampToMax: return static_cast<std::uint32_t>(std::min<std::uint64_t>(typed, field.number_max));
    case NumberRule::BraveFaith: return typed <= 100 || typed == 254 ? static_cast<std::uint32_t>(typed) : 100;
  }
  return field.number_max;
}

}  // namespace

std::uint32_t StoredBits(const UnitField& field, const EntdUnit& unit) { return RawValue(field, unit) & field.mask; }

FieldDisplay DisplayValue(const UnitField& field, const EntdUnit& unit) {
  const std::uint32_t bits = StoredBits(field, unit);
  switch (field.kind) {
    case ControlKind::List: return {field.kind, ListRow(field, bits)};
    case ControlKind::Number: return {field.kind, bits};
    case ControlKind::Check: return {field.kind, bits != 0 ? 1u : 0u};
  }
  return {field.kind, bits};
}

toolkit::Status StoreValue(const UnitField& field, EntdUnit& unit, std::uint64_t input) {
  switch (field.kind) {
    case ControlKind::List:
      if (input >= field.row_values.size()) {
        return toolkit::MakeError(toolkit::ErrorCode::OutOfRange, std::string(field.key) + ": row " +
                                                                      std::to_string(input) + " is not in the list of " +
                                                                      std::to_string(field.row_values.size()) + " rows");
      }
      WriteBits(field, unit, field.row_values[static_cast<std::size_t>(input)]);
      break;
    case ControlKind::Number: WriteBits(field, unit, NumberToStore(field, input)); break;
    case ControlKind::Check: WriteBits(field, unit, input != 0 ? field.mask : 0u); break;
  }
  return toolkit::Ok();
}

std::optional<std::uint64_t> ParseNumberText(std::string_view text) {
  constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min(kSaturated, value * 10 + static_cast<std::uint64_t>(c - '0'));
  }
  return value;
}

std::string HexViewText(std::uint8_t value) {
  char text[3] = {};
  const auto result = std::to_chars(text, text + sizeof text, value, 16);
  std::string hex(text, result.ptr);
  std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
  return hex;
}

void StoreField(EntdStore& store, UnitLocation location, const UnitField& field, const EntdUnit& unit) {
  const auto target = store.bytes().subspan(location.store_offset() + field.offset, field.width);
  std::copy_n(unit.begin() + field.offset, field.width, target.begin());
}

namespace {

// The bytes quick setup writes: 09h, then 0Bh to 16h.
constexpr std::array<std::uint8_t, 13> kQuickSetupOffsets{0x09, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
                                                          0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
constexpr std::uint8_t kRandomCode = 0xFE;
constexpr std::uint16_t kRandomAbility = 0x1FE;

}  // namespace

void ApplyQuickSetup(EntdUnit& unit) {
  unit[0x09] = 8;
  unit[0x0B] = kRandomCode;
  for (std::size_t offset : {0x0C, 0x0E, 0x10}) toolkit::write_le16(unit, offset, kRandomAbility);
  for (std::size_t offset = 0x12; offset <= 0x16; ++offset) unit[offset] = kRandomCode;
}

void StoreQuickSetup(EntdStore& store, UnitLocation location, const EntdUnit& unit) {
  const auto record = store.bytes().subspan(location.store_offset(), kUnitBytes);
  for (std::uint8_t offset : kQuickSetupOffsets) record[offset] = unit[offset];
}

}  // namespace corvane
