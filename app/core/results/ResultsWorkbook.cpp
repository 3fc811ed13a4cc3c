#include "app/core/results/ResultsWorkbook.h"

#include <cmath>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/core/cost/Limits.h"
#include "app/core/platform/FileOutput.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/results/ResultsCsv.h"
#include "app/core/results/Workbook.h"
#include "app/core/text/MessageText.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

/// The rows of the results table as cells, case after case.
class ResultRows final : public WorkbookRows {
 public:
  explicit ResultRows(const ResultsModel& results) : rows_(results) {}

  bool next(std::vector<WorkbookCell>& cells) override {
    // Cleared before the end test, so the vector is also empty when false is returned after the
    // last case.
    cells.clear();
    if (!rows_.next()) return false;
    const int columns = rows_.columnCount();
    for (int c = 0; c < columns; ++c) {
      const ResultCell cell = rows_.cell(c);
      switch (cell.kind) {
        case CellKind::Text:
          cells.emplace_back(cell.text);
          break;
        case CellKind::Number:
        case CellKind::Score:
          // A score whose eigenvalue was negative is not a number: empty, as
          // in the CSV table.
          cells.emplace_back(cell.number);
          break;
        case CellKind::NotANumber:
        case CellKind::Missing:  // empty, as in the CSV table
          cells.emplace_back(std::monostate{});
          break;
      }
    }
    return true;
  }

 private:
  // The position in the table: it only moves forward, so one ResultRows serves a single writing of
  // the sheet.
  ResultsModel::Rows rows_;
};

// A row of cells, each built in its place: a cell is never copied, since a
// copy of a text cell whose allocation fails leaves libstdc++ 12's variant
// destroying an alternative it never built (undefined behaviour, caught by
// the sanitized build's failure injection).
template <typename... Cells>
std::vector<WorkbookValue> rowOf(Cells&&... cells) {
  std::vector<WorkbookValue> row;
  row.reserve(sizeof...(cells));
  (row.emplace_back(std::forward<Cells>(cells)), ...);
  return row;
}

// Two overloads, so callers wrap narrower integers as std::int64_t{...}: a plain int would convert
// equally well to either and the call would be ambiguous. Integers end up as doubles, exact up to
// 2^53.
WorkbookValue number(double value) { return value; }
WorkbookValue number(std::int64_t value) { return static_cast<double>(value); }

// A numeric variable's mean and standard deviation in the units of its
// values: the run computed them on the values scaled by 2^-scale.
std::pair<WorkbookValue, WorkbookValue> meanAndSpread(const analysis::StandardizeOutcome& fit) {
  const auto cell = [](double value) {
    return std::isnan(value) ? WorkbookValue() : WorkbookValue(value);
  };
  // ldexp multiplies by 2^scale and so undoes the scaling: a mean of 0.75 with scale 3 becomes 6.
  // A NaN stays NaN through it and becomes an empty cell.
  return {cell(std::ldexp(fit.mean, fit.scale)), cell(std::ldexp(fit.sd, fit.scale))};
}

// Whether the input describes any of its variables beside their names (a
// statistics file's variable labels): the variable sheet then has a column
// of them, after the label.
bool variablesDescribed(const ResultsModel& results) {
  for (const VariableFit& fit : results.fits())
    if (!results.input().description(fit.variable).empty()) return true;
  return false;
}

