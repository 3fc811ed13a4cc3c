#include "app/core/results/ResultsModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ConversionRun.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dravik::CellKind;
using dravik::ResultCell;
using dravik::ResultsModel;
using dravik::VariableFit;
using testsupport::TempDir;

fs::path fixture(const std::string& name) { return fs::path(TEST_DATA_DIR) / name; }

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// Runs the conversion of `input` and hands the results of the completed run
/// to `check` while they are alive.
void checkResults(const fs::path& input, const std::function<void(const ResultsModel&)>& check) {
  TempDir dir;
  testsupport::FakeHost host(input, dir / "report.txt");
  int inspections = 0;
  ASSERT_EQ(dravik::runConversion(host, dravik::RunOptions(),
                                  [&](const ResultsModel& results) {
                                    ++inspections;
                                    check(results);
                                  }),
            dravik::RunOutcome::Completed);
  EXPECT_EQ(inspections, 1);
}

// The rows give every column's cell in column order: texts as the input has
// them, standardized values as the variable's fit makes them, and per
// categorical variable the scores of the case's category.
TEST(ResultsModel, RowsGiveEachCaseTheCellsOfEveryColumnInOrder) {
  // id, name (copied), constant (all 7), weight (numeric), sex (2 categories),
  // prefecture_code (8 categories).
  const std::vector<std::string> ids{
      "A\"01", "\"B02\"", "C03", "verylongidentifier01", "E05", "F06", "G07", "H08", "I09", "J10"};
  const std::vector<double> weights{61.5, 48.25, 70, 55.125, 66.6, 59.0, 72.3, 50.5, 64, 58};
  const std::vector<int> sexCodes{1, 2, 1, 2, 1, 2, 1, 2, 1, 2};
  const std::vector<int> prefectureCodes{1, 2, 3, 4, 5, 6, 7, 8, 1, 8};

  checkResults(fixture("csv_texts_and_categories.txt"), [&](const ResultsModel& results) {
    ASSERT_EQ(results.caseCount(), 10);
    const std::vector<VariableFit>& fits = results.fits();
    ASSERT_EQ(fits.size(), 6u);
    const int sexColumns = fits[4].columns, prefectureColumns = fits[5].columns;
    EXPECT_EQ(sexColumns, 1);
    EXPECT_EQ(prefectureColumns, 7);
    ASSERT_EQ(results.columnCount(), 4 + sexColumns + prefectureColumns);

    // The fit of the weights is the literal mean and spread, sums in order.
    double sum = 0.0;
    for (const double w : weights) sum += w;
    const double mean = sum / 10.0;
    double sq = 0.0;
    for (const double w : weights) sq += (w - mean) * (w - mean);
    EXPECT_TRUE(sameBits(fits[3].numeric.mean, mean));
    EXPECT_TRUE(sameBits(fits[3].numeric.sd, std::sqrt(sq / 10.0)));
    EXPECT_EQ(fits[3].numeric.scale, 0);
    EXPECT_EQ(fits[2].numeric.sd, 0.0);  // the constant: no spread

    // Kind, variable and place of every column's cells.
    struct Expected {
      CellKind kind;
      int fit, component, components;
    };
    std::vector<Expected> columns{{CellKind::Text, 0, 0, 1},
                                  {CellKind::Text, 1, 0, 1},
                                  {CellKind::NotANumber, 2, 0, 1},
                                  {CellKind::Number, 3, 0, 1}};
    for (int j = 0; j < sexColumns; ++j) columns.push_back({CellKind::Score, 4, j, sexColumns});
    for (int j = 0; j < prefectureColumns; ++j)
      columns.push_back({CellKind::Score, 5, j, prefectureColumns});

    ResultsModel::Rows rows(results);
    ASSERT_EQ(rows.columnCount(), results.columnCount());
    for (std::size_t i = 0; i < 10; ++i) {
      SCOPED_TRACE("case " + std::to_string(i));
      ASSERT_TRUE(rows.next());
      EXPECT_EQ(rows.caseIndex(), static_cast<std::int32_t>(i));
      for (int column = 0; column < rows.columnCount(); ++column) {
        SCOPED_TRACE("column " + std::to_string(column));
        const ResultCell cell = rows.cell(column);
        const Expected& expected = columns[static_cast<std::size_t>(column)];
        EXPECT_EQ(cell.kind, expected.kind);
        EXPECT_EQ(cell.fit, expected.fit);
        EXPECT_EQ(cell.component, expected.component);
        EXPECT_EQ(cell.components, expected.components);
        const VariableFit& fit = fits[static_cast<std::size_t>(cell.fit)];
        if (column == 0) {
          EXPECT_EQ(cell.text, ids[i]);
        }
        if (cell.kind == CellKind::NotANumber) {
          EXPECT_TRUE(std::isnan(cell.number));
        }
        if (cell.kind == CellKind::Number) {
          EXPECT_TRUE(sameBits(cell.number, (weights[i] - fit.numeric.mean) / fit.numeric.sd));
        }
        if (cell.kind != CellKind::Score) continue;
        // A case's score is its category's score in the fit.
        const int code = cell.fit == 4 ? sexCodes[i] : prefectureCodes[i];
        EXPECT_EQ(cell.category, code - 1);
        const std::size_t at =
            static_cast<std::size_t>(cell.category * fit.columns + cell.component);
        EXPECT_TRUE(sameBits(cell.number, fit.categorical.scores[at]));
        EXPECT_EQ(cell.categoryScores + cell.component, &fit.categorical.scores[at]);
        // One slot per category of the two variables: 2 of sex, then 8.
        EXPECT_EQ(cell.categorySlot, (cell.fit == 4 ? 0 : 2) + cell.category);
      }
      // visitRow gives the same cells, a categorical variable's first one only.
      std::vector<int> firstColumns;
      for (const VariableFit& fit : fits) firstColumns.push_back(fit.firstColumn);
      std::size_t visited = 0;
      rows.visitRow([&](const ResultCell& cell) {
        ASSERT_LT(visited, firstColumns.size());
        const ResultCell expected = rows.cell(firstColumns[visited++]);
        EXPECT_EQ(cell.kind, expected.kind);
        EXPECT_EQ(cell.fit, expected.fit);
        EXPECT_EQ(cell.component, 0);
        EXPECT_EQ(cell.text, expected.text);
        EXPECT_TRUE(sameBits(cell.number, expected.number));
        EXPECT_EQ(cell.categorySlot, expected.categorySlot);
      });
      EXPECT_EQ(visited, fits.size());
    }
    EXPECT_EQ(rows.categorySlotCount(), 10);
    EXPECT_FALSE(rows.next());
    EXPECT_FALSE(rows.next());
  });
}

