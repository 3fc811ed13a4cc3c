#include "app/core/cost/RunCost.h"

#include <algorithm>

#include "analysis/Categories.h"
#include "app/core/cost/Limits.h"
#include "app/core/cost/VariableKind.h"

namespace dravik {

namespace {

// The literal solver's time at its largest category count, the worst case of
// its p^4 growth, and the report's time a byte above it (see categoricalCost).
constexpr double kLiteralSecondsAtSwitch = 1.7;
constexpr double kSecondsPerReportByte = 6.5e-9;
// The report lines every variable has, at their shortest: its line in the
// variable list, its header and its closing separator.
constexpr double kVariableLinesBytes = 45.0 + 28.0 + 39.0;
// The memory of a variable whatever its kind: its label's place, its stored
// numbers' description, its fit, its result column's name and cells' plan.
// Measured: 537 bytes a variable between runs of 1,000,000 and 2,000,000
// copied variables of one case (527 and 1,052 MB at the peak).
constexpr double kBytesPerVariable = 540.0;

std::string intText(std::int64_t value) { return std::to_string(value); }

}  // namespace

CategoricalCost categoricalCost(std::int32_t p, std::int32_t n) {
  CategoricalCost cost;
  const double cases = static_cast<double>(n);
  const double count = static_cast<double>(p);
  const double components = count - 1.0;
  cost.indicatorBytes = (2.0 * count + 2.0) * cases;
  const double resultBytes = 10.0 * components * cases;
  cost.keptBytes = 8.0 * count * components;
  cost.cellBytes = (10.0 * components + 32.0) * count;
  cost.workingBytes = 4.0 * cases;
  if (p <= analysis::kMaxLiteralCategories) {
    const double r = count / static_cast<double>(analysis::kMaxLiteralCategories);
    cost.weightAndResultBytes = resultBytes;
    cost.seconds = kLiteralSecondsAtSwitch * r * r * r * r +
                   kSecondsPerReportByte * (cost.indicatorBytes + resultBytes);
    cost.workingBytes += 10.0 * 8.0 * count * count;
  } else {
    cost.weightAndResultBytes = 20.0 * components * (count + 1.0) + resultBytes;
    cost.seconds = kSecondsPerReportByte * (cost.indicatorBytes + cost.weightAndResultBytes);
    cost.workingBytes += 8.0 * count * count;
  }
  if (p <= kMaxCategoriesWithWeights) cost.keptBytes += 8.0 * count * components;
  return cost;
}

double estimateConversionSeconds(const std::vector<std::int32_t>& categories, std::int32_t cases) {
  double seconds = 0.0;
  for (const std::int32_t count : categories)
    if (kindOf(count) == VariableKind::Categorical)
      seconds += categoricalCost(count, cases).seconds;
  return seconds;
}

double echoBytesAtLeast(int variables, std::int32_t cases) {
  return (9.0 + 8.0 * static_cast<double>(variables)) * static_cast<double>(cases);
}

double reportBytesAtLeast(const std::vector<std::int32_t>& categories, std::int32_t cases) {
  const double n = static_cast<double>(cases);
  double need = echoBytesAtLeast(static_cast<int>(categories.size()), cases);
  // Added part by part, in this order: the refusal compares the sum with the
  // free space, and a sum in another order can round to another value.
  for (const std::int32_t count : categories) {
    need += kVariableLinesBytes;
    if (kindOf(count) != VariableKind::Categorical) {
      need += 10.0 * (n + 1.0);  // one result column and its label
      continue;
    }
    const CategoricalCost cost = categoricalCost(count, cases);
    need += cost.indicatorBytes;
    need += cost.weightAndResultBytes;
    need += 10.0 * (static_cast<double>(count) - 1.0);  // the columns' labels
  }
  need += 2.0 * (n + 1.0);  // the line ends of the label row and the rows
  return need;
}

double estimateMemoryBytes(const std::vector<std::int32_t>& categories, std::int32_t cases,
                           std::uint64_t inputBytes) {
  const double n = static_cast<double>(cases);
  double need = static_cast<double>(inputBytes);
  double working = 0.0;
  double cells = 0.0;
  for (const std::int32_t count : categories) {
    need += kBytesPerVariable;
    switch (kindOf(count)) {
      case VariableKind::Copied:
        break;
      case VariableKind::Numeric:
        need += 8.0 * n;
        break;
      case VariableKind::Categorical: {
        const CategoricalCost cost = categoricalCost(count, cases);
        need += (count > kMaxNarrowCode ? 2.0 : 1.0) * n + cost.keptBytes;
        working = std::max(working, cost.workingBytes);
        cells += cost.cellBytes;
        break;
      }
    }
  }
  // The solvers' tables are freed before the results table's cells are made.
  return need + std::max(working, cells);
}

std::int64_t categoricalProgressSteps(std::int32_t p, std::int32_t n, std::int64_t linesPerStep) {
  return static_cast<std::int64_t>(n) / linesPerStep + p / linesPerStep +
         (p <= analysis::kMaxLiteralCategories ? p + 1 : 0) + 1;
}

std::string tooManyCategoriesText(std::int32_t categories) {
  return intText(categories) + " categories are more than the " + intText(kMaxCategories) +
         " one run can decompose (up to " + intText(analysis::kMaxLiteralCategories) +
         " categories the work grows with the fourth power of the count, above with its "
         "square, and the memory with its square)";
}

std::string runTooLargeText(double bytes, int variables, std::int32_t cases) {
  return "the run would need about " + intText(static_cast<std::int64_t>(bytes / 1e6 + 0.5)) +
         " MB of memory (estimated from the file's size, its " + intText(variables) +
         (variables == 1 ? " variable" : " variables") + ", their category counts and " +
         intText(cases) + (cases == 1 ? " case" : " cases") + "), more than the " +
         intText(static_cast<std::int64_t>(kMaxRunMemoryBytes >> 20)) +
         " MiB one run takes on; convert the variables or the cases in several files";
}

std::string runTooLongText(double seconds, std::int32_t cases) {
  return "the categorical variables would take about " +
         intText(static_cast<std::int64_t>(seconds / 60.0 + 0.5)) +
         " minutes to convert (estimated from their category counts and " + intText(cases) +
         (cases == 1 ? " case" : " cases") + "), more than the " +
         intText(static_cast<std::int64_t>(kMaxRunSeconds / 60.0)) +
         " minutes one run takes on; convert the variables in several files";
}

}  // namespace dravik