std::vector<std::vector<WorkbookValue>> variableRows(const ResultsModel& results) {
  const std::vector<std::string>& names = results.columnNames();
  const bool described = variablesDescribed(results);
  std::vector<std::vector<WorkbookValue>> rows;
  for (const VariableFit& fit : results.fits()) {
    std::vector<WorkbookValue> row = rowOf(number(std::int64_t{fit.variable}), fit.label);
    if (described) row.emplace_back(std::string(results.input().description(fit.variable)));
    row.push_back(std::string(kindName(fit.kind)));
    row.push_back(fit.kind == VariableKind::Categorical
                      ? number(std::int64_t{fit.categorical.categories()})
                      : WorkbookValue());
    row.push_back(number(std::int64_t{fit.columns}));
    if (fit.columns > 0) {
      row.push_back(names[static_cast<std::size_t>(fit.firstColumn)]);
      row.push_back(names[static_cast<std::size_t>(fit.firstColumn + fit.columns - 1)]);
    } else {
      row.insert(row.end(), 2, WorkbookValue());
    }
    if (fit.kind == VariableKind::Numeric) {
      auto [mean, sd] = meanAndSpread(fit.numeric);
      row.push_back(std::move(mean));
      row.push_back(std::move(sd));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Whether the input names its categorical variables' levels (a CSV file's
// texts): the category sheet then has a column of them.
bool levelsNamed(const ResultsModel& results) {
  for (const VariableFit& fit : results.fits())
    if (fit.kind == VariableKind::Categorical && results.input().levels(fit.variable) != nullptr)
      return true;
  return false;
}

std::vector<std::vector<WorkbookValue>> categoryRows(const ResultsModel& results) {
  const bool named = levelsNamed(results);
  std::vector<std::vector<WorkbookValue>> rows;
  for (const VariableFit& fit : results.fits()) {
    if (fit.kind != VariableKind::Categorical) continue;
    const std::vector<std::int64_t>& counts = fit.categorical.counts;
    const std::vector<std::string>* levels = results.input().levels(fit.variable);
    for (std::size_t c = 0; c < counts.size(); ++c) {
      if (!named) {
        rows.push_back(rowOf(number(std::int64_t{fit.variable}), fit.label,
                             number(static_cast<std::int64_t>(c + 1)), number(counts[c])));
        continue;
      }
      // The missing values' own category, after the levels, has no text.
      const std::string level = levels != nullptr && c < levels->size() ? (*levels)[c] : "";
      rows.push_back(rowOf(number(std::int64_t{fit.variable}), fit.label,
                           number(static_cast<std::int64_t>(c + 1)), level, number(counts[c])));
    }
  }
  return rows;
}

std::vector<std::vector<WorkbookValue>> componentRows(const ResultsModel& results) {
  const std::vector<std::string>& names = results.columnNames();
  std::vector<std::vector<WorkbookValue>> rows;
  for (const VariableFit& fit : results.fits()) {
    if (fit.kind != VariableKind::Categorical) continue;
    for (int j = 0; j < fit.columns; ++j)
      rows.push_back(rowOf(number(std::int64_t{fit.variable}), fit.label, number(std::int64_t{j}),
                           names[static_cast<std::size_t>(fit.firstColumn + j)],
                           number(fit.categorical.eigenvalues[static_cast<std::size_t>(j)])));
  }
  return rows;
}

// The weights in all, or -1 when a categorical variable did not keep them.
std::int64_t weightCount(const ResultsModel& results) {
  std::int64_t count = 0;
  for (const VariableFit& fit : results.fits()) {
    if (fit.kind != VariableKind::Categorical) continue;
    // One variable without weights settles it for all: the caller then omits the whole sheet
    // instead of writing a partial one.
    if (!fit.categorical.hasWeights()) return -1;
    count += static_cast<std::int64_t>(fit.categorical.weights.size());
  }
  return count;
}

std::vector<std::vector<WorkbookValue>> weightRows(const ResultsModel& results) {
  std::vector<std::vector<WorkbookValue>> rows;
  for (const VariableFit& fit : results.fits()) {
    if (fit.kind != VariableKind::Categorical) continue;
    const CategoricalFit& cat = fit.categorical;
    const auto nw = static_cast<std::size_t>(cat.components);
    for (std::size_t c = 0; c < cat.counts.size(); ++c)
      for (std::size_t j = 0; j < nw; ++j)
        rows.push_back(rowOf(
            number(std::int64_t{fit.variable}), fit.label, number(static_cast<std::int64_t>(c + 1)),
            number(static_cast<std::int64_t>(j)), number(cat.weights[c * nw + j])));
  }
  return rows;
}

}  // namespace

namespace {

// The bytes free on the disk of `folder`; nullopt when it cannot be found or
// its file system has no size known (such a folder is not checked).
std::optional<double> freeSpaceIn(const fs::path& folder) {
  std::error_code ec;
  const fs::space_info space = fs::space(folder, ec);
  if (ec || space.capacity == 0) return std::nullopt;
  return static_cast<double>(space.available);
}

std::string minutesText(double seconds) {
  return std::to_string(static_cast<std::int64_t>(seconds / 60.0 + 0.5));
}

}  // namespace

double refuseWorkbookBeyondLimits(const fs::path& target, const ResultsShape& shape) {
  const auto refuse = [&](const std::string& problem) {
    throw WorkbookError("cannot write the workbook " + quotedPath(target) + ": " + problem);
  };
  if (const std::optional<std::string> problem = workbookSizeProblem(
          shape.cases, resultColumnsAtMost(shape.categoryCounts, shape.missingCategory)))
    refuse(*problem);
  const WorkbookCost cost = workbookCost(shape.categoryCounts, shape.cases, shape.missingCategory);
  const std::string cells = std::to_string(static_cast<std::int64_t>(cost.cells));
  if (shape.seconds + cost.seconds > kMaxRunSeconds)
    refuse("its " + cells + " cells would take about " + minutesText(cost.seconds) +
           " minutes to write, which with the conversion's " + minutesText(shape.seconds) +
           " is more than the " + minutesText(kMaxRunSeconds) +
           " minutes one run takes on. Save the table with --csv instead, which is written "
           "many times faster.");
  // The library writes each sheet into a file of the system's temporary
  // folder, found as the standard library finds it (TMPDIR; TMP, TEMP on
  // Windows), before it compresses it into the workbook.
  std::error_code ec;
  const fs::path temporary = fs::temp_directory_path(ec);
  if (!ec)
    if (const std::optional<double> free = freeSpaceIn(temporary);
        free && cost.temporaryBytes > *free)
      refuse("its " + cells + " cells would need about " +
             diskAmountText(cost.temporaryBytes, true) + " of temporary files in " +
             quotedPath(temporary) + " while it is written, but only " +
             diskAmountText(*free, false) +
             " are free there. Save the table with --csv instead, which needs no temporary "
             "files, or set TMPDIR (TMP on Windows) to a folder with more room.");
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (const std::optional<double> free = freeSpaceIn(folder); free && cost.fileBytes > *free)
    refuse("its " + cells + " cells would need at least about " +
           diskAmountText(cost.fileBytes, true) + " on the disk of its folder, but only " +
           diskAmountText(*free, false) +
           " are free there; make room there or choose another folder");
  return cost.seconds;
}

void saveResultsWorkbook(const ResultsModel& results, OutputTarget& target,
                         const std::function<void(std::int64_t, std::int64_t)>& progress) {
  ResultRows resultRows(results);
  WorkbookTable variables(variableRows(results));
  WorkbookTable categories(categoryRows(results));
  WorkbookTable components(componentRows(results));
  // The column names made first, each sheet then added: an allocation that
  // fails while one braced list makes them all would leave GCC 12 destroying
  // a name of the list twice.
  std::vector<std::string> variableColumns{"k",           "label",   "kind",
                                           "categories",  "columns", "first column",
                                           "last column", "mean",    "standard deviation"};
  if (variablesDescribed(results))
    variableColumns.insert(variableColumns.begin() + 2, "description");
  std::vector<std::string> categoryColumns{"k", "label", "code", "cases"};
  if (levelsNamed(results)) categoryColumns.insert(categoryColumns.begin() + 3, "level");
  std::vector<WorkbookSheet> sheets;
  sheets.push_back({"Results", results.columnNames(), resultRows, results.caseCount()});
  sheets.push_back({"Variables", std::move(variableColumns), variables,
                    static_cast<std::int64_t>(results.fits().size())});
  sheets.push_back({"Categories", std::move(categoryColumns), categories, 0});
  sheets.push_back(
      {"Components", {"k", "label", "component", "column", "eigenvalue"}, components, 0});
  const std::int64_t weights = weightCount(results);
  std::optional<WorkbookTable> weightTable;
  if (weights > 0 && weights <= kWorkbookMaxWeights) {
    weightTable.emplace(weightRows(results));
    sheets.push_back(
        {"Weights", {"k", "label", "code", "component", "weight"}, *weightTable, weights});
  }
  try {
    saveWorkbook(target, sheets, progress);
  } catch (const WorkbookError& e) {
    throw OutputError(kWorkbookFile, e.what());
  }
}

}  // namespace dravik
