/*
 * Lays variables out side by side through add, so call order is column order.
 */
#include "app/core/ResultsModel.h"

#include <utility>

namespace dravik {

ResultsModel::Variable& ResultsModel::add(int k, VariableKind kind, int columns) {
  Variable var;
  var.kind = kind;
  var.variable = k;
  var.columns = columns;
  // Must precede the names loop: after variables of 1 and 3 columns, this is 4.
  var.firstColumn = columnCount();
  var.stored = &store_.variable(k);
  for (int j = 0; j < columns; ++j)
    names_.push_back(std::string(sections_.label(k)) + "-" + std::to_string(j));
  variables_.push_back(std::move(var));
  return variables_.back();
}

void ResultsModel::addCopied(int k) {
  add(k, VariableKind::Copied, 1);
  // Needs ascending k; a smaller later k would leave earlier copied fields unsplit.
  copiedFields_ = k + 1;
}

void ResultsModel::addNumeric(int k) { add(k, VariableKind::Numeric, 1); }

void ResultsModel::addCategorical(int k, int components, std::vector<double> scores) {
  add(k, VariableKind::Categorical, components).scores = std::move(scores);
}

}  // namespace dravik
