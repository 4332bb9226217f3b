#include "corvane/tables/label_tables.h"

namespace corvane {

std::span<const std::string_view> LabelsOf(LabelTable table) {
  switch (table) {
    case LabelTable::None: return {};
    case LabelTable::Characters: return kCharacterLabels;
    case LabelTable::Sexes: return kSexLabels;
    case LabelTable::Names: return kNameLabels;
    case LabelTable::Months: return kMonthLabels;
    case LabelTable::Days: return kDayLabels;
    case LabelTable::ReachedJobs: return kReachedJobLabels;
    case LabelTable::Jobs: return kJobLabels;
    case LabelTable::ActionAbilities: return kActionAbilityLabels;
    case LabelTable::ReactionAbilities: return kReactionAbilityLabels;
    case LabelTable::Items: return kItemLabels;
    case LabelTable::Unions: return kUnionLabels;
    case LabelTable::Directions: return kDirectionLabels;
  }
  return {};
}

}  // namespace corvane
