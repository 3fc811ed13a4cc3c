/*
 * Gathers the fits of a run's variables into one column layout and prepares the per-column lookups
 * that rows are read through. Every variable is appended through one shared helper, so the order
 * of the add calls fixes the column order. Missing cases are recorded on the latest fit
 * afterwards. The rows constructor copies the layout as it then stands, so it belongs after all of
 * these calls.
 */
#include "app/core/results/ResultsModel.h"

#include <utility>

namespace dravik {

VariableFit& ResultsModel::add(int k, VariableKind kind, int columns) {
  VariableFit fit;
  fit.kind = kind;
  fit.variable = k;
  fit.label = std::string(input_.label(k));
  fit.columns = columns;
  // Taken before the names below are appended, so it is the index of this variable's first name.
  fit.firstColumn = columnCount();
  for (int j = 0; j < columns; ++j) names_.push_back(fit.label + "-" + std::to_string(j));
  fits_.push_back(std::move(fit));
  return fits_.back();
}

void ResultsModel::addCopied(int k) {
  add(k, VariableKind::Copied, 1);
  // Relies on k ascending: with variables 0 and 3 copied it ends at 4, so fields 0 to 3 are split.
  copiedFields_ = k + 1;
}

void ResultsModel::addNumeric(int k, const analysis::StandardizeOutcome& fit) {
  add(k, VariableKind::Numeric, 1).numeric = fit;
}

void ResultsModel::addCategorical(int k, CategoricalFit fit) {
  const auto p = static_cast<std::size_t>(fit.categories());
  const auto nw = static_cast<std::size_t>(fit.components);
  fit.eigenvalues.resize(nw);
  std::vector<double>& W = fit.weights;
  if (p > static_cast<std::size_t>(kMaxCategoriesWithWeights)) {
    // The swap releases the memory, which clear() would keep.
    std::vector<double>().swap(W);
  } else {
    // p rows of p to p rows of nw, in place: row r's entries move to lower
    // places only, after every entry read before them.
    for (std::size_t r = 0; r < p; ++r)
      for (std::size_t j = 0; j < nw; ++j) W[r * nw + j] = W[r * p + j];
    // With p = 3 and nw = 2, row 1 has moved from places 3 and 4 to 2 and 3, and places 6 to 8 are
    // dropped.
    W.resize(p * nw);
  }
  add(k, VariableKind::Categorical, fit.components).categorical = std::move(fit);
}

void ResultsModel::addFittedCategorical(int k, CategoricalFit fit) {
  const int components = fit.components;
  add(k, VariableKind::Categorical, components).categorical = std::move(fit);
}

void ResultsModel::setMissing(std::int32_t cases, bool empty) {
  VariableFit& fit = fits_.back();
  fit.missingCases = cases;
  fit.missingCellsEmpty = empty;
}

ResultsModel::Rows::Rows(const ResultsModel& model, bool lineEndsShown)
    : source_(model.copiedFields_ > 0 ? model.input_.caseFields(model.copiedFields_, lineEndsShown)
                                      : nullptr),
      cases_(static_cast<std::size_t>(model.caseCount())),
      wanted_(model.copiedFields_) {
  for (std::size_t v = 0; v < model.fits_.size(); ++v) {
    const VariableFit& fit = model.fits_[v];
    if (fit.columns == 0) continue;
    const StoredVariable& stored = model.store_.variable(fit.variable);
    const std::uint8_t* missing = fit.missingCases > 0 ? stored.missing.data() : nullptr;
    // 0 marks a missing cell. A categorical code is its score row plus one, so row 2 gives 3 and
    // row -1 gives 0, also missing.
    const std::int32_t missingCode = fit.missingCellsEmpty ? 0
                                     : fit.kind == VariableKind::Categorical
                                         ? fit.categorical.missingScoreRow + 1
                                         : 1;
    for (int j = 0; j < fit.columns; ++j)
      columns_.push_back({fit.kind, fit.variable, static_cast<int>(v), j, fit.columns, &stored,
                          fit.categorical.scores.data(), categorySlots_,
                          fit.categorical.scoreRows(), missing, missingCode});
    visited_.push_back(columns_[columns_.size() - static_cast<std::size_t>(fit.columns)]);
    // Advanced after the columns took their first slot: variables with 3 and 4 score rows start at
    // slots 0 and 3.
    if (fit.kind == VariableKind::Categorical) categorySlots_ += fit.categorical.scoreRows();
  }
}

}  // namespace dravik
