/*
 * Converts an SPSS or Stata file into delimited table text, together with the kind declarations
 * and origin notes that go with it. Each variable's kind is decided first. If some are
 * categorical, one pass over the cases counts their values, from which the level names are built;
 * a further pass writes the table, replacing categorical cells by those names. The same names go
 * into the declarations taken from the file, so the two must stay in step. Vectors of size n are
 * indexed by the variable's position k, while the counters follow the position j within the
 * categorical list.
 */
#include "app/core/input/StatTable.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/input/StatFileReader.h"
#include "app/core/messages/RunWarnings.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

// How the file's declarations decided a kind, for the report.
std::string declaredNote(const StatFileReader& reader, const StatKindDecision& decision) {
  const std::string format = statFormatName(reader.format());
  switch (decision.source) {
    case StatKindSource::Declared:
    case StatKindSource::CsvRules:
      return {};
    case StatKindSource::ValueLabels:
      return format + ": value labels";
    case StatKindSource::MeasureLevel:
      break;
  }
  // Tested before the kind, because an ordinal variable is categorical too and would otherwise be
  // noted as plain nominal.
  if (decision.ordinalAsNominal) return format + ": ordinal, taken as nominal";
  return format + (decision.kind == VariableKind::Numeric ? ": scale" : ": nominal");
}

// The names of one categorical variable's levels, looked up by value.
struct LevelNames {
  // Chooses between texts and numbers for untagged cells; tags are kept apart for either type.
  bool isString = false;
  std::map<double, std::string> numbers;
  std::map<std::string, std::string, std::less<>> texts;
  std::map<char, std::string> tags;

  // The level's name of a cell, or null when the cell is no level (a missing
  // value, or a user-missing code not kept as a level).
  const std::string* of(const StatCell& cell) const {
    if (cell.kind == StatCellKind::SystemMissing) return nullptr;
    // An untagged user-missing code passes on to the lookup by value below. It is found there only
    // if the levels were built with missing codes kept, so this needs no option of its own.
    if (cell.kind == StatCellKind::UserMissing && cell.tag != 0) {
      const auto found = tags.find(cell.tag);
      return found != tags.end() ? &found->second : nullptr;
    }
    if (isString) {
      const auto found = texts.find(cell.text);
      return found != texts.end() ? &found->second : nullptr;
    }
    const auto found = numbers.find(cell.number);
    return found != numbers.end() ? &found->second : nullptr;
  }
};

// The levels' names, each told apart from another of the same name by its
// value, and none empty (an empty field is a missing value).
std::vector<std::string> distinctNames(const std::vector<StatLevel>& levels, bool isString) {
  // Names are counted before any is written, so that the first of several equal names gets its
  // value added too: 1 "Yes", 2 "Yes", 3 "No" become "Yes (1)", "Yes (2)", "No".
  std::map<std::string, int> uses;
  for (const StatLevel& level : levels) ++uses[level.name];
  std::vector<std::string> names;
  for (const StatLevel& level : levels) {
    // A string code of blanks (a user-missing one kept as a level) has no
    // text to show.
    const std::string value = level.tag != 0       ? std::string(".") + level.tag
                              : !isString          ? shortestNumberText(level.number)
                              : level.text.empty() ? std::string("(blank)")
                                                   : level.text;
    // An empty label gives way to the value. A name that already is the value stays bare: an
    // unlabelled 1 beside a 2 labelled "1" gives "1" and "1 (2)".
    if (level.name.empty())
      names.push_back(value);
    else if (uses[level.name] > 1 && level.name != value)
      names.push_back(level.name + " (" + value + ")");
    else
      names.push_back(level.name);
  }
  return names;
}

bool isCategoricalIn(const std::vector<std::size_t>& categorical, std::size_t k) {
  return std::find(categorical.begin(), categorical.end(), k) != categorical.end();
}

}  // namespace

