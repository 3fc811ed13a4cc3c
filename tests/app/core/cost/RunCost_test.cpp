#include "app/core/cost/RunCost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/Categories.h"
#include "app/core/cost/Limits.h"

namespace {

using dravik::categoricalCost;

constexpr std::int32_t kSwitch = analysis::kMaxLiteralCategories;

TEST(RunCost, TheSolversSwitchDecidesWhatAVariableCosts) {
  // Up to the switch the literal solver's p^4 work, calibrated at the switch,
  // and the lines that grow with the cases; above it the report's bytes,
  // which then hold every component's weights as well.
  const dravik::CategoricalCost atSwitch = categoricalCost(kSwitch, 1000);
  const dravik::CategoricalCost above = categoricalCost(kSwitch + 1, 1000);
  const double perCase = (2.0 * kSwitch + 2.0) + 10.0 * (kSwitch - 1.0);
  EXPECT_DOUBLE_EQ(atSwitch.seconds, 1.7 + 6.5e-9 * perCase * 1000.0);
  EXPECT_EQ(atSwitch.weightAndResultBytes, 10.0 * (kSwitch - 1.0) * 1000.0);
  const double half = kSwitch / 2;
  EXPECT_DOUBLE_EQ(categoricalCost(kSwitch / 2, 1000).seconds,
                   1.7 / 16.0 + 6.5e-9 * ((2.0 * half + 2.0) + 10.0 * (half - 1.0)) * 1000.0);
  const double p = kSwitch + 1;
  EXPECT_EQ(above.indicatorBytes, (2.0 * p + 2.0) * 1000.0);
  EXPECT_EQ(above.weightAndResultBytes, 20.0 * (p - 1.0) * (p + 1.0) + 10.0 * (p - 1.0) * 1000.0);
  EXPECT_NEAR(above.seconds, 6.5e-9 * (above.indicatorBytes + above.weightAndResultBytes), 1e-15);
  // The calibration points: 10,000 categories and 20,000 cases, a 4.4 GB
  // report in 28 s; 250 categories and 1,000,000 cases, a 3.0 GB report in
  // 16.2 s of processor time, which the estimate must not fall below.
  const dravik::CategoricalCost largest = categoricalCost(dravik::kMaxCategories, 20000);
  EXPECT_NEAR(largest.indicatorBytes + largest.weightAndResultBytes, 4.4e9, 0.1e9);
  EXPECT_NEAR(largest.seconds, 28.0, 1.0);
  const dravik::CategoricalCost manyCases = categoricalCost(kSwitch, 1000000);
  EXPECT_NEAR(manyCases.indicatorBytes + manyCases.weightAndResultBytes, 3.0e9, 0.01e9);
  EXPECT_GE(manyCases.seconds, 16.2);
}

TEST(RunCost, MemoryCountsTheTextTheStoredNumbersEveryVariableAndTheFits) {
  const double n = 1000;
  const double p = 3000;
  const struct {
    const char* what;
    std::vector<std::int32_t> categories;
    double bytes;
  } rows[] = {
      {"no variables", {}, 5000.0},
      // Copied variables store nothing per case; a numeric one 8 bytes.
      {"copied and numeric", {0, -1, 1}, 5000.0 + 3 * 540.0 + 8.0 * n},
      // A categorical variable: a byte a case, its scores and weights kept,
      // and the larger of its working memory (codes and the solver's tables)
      // and its results' cells.
      {"three categories",
       {3},
       5000.0 + 540.0 + n + (8.0 * 3 * 2 + 8.0 * 3 * 2) +
           std::max(4.0 * n + 80.0 * 9, (10.0 * 2 + 32.0) * 3)},
      // Above 250 categories: two bytes a case, no weights kept, the weights
      // beside the scores while converted; only the largest variable's working
      // memory counts, the cells of both.
      {"two of 3000 categories",
       {3000, 3000},
       5000.0 + 2 * (540.0 + 2.0 * n + 8.0 * p * (p - 1)) +
           std::max(4.0 * n + 8.0 * p * p, 2 * (10.0 * (p - 1) + 32.0) * p)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_DOUBLE_EQ(dravik::estimateMemoryBytes(row.categories, 1000, 5000), row.bytes);
  }
  // The calibration point: 10,000 categories and 20,000 cases, 1.8 GB at the peak.
  EXPECT_NEAR(dravik::estimateMemoryBytes({dravik::kMaxCategories}, 20000, 100000), 1.8e9, 0.05e9);
  // Sixty variables of 3,000 categories in a file of a few kilobytes need
  // about 10 GB; eleven million copied variables about 6 GB.
  EXPECT_GT(dravik::estimateMemoryBytes(std::vector<std::int32_t>(60, 3000), 1, 20000),
            static_cast<double>(dravik::kMaxRunMemoryBytes));
  EXPECT_GT(dravik::estimateMemoryBytes(std::vector<std::int32_t>(11000000, 0), 1, 22000000),
            static_cast<double>(dravik::kMaxRunMemoryBytes));
}

TEST(RunCost, ARunAddsItsCategoricalVariablesOnly) {
  // Every variable writes its list line, header and separator (112 bytes)
  // and its result columns, 10 bytes a column in the label row and in each
  // case's row; every row ends in 2 bytes.
  const auto columns = [](double count, double cases) { return count * 10.0 * (cases + 1.0); };
  const struct {
    std::vector<std::int32_t> categories;
    std::int32_t cases;
    double seconds;
    double reportBytes;
  } rows[] = {
      // Copied (0) and numeric (1) variables cost no conversion time; the echo
      // takes nine bytes a case and eight a field.
      {{0, 1}, 100, 0.0, (9.0 + 16.0) * 100 + 2 * 112.0 + columns(2, 100) + 2.0 * 101},
      {{}, 5, 0.0, 45.0 + 2.0 * 6},
      {{kSwitch, 1},
       10,
       1.7 + 6.5e-9 * ((2.0 * kSwitch + 2.0) + 10.0 * (kSwitch - 1.0)) * 10,
       (9.0 + 16.0) * 10 + 2 * 112.0 + (2.0 * kSwitch + 2.0) * 10 + columns(kSwitch - 1.0, 10) +
           columns(1, 10) + 2.0 * 11},
      {{kSwitch, kSwitch}, 0, 3.4, 2 * 112.0 + 2 * columns(kSwitch - 1.0, 0) + 2.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.categories.size()) + " variables, " +
                 std::to_string(row.cases) + " cases");
    EXPECT_DOUBLE_EQ(dravik::estimateConversionSeconds(row.categories, row.cases), row.seconds);
    EXPECT_DOUBLE_EQ(dravik::reportBytesAtLeast(row.categories, row.cases), row.reportBytes);
  }
  // Above the switch the weight lines count as well.
  const double p = kSwitch + 50;
  EXPECT_DOUBLE_EQ(dravik::reportBytesAtLeast({kSwitch + 50}, 30),
                   17.0 * 30 + 112.0 + (2.0 * p + 2.0) * 30 + 20.0 * (p - 1.0) * (p + 1.0) +
                       columns(p - 1.0, 30) + 2.0 * 31);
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
  EXPECT_EQ(dravik::runTooLargeText(9.7456e9, 60, 1),
            "the run would need about 9746 MB of memory (estimated from the file's size, its 60 "
            "variables, their category counts and 1 case), more than the 4096 MiB one run takes "
            "on; convert the variables or the cases in several files");
}

}  // namespace
