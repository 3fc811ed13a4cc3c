/*
 * Lays the variables' numbers out in one block per storage type and gives each variable a pointer
 * to its own run of cases. The constructor counts the variables per block, allocates, then places
 * the pointers in a second pass.
 */
#include "app/core/cases/CaseStore.h"

namespace dravik {

CaseStore::CaseStore(const std::vector<std::int32_t>& categories, std::int32_t cases)
    : cases_(cases) {
  const auto caseCount = static_cast<std::size_t>(cases);
  variables_.assign(categories.size(), StoredVariable());
  std::size_t numeric = 0;
  std::size_t categorical = 0;
  std::size_t wide = 0;
  for (std::size_t k = 0; k < categories.size(); ++k) {
    StoredVariable& var = variables_[k];
    var.categories = categories[k];
    var.kind = kindOf(var.categories);
    if (var.kind == VariableKind::Numeric) ++numeric;
    if (var.kind == VariableKind::Categorical)
      ++(var.categories > kMaxNarrowCode ? wide : categorical);
  }
  values_ = LargeArray<double>(numeric, caseCount);
  codes_ = LargeArray<std::uint8_t>(categorical, caseCount);
  wideCodes_ = LargeArray<std::uint16_t>(wide, caseCount);
  // The counters restart as the next free slot of each block: with 100 cases, the second numeric
  // variable starts at value 100. Copied variables take no slot and keep null pointers.
  numeric = 0;
  categorical = 0;
  wide = 0;
  for (StoredVariable& var : variables_) {
    if (var.kind == VariableKind::Numeric)
      var.values = values_.data() + caseCount * numeric++;
    else if (var.kind == VariableKind::Categorical && var.categories > kMaxNarrowCode)
      var.wideCodes = wideCodes_.data() + caseCount * wide++;
    else if (var.kind == VariableKind::Categorical)
      var.codes = codes_.data() + caseCount * categorical++;
  }
}

void CaseStore::copyCodes(int k, std::vector<std::int32_t>& X) const {
  const StoredVariable& var = variable(k);
  resizeLarge(X, static_cast<std::size_t>(cases_));
  // Reading through code() restores the first out-of-range code, which the array holds as 0.
  for (std::size_t i = 0; i < X.size(); ++i) X[i] = var.code(i);
}

}  // namespace dravik