StatTable statTable(const std::filesystem::path& path, const StatTableOptions& options) {
  StatReadOptions read;
  read.encoding = options.encoding;
  read.maxBytes = options.maxBytes;
  const StatFileReader reader(path, read);
  const std::vector<StatVariable>& variables = reader.variables();
  const std::size_t n = variables.size();

  StatTable result;
  TableOrigin& origin = result.table.origin;
  origin.declaredNotes.assign(n, std::string());
  for (const StatVariable& variable : variables) origin.descriptions.push_back(variable.label);
  std::vector<StatKindDecision> decisions(n);
  // Points into the caller's options; null means that no declaration was given for the variable.
  std::vector<const KindDeclaration*> given(n, nullptr);
  for (std::size_t k = 0; k < n; ++k) {
    const std::string& name = variables[k].name;
    // A model takes precedence: when there is one, options.declared is not consulted, even for a
    // variable the model lacks.
    if (options.model != nullptr) {
      for (const KindDeclaration& variable : *options.model)
        if (variable.variable == name) {
          given[k] = &variable;
          break;
        }
    } else if (options.declared != nullptr) {
      given[k] = options.declared->find(name);
    }
    decisions[k] = decideStatKind(
        variables[k], given[k] != nullptr ? std::optional(given[k]->kind) : std::nullopt);
    origin.declaredNotes[k] = declaredNote(reader, decisions[k]);
  }

  // The categorical variables' present values, in one pass.
  std::vector<std::size_t> categorical;
  // Includes variables declared categorical with their own listed levels, since their cells need
  // names from the file's labels as well. CsvRules is excluded because its kind is undecided.
  for (std::size_t k = 0; k < n; ++k)
    if (decisions[k].source != StatKindSource::CsvRules &&
        decisions[k].kind == VariableKind::Categorical)
      categorical.push_back(k);
  std::vector<StatLevelCounter> counters;
  // Counter j serves variable categorical[j], and points at its element of variables, which stays
  // in place until the function returns.
  counters.reserve(categorical.size());
  for (const std::size_t k : categorical) counters.emplace_back(variables[k]);
  if (!categorical.empty())
    reader.readCases([&](std::int32_t, std::span<const StatCell> cells) {
      for (std::size_t j = 0; j < categorical.size(); ++j) counters[j].add(cells[categorical[j]]);
    });

  // A variable the user declares categorical without listing its levels
  // takes the file's, in value order, as one the file declares does; a
  // model's variables and listed levels keep their own (matched by name).
  const auto takesFileLevels = [&](std::size_t k) {
    return given[k] == nullptr ||
           (options.model == nullptr && given[k]->kind == VariableKind::Categorical &&
            given[k]->levels.empty());
  };
  // Their levels and the names the table gives their values.
  std::vector<LevelNames> names(n);
  std::vector<std::string> withoutCases;
  for (std::size_t j = 0; j < categorical.size(); ++j) {
    const std::size_t k = categorical[j];
    const StatLevels levels = counters[j].levels(options.userMissing);
    const std::vector<std::string> levelNames = distinctNames(levels.levels, variables[k].isString);
    names[k].isString = variables[k].isString;
    for (std::size_t l = 0; l < levels.levels.size(); ++l) {
      const StatLevel& level = levels.levels[l];
      // The tag must be tested first. A tagged level's number is the default 0, and emplace
      // ignores a key already present, so filed by number .a would be lost behind a real 0.
      if (level.tag != 0)
        names[k].tags.emplace(level.tag, levelNames[l]);
      else if (variables[k].isString)
        names[k].texts.emplace(level.text, levelNames[l]);
      else
        names[k].numbers.emplace(level.number, levelNames[l]);
    }
    for (const std::string& label : levels.labelsWithoutCases)
      withoutCases.push_back(quotedText(label) + " of " + quotedText(variables[k].name));
    // Only the declaration is skipped. The names stored above still apply, so a variable with
    // listed levels or from a model has its cells written with the file's labels, to be matched by
    // name.
    if (!takesFileLevels(k)) continue;
    KindDeclaration declaration;
    declaration.variable = variables[k].name;
    declaration.kind = VariableKind::Categorical;
    declaration.levels = levelNames;
    result.kinds.variables.push_back(std::move(declaration));
  }
  // Adds the declarations not made in the loop above, so that no variable is declared twice. The
  // user's own are copied unless they come from a model, and a scale variable without one is
  // declared numeric. A CsvRules variable gets none, which leaves its kind to be inferred from the
  // table.
  for (std::size_t k = 0; k < n; ++k) {
    if (given[k] != nullptr && isCategoricalIn(categorical, k) && takesFileLevels(k)) continue;
    if (given[k] != nullptr) {
      if (options.model == nullptr) result.kinds.variables.push_back(*given[k]);
    } else if (decisions[k].source != StatKindSource::CsvRules &&
               decisions[k].kind != VariableKind::Categorical) {
      KindDeclaration declaration;
      declaration.variable = variables[k].name;
      declaration.kind = decisions[k].kind;
      result.kinds.variables.push_back(std::move(declaration));
    }
  }
  if (!withoutCases.empty())
    origin.warnings.push_back(runWarning(
        WarningKind::LabelsWithoutCases, path, 0,
        "labelled values without cases are no levels: " +
            listText(withoutCases.size(), [&](std::size_t j) { return withoutCases[j]; })));

  // The table: the names first, then each case.
  const int columns = static_cast<int>(n);
  TableText text(path, columns, options.maxBytes);
  for (const StatVariable& variable : variables) text.field(variable.name);
  text.endRecord();
  std::vector<char> isCategorical(n, 0);
  // A flag per variable spares a search of the categorical list for each cell.
  for (const std::size_t k : categorical) isCategorical[k] = 1;
  // Every case writes exactly n fields in variable order before endRecord, matching the header.
  // This pass has to see the same values as the counting pass: one that was not counted has no
  // name and would come out as an empty field.
  reader.readCases([&](std::int32_t, std::span<const StatCell> cells) {
    for (std::size_t k = 0; k < n; ++k) {
      const StatCell& cell = cells[k];
      if (isCategorical[k] != 0) {
        // Null means the cell is no level, and the empty field written for it reads as a missing
        // value.
        const std::string* name = names[k].of(cell);
        text.field(name != nullptr ? std::string_view(*name) : std::string_view());
      } else if (cell.kind == StatCellKind::Number) {
        text.number(cell.number);
      } else if (cell.kind == StatCellKind::Text) {
        text.field(cell.text);
      } else {
        // System-missing and user-missing cells of the other variables both end here, whatever
        // options.userMissing says: a user-missing 999 on a numeric age is left empty even when
        // codes are kept as categories.
        text.field({});
      }
    }
    text.endRecord();
  });
  origin.headerLine = 0;
  origin.firstCaseLine = 1;
  origin.formatText = std::string(statFormatName(reader.format())) +
                      (reader.encoding().empty() ? "" : ", " + reader.encoding());
  // Indexed by the format's integer value, so the order must follow StatFormat's enumerators, and
  // a new format needs an entry here.
  static constexpr const char* kFormNames[] = {"sav", "zsav", "dta"};
  origin.form = InputForm{kFormNames[static_cast<int>(reader.format())], ',',
                          reader.encoding().empty() ? "UTF-8" : reader.encoding()};
  result.table.text = text.take();
  return result;
}

}  // namespace dravik
