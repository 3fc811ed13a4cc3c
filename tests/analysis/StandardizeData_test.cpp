#include "analysis/StandardizeData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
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

// The literal formula, as the ordinary path computes it.
std::vector<double> literalFormula(std::vector<double> d) {
  const int n = static_cast<int>(d.size());
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += d[i];
  const double mean = sum / static_cast<double>(n);
  double sq = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = d[i] - mean;
    sq += t * t;
  }
  const double sd = std::sqrt(sq / static_cast<double>(n));
  for (int i = 0; i < n; ++i) d[i] = (d[i] - mean) / sd;
  return d;
}

// Values whose squares (or sum) overflow, or whose squared deviations
// underflow, come out as the same values scaled to order 1 do.
TEST(StandardizeData, SumsBeyondTheDoubleRangeAreComputedOnScaledValues) {
  const double s = 1.3416407864998738, t = 0.44721359549995793;  // 23, 35, 41, 29
  const struct {
    const char* what;
    std::vector<double> values, expected;
  } cases[] = {
      {"squares overflow", {1e200, -1e200, 1e200, -1e200}, {1, -1, 1, -1}},
      {"sum overflows", {1.5e308, 1.5e308, 1e308, 1e308}, {1, 1, -1, -1}},
      {"largest doubles", {-1.7976931348623157e308, 1.7976931348623157e308}, {-1, 1}},
      {"subnormal values", {1e-310, 2e-310, 3e-310, 4e-310}, {-s, -t, t, s}},
      {"squares underflow", {23e-170, 35e-170, 41e-170, 29e-170}, {-s, t, s, -t}},
      {"squares subnormal", {23e-161, 35e-161, 41e-161, 29e-161}, {-s, t, s, -t}},
      {"23 35 41 29 times 1e300", {23e300, 35e300, 41e300, 29e300}, {-s, t, s, -t}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Unscaled, the formula is wrong here (infinite, not-a-number, 0 or off).
    const std::vector<double> plain = literalFormula(c.values);
    bool plainRight = true;
    for (std::size_t i = 0; i < plain.size(); ++i)
      plainRight = plainRight && std::fabs(plain[i] - c.expected[i]) <= 1e-9;
    ASSERT_FALSE(plainRight);
    std::vector<double> d = c.values;
    const analysis::StandardizeOutcome outcome =
        analysis::StandardizeData(d.data(), static_cast<int>(d.size()));
    EXPECT_TRUE(outcome.rescaled);
    EXPECT_FALSE(outcome.spreadAtRoundingLevel);
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], c.expected[i], 1e-9) << i;
  }
}

// Wherever the sums stay in range, the results are the literal formula's, bit
// for bit: the reports of such data do not change.
TEST(StandardizeData, OrdinaryValuesGiveTheLiteralFormulaExactly) {
  std::mt19937_64 random(13);
  std::vector<std::vector<double>> cases{
      {23, 35, 41, 29}, {1e150, -1e150, 3e150}, {1e-150, 2e-150, 7e-150}, {0.1, 0.2, 0.3}};
  for (int k = 0; k < 50; ++k) {
    std::uniform_real_distribution<double> value(-std::pow(10.0, k % 9), std::pow(10.0, k % 9));
    std::vector<double> d(1 + k * 7);
    for (double& x : d) x = value(random);
    cases.push_back(d);
  }
  for (const auto& values : cases) {
    SCOPED_TRACE(values.size());
    std::vector<double> d = values;
    const analysis::StandardizeOutcome outcome =
        analysis::StandardizeData(d.data(), static_cast<int>(d.size()));
    if (values.size() == 1) continue;  // no spread: not-a-number
    EXPECT_FALSE(outcome.rescaled);
    EXPECT_FALSE(outcome.spreadAtRoundingLevel);
    const std::vector<double> expected = literalFormula(values);
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i], expected[i]) << i;
  }
}

// A spread so small beside the mean that the rounding of the values shows in
// the fifth decimal is told apart; the values are still computed.
TEST(StandardizeData, SpreadAtTheRoundingLevelOfTheMeanIsReported) {
  const double tenth = 0.1, tenthUp = std::nextafter(0.1, 1.0);
  const struct {
    const char* what;
    std::vector<double> values;
    bool flagged;
  } cases[] = {
      {"0.1 and the next double", {tenth, tenth, tenth, tenthUp}, true},
      {"1e6 +- 1e-5", {1e6 - 1e-5, 1e6 + 1e-5}, true},
      {"1e6 +- 1e-3", {1e6 - 1e-3, 1e6 + 1e-3}, false},
      {"1.7e9 + 0, 1, 2, 3", {1.7e9, 1.7e9 + 1, 1.7e9 + 2, 1.7e9 + 3}, false},
      {"23 35 41 29", {23, 35, 41, 29}, false},
      {"values around zero", {-1e-100, 1e-100}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> d = c.values;
    const analysis::StandardizeOutcome outcome =
        analysis::StandardizeData(d.data(), static_cast<int>(d.size()));
    EXPECT_EQ(outcome.spreadAtRoundingLevel, c.flagged);
    EXPECT_EQ(d, literalFormula(c.values));
  }
}

// The fit it returns is the one it used: applied to the input values it gives
// every result bit for bit, also where the values were scaled first.
TEST(StandardizeData, ReturnsTheMeanAndSpreadItUsed) {
  const struct {
    const char* what;
    std::vector<double> values;
    bool rescaled;
  } cases[] = {
      {"23 35 41 29", {23, 35, 41, 29}, false},
      {"0.1 0.2 0.3", {0.1, 0.2, 0.3}, false},
      {"squares overflow", {1e200, -1e200, 1e200, -1e200}, true},
      {"subnormal values", {1e-310, 2e-310, 3e-310, 4e-310}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> d = c.values;
    const analysis::StandardizeOutcome fit =
        analysis::StandardizeData(d.data(), static_cast<int>(d.size()));
    EXPECT_EQ(fit.rescaled, c.rescaled);
    EXPECT_EQ(fit.scale != 0, c.rescaled);
    for (std::size_t i = 0; i < d.size(); ++i)
      EXPECT_EQ((std::ldexp(c.values[i], -fit.scale) - fit.mean) / fit.sd, d[i]) << i;
  }
  // 23, 35, 41, 29: mean 32 and sd sqrt(45), both exact.
  std::vector<double> ages{23, 35, 41, 29};
  const analysis::StandardizeOutcome fit = analysis::StandardizeData(ages.data(), 4);
  EXPECT_EQ(fit.mean, 32.0);
  EXPECT_EQ(fit.sd, std::sqrt(45.0));

  // Equal values: their value and no spread; no values: nothing fitted.
  std::vector<double> equal{5, 5, 5};
  const analysis::StandardizeOutcome constant = analysis::StandardizeData(equal.data(), 3);
  EXPECT_EQ(constant.mean, 5.0);
  EXPECT_EQ(constant.sd, 0.0);
  EXPECT_TRUE(std::isnan((5.0 - constant.mean) / constant.sd));
  double none = 3.0;
  const analysis::StandardizeOutcome empty = analysis::StandardizeData(&none, 0);
  EXPECT_TRUE(std::isnan(empty.mean));
  EXPECT_TRUE(std::isnan(empty.sd));
}

}  // namespace