// Unit weight columns w_j and the scores they give: every case of category c
// scores sqrt(n / lambda_j) * (w_j[c] - sum over k of w_j[k] * count_k / n)
// on component j. 1e-12 is far above the rounding of these few terms and far
// below any real fault.
void expectConsistentFit(const dravik::CategoricalFit& fit, std::int64_t cases) {
  const int p = fit.categories(), m = fit.components;
  std::int64_t total = 0;
  for (const std::int64_t count : fit.counts) total += count;
  EXPECT_EQ(total, cases);
  ASSERT_EQ(fit.eigenvalues.size(), static_cast<std::size_t>(m));
  ASSERT_EQ(fit.scores.size(), static_cast<std::size_t>(p * m));
  ASSERT_TRUE(fit.hasWeights());
  ASSERT_EQ(fit.weights.size(), static_cast<std::size_t>(p * m));
  const double n = static_cast<double>(cases);
  for (int j = 0; j < m; ++j) {
    SCOPED_TRACE("component " + std::to_string(j));
    double length = 0.0, weighted = 0.0;
    for (int k = 0; k < p; ++k) {
      const double w = fit.weights[static_cast<std::size_t>(k * m + j)];
      length += w * w;
      weighted += w * static_cast<double>(fit.counts[static_cast<std::size_t>(k)]);
    }
    EXPECT_NEAR(length, 1.0, 1e-12);
    const double scale = std::sqrt(n / fit.eigenvalues[static_cast<std::size_t>(j)]);
    for (int c = 0; c < p; ++c) {
      const double w = fit.weights[static_cast<std::size_t>(c * m + j)];
      EXPECT_NEAR(fit.scores[static_cast<std::size_t>(c * m + j)], scale * (w - weighted / n),
                  1e-12 * scale);
      EXPECT_EQ(fit.categoryScores(static_cast<std::size_t>(c))[j],
                fit.scores[static_cast<std::size_t>(c * m + j)]);
    }
  }
}

TEST(ResultsModel, CategoricalFitHoldsCountsEigenvaluesWeightsAndScores) {
  // Codes 1, 2, 3, 1, 2, 3, 3: counts 2, 2, 3; eigenvalues 18/7 and 2.
  checkResults(fixture("three_categories.txt"), [](const ResultsModel& results) {
    ASSERT_EQ(results.fits().size(), 1u);
    const dravik::CategoricalFit& fit = results.fits()[0].categorical;
    EXPECT_EQ(fit.counts, (std::vector<std::int64_t>{2, 2, 3}));
    ASSERT_EQ(fit.components, 2);
    EXPECT_NEAR(fit.eigenvalues[0], 18.0 / 7.0, 1e-12);
    EXPECT_NEAR(fit.eigenvalues[1], 2.0, 1e-12);
    expectConsistentFit(fit, 7);
  });
  checkResults(fixture("csv_texts_and_categories.txt"), [](const ResultsModel& results) {
    for (const int v : {4, 5}) {
      SCOPED_TRACE("variable " + std::to_string(v));
      expectConsistentFit(results.fits()[static_cast<std::size_t>(v)].categorical, 10);
    }
  });
}

// Beyond kMaxCategoriesWithWeights categories the weights are not kept; the
// counts, eigenvalues and scores, all that applying the fit needs, are.
TEST(ResultsModel, WeightsOfManyCategoriesAreNotKept) {
  const int p = dravik::kMaxCategoriesWithWeights + 1;
  const int cases = 2 * p;
  std::string input = "Many categories\n/\n1\n/\ncode\n/\n" + std::to_string(p) + "\n/\n";
  for (int i = 0; i < cases; ++i) input += std::to_string(i < p ? i + 1 : (i * 7) % p + 1) + "\n";
  input += "/\n";
  TempDir dir;
  testsupport::writeBytes(dir / "many.txt", input);
  checkResults(dir / "many.txt", [&](const ResultsModel& results) {
    const dravik::CategoricalFit& fit = results.fits()[0].categorical;
    EXPECT_EQ(fit.categories(), p);
    EXPECT_EQ(fit.components, p - 1);
    EXPECT_FALSE(fit.hasWeights());
    EXPECT_TRUE(fit.weights.empty());
    EXPECT_EQ(fit.eigenvalues.size(), static_cast<std::size_t>(p - 1));
    EXPECT_EQ(fit.scores.size(), static_cast<std::size_t>(p * (p - 1)));
    std::int64_t total = 0;
    for (const std::int64_t count : fit.counts) {
      EXPECT_GE(count, 1);
      total += count;
    }
    EXPECT_EQ(total, cases);
  });
}

}  // namespace
