// What an SPSS or Stata file's declarations make of a variable: its kind
// (declared, else its measure level, else its value labels, else the rules
// that infer a CSV column's kind), and a categorical variable's levels: its
// present values in value order, named by their value labels.
#ifndef APP_CORE_INPUT_STATKINDS_H
#define APP_CORE_INPUT_STATKINDS_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/cost/VariableKind.h"
#include "app/core/input/StatFileReader.h"

namespace dravik {

/// What decided a variable's kind, in the order the rules are tried.
enum class StatKindSource {
  Declared,      // the user's --kinds
  MeasureLevel,  // a numeric variable's nominal, ordinal or scale
  ValueLabels,   // a variable with labels of values that are not missing: categorical
  CsvRules       // none of these: the kind is inferred from the values as for a CSV column
};

struct StatKindDecision {
  StatKindSource source = StatKindSource::CsvRules;
  /// The kind, except for CsvRules, where the values decide.
  VariableKind kind = VariableKind::Copied;
  /// An ordinal variable taken as categorical, without its order: the report
  /// says so.
  bool ordinalAsNominal = false;
};

/// The kind of `variable`: `declared` when given; else, for a numeric
/// variable, its measure level (nominal and ordinal categorical, scale
/// numeric); else categorical when it has a label for a value that is not
/// missing (a label of a user-missing code or a tagged missing value alone,
/// such as 999 "no answer" on an age, makes no variable categorical); else
/// CsvRules. A string variable's measure level is not looked at: SPSS calls
/// every string nominal, ids and free text too.
StatKindDecision decideStatKind(const StatVariable& variable, std::optional<VariableKind> declared);

/// What a categorical variable's user-missing values become: missing, or
/// (`--user-missing category`) each code a level of its own.
enum class UserMissingLevels { Missing, Category };

/// One level of a categorical variable.
struct StatLevel {
  /// The value: `number` of a numeric variable, `text` of a string one, or
  /// Stata's `tag` ('a' to 'z') of a tagged missing value.
  double number = 0.0;
  std::string text;
  char tag = 0;
  /// A user-missing code kept as a level (UserMissingLevels::Category).
  bool userMissing = false;
  /// The value label, or where there is none the value's text: a number as
  /// its shortest text that reads back as the same double ("1", "2.5"), a
  /// text as it is, a tag as Stata writes it (".a").
  std::string name;
  std::int64_t cases = 0;
};

struct StatLevels {
  /// In value order: numbers ascending (the kept user-missing codes among
  /// them), then the tags .a to .z; texts by code point.
  std::vector<StatLevel> levels;
  /// The labels of values without cases, in value order: such a value is no
  /// level (an empty category would stop the run), and one warning names them.
  std::vector<std::string> labelsWithoutCases;
};

/// Collects one categorical variable's present values from its cells, then
/// gives its levels. Memory: one entry per distinct value.
class StatLevelCounter {
 public:
  explicit StatLevelCounter(const StatVariable& variable) : variable_(&variable) {}

  /// Counts the cell's value; a system-missing cell is no value.
  void add(const StatCell& cell);

  StatLevels levels(UserMissingLevels userMissing) const;

 private:
  const StatVariable* variable_;
  std::map<double, std::int64_t> numbers_;
  std::map<std::string, std::int64_t, std::less<>> texts_;
  std::map<char, std::int64_t> tags_;
};

/// The shortest text of `value` that reads back as the same double: "1",
/// "2.5", "-0.25", "1e+300".
std::string shortestNumberText(double value);

}  // namespace dravik

#endif  // APP_CORE_INPUT_STATKINDS_H
