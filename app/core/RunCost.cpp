#include "app/core/RunCost.h"

#include "analysis/Categories.h"
#include "app/core/Limits.h"
#include "app/core/input/CaseStore.h"

namespace dravik {

namespace {

// The literal solver's time at its largest category count, the worst case of
// its p^4 growth, and the report's time a byte above it (see categoricalCost).
constexpr double kLiteralSecondsAtSwitch = 1.7;
constexpr double kSecondsPerReportByte = 6.5e-9;

std::string intText(std::int64_t value) { return std::to_string(value); }

}  // namespace

CategoricalCost categoricalCost(std::int32_t p, std::int32_t n) {
  CategoricalCost cost;
  const double cases = static_cast<double>(n);
  const double count = static_cast<double>(p);
  cost.indicatorBytes = (2.0 * count + 2.0) * cases;
  if (p <= analysis::kMaxLiteralCategories) {
    const double r = count / static_cast<double>(analysis::kMaxLiteralCategories);
    cost.seconds = kLiteralSecondsAtSwitch * r * r * r * r;
  } else {
    cost.weightAndResultBytes = 20.0 * (count - 1.0) * (count + 1.0) + 10.0 * (count - 1.0) * cases;
    cost.seconds = kSecondsPerReportByte *
                   ((2.0 * count + 2.0) * cases + 20.0 * (count - 1.0) * (count + 1.0) +
                    10.0 * (count - 1.0) * cases);
  }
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
  double need = echoBytesAtLeast(static_cast<int>(categories.size()), cases);
  // Added part by part, in this order: the refusal compares the sum with the
  // free space, and a sum in another order can round to another value.
  for (const std::int32_t count : categories) {
    if (kindOf(count) != VariableKind::Categorical) continue;
    const CategoricalCost cost = categoricalCost(count, cases);
    need += cost.indicatorBytes;
    need += cost.weightAndResultBytes;  // 0 up to the solvers' switch: adds nothing
  }
  return need;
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

std::string runTooLongText(double seconds, std::int32_t cases) {
  return "the categorical variables would take about " +
         intText(static_cast<std::int64_t>(seconds / 60.0 + 0.5)) +
         " minutes to convert (estimated from their category counts and " + intText(cases) +
         (cases == 1 ? " case" : " cases") + "), more than the " +
         intText(static_cast<std::int64_t>(kMaxRunSeconds / 60.0)) +
         " minutes one run takes on; convert the variables in several files";
}

}  // namespace dravik
