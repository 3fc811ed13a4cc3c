#include "app/core/RunCost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/Categories.h"
#include "app/core/Limits.h"

namespace {

using dravik::categoricalCost;

constexpr std::int32_t kSwitch = analysis::kMaxLiteralCategories;

TEST(RunCost, TheSolversSwitchDecidesWhatAVariableCosts) {
  // Up to the switch the literal solver's p^4 work, calibrated at the switch;
  // above it the report's bytes, which then hold every component's weights
  // and result columns.
  const dravik::CategoricalCost atSwitch = categoricalCost(kSwitch, 1000);
  const dravik::CategoricalCost above = categoricalCost(kSwitch + 1, 1000);
  EXPECT_EQ(atSwitch.seconds, 1.7);
  EXPECT_EQ(atSwitch.weightAndResultBytes, 0.0);
  EXPECT_DOUBLE_EQ(categoricalCost(kSwitch / 2, 1000).seconds, 1.7 / 16.0);
  const double p = kSwitch + 1;
  EXPECT_EQ(above.indicatorBytes, (2.0 * p + 2.0) * 1000.0);
  EXPECT_EQ(above.weightAndResultBytes, 20.0 * (p - 1.0) * (p + 1.0) + 10.0 * (p - 1.0) * 1000.0);
  EXPECT_NEAR(above.seconds, 6.5e-9 * (above.indicatorBytes + above.weightAndResultBytes), 1e-15);
  // The calibration point: 10,000 categories and 20,000 cases, a 4.4 GB report in 28 s.
  const dravik::CategoricalCost largest = categoricalCost(dravik::kMaxCategories, 20000);
  EXPECT_NEAR(largest.indicatorBytes + largest.weightAndResultBytes, 4.4e9, 0.1e9);
  EXPECT_NEAR(largest.seconds, 28.0, 1.0);
}

TEST(RunCost, ARunAddsItsCategoricalVariablesOnly) {
  const struct {
    std::vector<std::int32_t> categories;
    std::int32_t cases;
    double seconds;
    double reportBytes;
  } rows[] = {
      // Copied (0) and numeric (1) variables cost no conversion time; the echo
      // takes nine bytes a case and eight a field.
      {{0, 1}, 100, 0.0, (9.0 + 16.0) * 100},
      {{}, 5, 0.0, 45.0},
      {{kSwitch, 1}, 10, 1.7, (9.0 + 16.0) * 10 + (2.0 * kSwitch + 2.0) * 10},
      {{kSwitch, kSwitch}, 0, 3.4, 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.categories.size()) + " variables, " +
                 std::to_string(row.cases) + " cases");
    EXPECT_DOUBLE_EQ(dravik::estimateConversionSeconds(row.categories, row.cases), row.seconds);
    EXPECT_DOUBLE_EQ(dravik::reportBytesAtLeast(row.categories, row.cases), row.reportBytes);
  }
  // Above the switch the weight and result lines count as well.
  const double p = kSwitch + 50;
  EXPECT_DOUBLE_EQ(
      dravik::reportBytesAtLeast({kSwitch + 50}, 30),
      17.0 * 30 + (2.0 * p + 2.0) * 30 + 20.0 * (p - 1.0) * (p + 1.0) + 10.0 * (p - 1.0) * 30);
}

TEST(RunCost, ProgressCountsLinesAndTheLiteralSolversEigenvectors) {
  EXPECT_EQ(dravik::categoricalProgressSteps(3, 1000, 256), 1000 / 256 + 0 + 4 + 1);
  EXPECT_EQ(dravik::categoricalProgressSteps(kSwitch, 512, 256), 2 + 0 + kSwitch + 1 + 1);
  EXPECT_EQ(dravik::categoricalProgressSteps(kSwitch + 262, 512, 256), 2 + 2 + 0 + 1);
}

TEST(RunCost, RefusalsNameTheBoundsAndTheSwitch) {
  EXPECT_EQ(dravik::tooManyCategoriesText(12000),
            "12000 categories are more than the 10000 one run can decompose (up to 250 "
            "categories the work grows with the fourth power of the count, above with its "
            "square, and the memory with its square)");
  EXPECT_EQ(dravik::runTooLongText(2519.0, 1),
            "the categorical variables would take about 42 minutes to convert (estimated from "
            "their category counts and 1 case), more than the 10 minutes one run takes on; "
            "convert the variables in several files");
}

}  // namespace
