/*
 * Decides a variable's kind from its declarations, and turns a categorical variable's cells into
 * named levels. The kind decision needs no data. The levels need two steps: every cell goes
 * through add(), which tallies cases per number, text or tag, and levels() then reads the tallies
 * without changing them. The counter keeps only a pointer to its variable, which must therefore
 * outlive it.
 */
#include "app/core/input/StatKinds.h"

#include <charconv>
#include <system_error>

namespace dravik {

namespace {

// Whether the labelled value is missing: a user-missing code or range, or a
// tagged missing value.
bool isMissingValue(const StatVariable& variable, const StatValueLabel& entry) {
  // The tag is tested first because a tagged entry carries no number or text of its own to look
  // up.
  if (entry.tag != 0) return true;
  return variable.isString ? variable.isUserMissing(std::string_view(entry.text))
                           : variable.isUserMissing(entry.number);
}

}  // namespace

StatKindDecision decideStatKind(const StatVariable& variable,
                                std::optional<VariableKind> declared) {
  StatKindDecision decision;
  if (declared) {
    decision.source = StatKindSource::Declared;
    decision.kind = *declared;
    return decision;
  }
  if (!variable.isString && variable.measure != MeasureLevel::Unknown) {
    decision.source = StatKindSource::MeasureLevel;
    decision.kind =
        variable.measure == MeasureLevel::Scale ? VariableKind::Numeric : VariableKind::Categorical;
    decision.ordinalAsNominal = variable.measure == MeasureLevel::Ordinal;
    return decision;
  }
  // One label of a valid value settles it: with 1 "yes" and a user-missing 999 "no answer", the 1
  // makes the variable categorical.
  for (const StatValueLabel& entry : variable.valueLabels)
    if (!isMissingValue(variable, entry)) {
      decision.source = StatKindSource::ValueLabels;
      decision.kind = VariableKind::Categorical;
      return decision;
    }
  // The kind keeps its default here, so callers must look at the source before they use it.
  decision.source = StatKindSource::CsvRules;
  return decision;
}

void StatLevelCounter::add(const StatCell& cell) {
  switch (cell.kind) {
    case StatCellKind::SystemMissing:
      return;
    case StatCellKind::UserMissing:
      // A tagged cell has no number, so it is tallied by tag. An untagged user-missing code joins
      // the valid values, and levels() tells them apart again.
      if (cell.tag != 0) {
        ++tags_[cell.tag];
        return;
      }
      break;
    case StatCellKind::Number:
    case StatCellKind::Text:
      break;
  }
  if (variable_->isString) {
    // Looked up by view, so a std::string is built only for a text not met before.
    const auto found = texts_.find(cell.text);
    if (found != texts_.end())
      ++found->second;
    else
      texts_.emplace(std::string(cell.text), 1);
  } else {
    // The number must not be NaN, which would break the map's ordering; onValue already turns NaN
    // into a system-missing cell.
    ++numbers_[cell.number];
  }
}

StatLevels StatLevelCounter::levels(UserMissingLevels userMissing) const {
  const StatVariable& v = *variable_;
  const bool keepMissing = userMissing == UserMissingLevels::Category;
  StatLevels result;
  const auto take = [&](StatLevel level, bool missing, const std::string* label,
                        std::string valueText) {
    if (missing && !keepMissing) return;
    level.userMissing = missing;
    level.name = label != nullptr ? *label : std::move(valueText);
    result.levels.push_back(std::move(level));
  };
  // The maps iterate in key order, which gives the levels theirs: cells 2, 999, 1 and .a, with 999
  // user-missing, become 1, 2, 999, .a when missing codes are kept, else 1, 2.
  for (const auto& [value, cases] : numbers_) {
    StatLevel level;
    level.number = value;
    level.cases = cases;
    take(std::move(level), v.isUserMissing(value), v.labelOf(value), shortestNumberText(value));
  }
  for (const auto& [text, cases] : texts_) {
    StatLevel level;
    level.text = text;
    level.cases = cases;
    take(std::move(level), v.isUserMissing(std::string_view(text)),
         v.labelOf(std::string_view(text)), text);
  }
  for (const auto& [tag, cases] : tags_) {
    StatLevel level;
    level.tag = tag;
    level.cases = cases;
    take(std::move(level), true, v.labelOfTag(tag), std::string(".") + tag);
  }
  // A label of a value without cases: of a value that would be a level.
  for (const StatValueLabel& entry : v.valueLabels) {
    const bool missing = isMissingValue(v, entry);
    if (missing && !keepMissing) continue;
    const bool present = entry.tag != 0 ? tags_.count(entry.tag) > 0
                         : v.isString   ? texts_.count(entry.text) > 0
                                        : numbers_.count(entry.number) > 0;
    if (!present) result.labelsWithoutCases.push_back(entry.label);
  }
  return result;
}

std::string shortestNumberText(double value) {
  // The shortest form of a double takes at most 24 characters, so the buffer suffices. to_chars
  // writes no terminating null, hence the length from r.ptr.
  char buffer[32];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

}  // namespace dravik
