#include "analysis/StandardizeData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(StandardizeData, PopulationStandardDeviation) {
  // Mean 32, standard deviation sqrt(45).
  std::vector<double> d{23, 35, 41, 29};
  analysis::StandardizeData(d.data(), 4);
  const double expected[] = {-1.3416407865, 0.4472135955, 1.3416407865, -0.4472135955};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(d[i], expected[i], 1e-10) << "value " << i;
  // Sums of integers are exact here: mean 128/4 and sq 180/4, so the result is
  // bit for bit (x - 32) / sqrt(45).
  EXPECT_EQ(d[0], (23.0 - 32.0) / std::sqrt(45.0));
  EXPECT_EQ(d[2], (41.0 - 32.0) / std::sqrt(45.0));
}

TEST(StandardizeData, TwoDistinctValuesBecomeMinusOneAndOne) {
  std::vector<double> d{7.5, -2, -2, 7.5};
  analysis::StandardizeData(d.data(), 4);
  EXPECT_EQ(d, (std::vector<double>{1, -1, -1, 1}));
}

TEST(StandardizeData, EqualValuesHaveNoSpreadAndGiveNotANumber) {
  // 0.1 three times: the computed mean differs from 0.1 in the last place, and
  // the literal formula would give -1, -1, -1 from rounding remainders.
  const std::vector<std::vector<double>> cases{{5, 5, 5}, {0.1, 0.1, 0.1}, {42}};
  for (std::vector<double> d : cases) {
    SCOPED_TRACE(d.size());
    analysis::StandardizeData(d.data(), static_cast<int>(d.size()));
    for (const double v : d) EXPECT_TRUE(std::isnan(v)) << v;
  }
}

TEST(StandardizeData, NoValuesNothingTouched) {
  double sentinel = 3.0;
  analysis::StandardizeData(&sentinel, 0);
  EXPECT_EQ(sentinel, 3.0);
}

}  // namespace
