// The fixed label tables of the editor's lists: the frame's event, slot and map lists
// and the unit field lists. Row index = position in the table; each table lives in its
// own source file beside this header.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace corvane {

inline constexpr std::size_t kEventRows = 512;
inline constexpr std::size_t kSlotRows = 16;
inline constexpr std::size_t kMapRows = 120;
inline constexpr std::size_t kCodeRows = 256;  // tables whose row is a one-byte code
inline constexpr std::size_t kSexRows = 5;
inline constexpr std::size_t kMonthRows = 15;
inline constexpr std::size_t kDayRows = 34;
inline constexpr std::size_t kReachedJobRows = 21;
inline constexpr std::size_t kAbilityRows = 96;  // reaction, support and movement abilities
inline constexpr std::size_t kUnionRows = 9;
inline constexpr std::size_t kDirectionRows = 9;

// Frame lists (UTF-8).
extern const std::array<std::string_view, kEventRows> kEventLabels;
extern const std::array<std::string_view, kSlotRows> kSlotLabels;
extern const std::array<std::string_view, kMapRows> kMapLabels;

// Unit field lists (UTF-8).
extern const std::array<std::string_view, kCodeRows> kCharacterLabels;
extern const std::array<std::string_view, kSexRows> kSexLabels;
extern const std::array<std::string_view, kCodeRows> kNameLabels;
extern const std::array<std::string_view, kMonthRows> kMonthLabels;
extern const std::array<std::string_view, kDayRows> kDayLabels;
extern const std::array<std::string_view, kReachedJobRows> kReachedJobLabels;
extern const std::array<std::string_view, kCodeRows> kJobLabels;
extern const std::array<std::string_view, kCodeRows> kActionAbilityLabels;
extern const std::array<std::string_view, kAbilityRows> kReactionAbilityLabels;
extern const std::array<std::string_view, kCodeRows> kItemLabels;
extern const std::array<std::string_view, kUnionRows> kUnionLabels;
extern const std::array<std::string_view, kDirectionRows> kDirectionLabels;

// The unit field lists by name, for the field table.
enum class LabelTable {
  None,  // the field is not a list
  Characters,
  Sexes,
  Names,
  Months,
  Days,
  ReachedJobs,
  Jobs,
  ActionAbilities,
  ReactionAbilities,  // shared by reaction, support and movement
  Items,
  Unions,
  Directions,
};

// The rows of a unit field list; empty for LabelTable::None.
std::span<const std::string_view> LabelsOf(LabelTable table);

}  // namespace corvane
