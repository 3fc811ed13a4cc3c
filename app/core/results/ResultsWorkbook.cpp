#include "app/core/results/ResultsWorkbook.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "app/core/platform/FileOutput.h"
#include "app/core/platform/PlatformFile.h"
#include "app/core/results/ResultsCsv.h"
#include "app/core/results/Workbook.h"

namespace dravik {

namespace {

namespace fs = std::filesystem;

std::string quotedPath(const fs::path& path) { return "\"" + pathText(path) + "\""; }

/// The rows of the results table as cells, case after case.
class ResultRows final : public WorkbookRows {
 public:
  explicit ResultRows(const ResultsModel& results) : rows_(results) {}

  bool next(std::vector<WorkbookCell>& cells) override {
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

WorkbookValue number(double value) { return value; }
WorkbookValue number(std::int64_t value) { return static_cast<double>(value); }

// A numeric variable's mean and standard deviation in the units of its
// values: the run computed them on the values scaled by 2^-scale.
std::pair<WorkbookValue, WorkbookValue> meanAndSpread(const analysis::StandardizeOutcome& fit) {
  const auto cell = [](double value) {
    return std::isnan(value) ? WorkbookValue() : WorkbookValue(value);
  };
  return {cell(std::ldexp(fit.mean, fit.scale)), cell(std::ldexp(fit.sd, fit.scale))};
}

std::vector<std::vector<WorkbookValue>> variableRows(const ResultsModel& results) {
  const std::vector<std::string>& names = results.columnNames();
  std::vector<std::vector<WorkbookValue>> rows;
  for (const VariableFit& fit : results.fits()) {
    std::vector<WorkbookValue> row =
        rowOf(number(std::int64_t{fit.variable}), fit.label, std::string(kindName(fit.kind)));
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

std::vector<std::vector<WorkbookValue>> categoryRows(const ResultsModel& results) {
  std::vector<std::vector<WorkbookValue>> rows;
  for (const VariableFit& fit : results.fits()) {
    if (fit.kind != VariableKind::Categorical) continue;
    const std::vector<std::int64_t>& counts = fit.categorical.counts;
    for (std::size_t c = 0; c < counts.size(); ++c)
      rows.push_back(rowOf(number(std::int64_t{fit.variable}), fit.label,
                           number(static_cast<std::int64_t>(c + 1)), number(counts[c])));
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

std::int64_t resultColumnBound(const std::vector<std::int32_t>& categoryCounts) {
  std::int64_t columns = 0;
  for (const std::int32_t p : categoryCounts) columns += p >= 2 ? p - 1 : 1;
  return columns;
}

void refuseWorkbookBeyondLimits(const fs::path& target, std::int64_t cases,
                                const std::vector<std::int32_t>& categoryCounts) {
  if (const std::optional<std::string> problem =
          workbookSizeProblem(cases, resultColumnBound(categoryCounts)))
    throw WorkbookError("cannot write the workbook " + quotedPath(target) + ": " + *problem);
}

void saveResultsWorkbook(const ResultsModel& results, OutputTarget& target) {
  ResultRows resultRows(results);
  WorkbookTable variables(variableRows(results));
  WorkbookTable categories(categoryRows(results));
  WorkbookTable components(componentRows(results));
  std::vector<WorkbookSheet> sheets{
      {"Results", results.columnNames(), resultRows, results.caseCount()},
      {"Variables",
       {"k", "label", "kind", "categories", "columns", "first column", "last column", "mean",
        "standard deviation"},
       variables,
       static_cast<std::int64_t>(results.fits().size())},
      {"Categories", {"k", "label", "code", "cases"}, categories, 0},
      {"Components", {"k", "label", "component", "column", "eigenvalue"}, components, 0}};
  const std::int64_t weights = weightCount(results);
  std::optional<WorkbookTable> weightTable;
  if (weights > 0 && weights <= kWorkbookMaxWeights) {
    weightTable.emplace(weightRows(results));
    sheets.push_back(
        {"Weights", {"k", "label", "code", "component", "weight"}, *weightTable, weights});
  }
  try {
    saveWorkbook(target, sheets);
  } catch (const WorkbookError& e) {
    throw OutputError(kWorkbookFile, e.what());
  }
}

}  // namespace dravik
