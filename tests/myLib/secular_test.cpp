#include "myLib/secular.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/capture.h"

using testsupport::whatOf;

namespace {

using Counts = std::vector<std::int64_t>;

/// SplitMix64 draws: the same counts on every machine.
Counts randomCounts(std::size_t p, std::int64_t low, std::int64_t high, std::uint64_t seed) {
  Counts c(p);
  for (auto& x : c) {
    seed += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    x = low + static_cast<std::int64_t>(z % static_cast<std::uint64_t>(high - low + 1));
  }
  return c;
}

Counts oneHugeManyOnes(std::size_t p, std::int64_t huge) {
  Counts c(p, 1);
  c[p / 2] = huge;
  return c;
}

Counts distinctCounts(std::size_t p) {
  Counts c(p);
  for (std::size_t r = 0; r < p; ++r) c[r] = static_cast<std::int64_t>(3 * r + 1);
  std::reverse(c.begin(), c.end());  // categories need not come sorted
  return c;
}

struct Case {
  std::string what;
  Counts count;
};

// Measures the decomposition against S = diag(c) - c c'/n, applied without
// forming S: (S w)_r = c_r w_r - c_r (c'w) / n.
void expectExactDecomposition(const Case& c) {
  SCOPED_TRACE(c.what);
  const Counts& count = c.count;
  const std::size_t p = count.size();
  std::vector<double> values, W;
  myLib::decomposeCountMatrix(count, values, W);
  ASSERT_EQ(values.size(), p);
  ASSERT_EQ(W.size(), p * p);

  double n = 0.0, cmax = 0.0, trace = 0.0;
  for (const auto x : count) {
    n += static_cast<double>(x);
    cmax = std::max(cmax, static_cast<double>(x));
  }
  for (const auto x : count) trace += static_cast<double>(x) - static_cast<double>(x) * (x / n);

  // Eigenvalues: descending, the last exactly 0, their sum the trace; rounding
  // of each is about 1e-16 of the largest count, so 1e-12 of n is ample.
  double sum = 0.0;
  for (std::size_t j = 0; j < p; ++j) {
    sum += values[j];
    if (j > 0) {
      EXPECT_LE(values[j], values[j - 1]) << "at " << j;
    }
  }
  EXPECT_EQ(values[p - 1], 0.0);
  EXPECT_NEAR(sum, trace, 1e-12 * n);

  // A count shared by k categories is an eigenvalue exactly k-1 times.
  std::vector<std::int64_t> sorted(count);
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t t = 0; t < p;) {
    std::size_t k = 1;
    while (t + k < p && sorted[t + k] == sorted[t]) ++k;
    const double d = static_cast<double>(sorted[t]);
    EXPECT_EQ(static_cast<std::size_t>(std::count(values.begin(), values.end(), d)), k - 1)
        << "count " << sorted[t];
    t += k;
  }

  // Residuals |S w - x w| within 1e-12 of the largest count (rounding gives
  // about 1e-15 of it; a wrong root or a textbook vector near a pole gives far
  // more), and the sign rule.
  std::vector<double> w(p);
  for (std::size_t j = 0; j < p; ++j) {
    for (std::size_t r = 0; r < p; ++r) w[r] = W[r * p + j];
    double cw = 0.0;
    for (std::size_t r = 0; r < p; ++r) cw += static_cast<double>(count[r]) * w[r];
    double res = 0.0;
    for (std::size_t r = 0; r < p; ++r) {
      const double cr = static_cast<double>(count[r]);
      const double e = (cr * w[r] - cr * (cw / n)) - values[j] * w[r];
      res += e * e;
    }
    EXPECT_LE(std::sqrt(res), 1e-12 * cmax) << "vector " << j << ", eigenvalue " << values[j];
    std::size_t at = 0;
    for (std::size_t r = 1; r < p; ++r)
      if (std::fabs(w[r]) > std::fabs(w[at])) at = r;
    EXPECT_GT(w[at], 0.0) << "vector " << j;
  }

  // Orthonormal to 1e-12; for large p a spread of columns against each other.
  const std::size_t stride = p > 400 ? p / 40 : 1;
  std::vector<std::size_t> columns;
  for (std::size_t j = 0; j < p; j += stride) columns.push_back(j);
  if (columns.back() != p - 1) columns.push_back(p - 1);
  double worst = 0.0;
  for (const std::size_t j : columns)
    for (const std::size_t k : columns) {
      double d = 0.0;
      for (std::size_t r = 0; r < p; ++r) d += W[r * p + j] * W[r * p + k];
      worst = std::max(worst, std::fabs(d - (j == k ? 1.0 : 0.0)));
    }
  EXPECT_LE(worst, 1e-12);
}

TEST(DecomposeCountMatrix, ExactForAwkwardCounts) {
  const Case cases[] = {
      {"p = 2", {3, 1}},
      {"p = 2, equal", {4, 4}},
      {"all equal", Counts(40, 7)},
      {"all distinct, descending", distinctCounts(300)},
      {"one huge count, many of 1", oneHugeManyOnes(500, 1000000)},
      {"one huge count among random",
       [] {
         Counts c = randomCounts(300, 1, 60, 5);
         c[17] = 50000000;
         return c;
       }()},
      {"two values only",
       [] {
         Counts c(200, 2);
         for (std::size_t r = 0; r < 200; r += 3) c[r] = 9;
         return c;
       }()},
      {"neighbouring counts 1e12 apart from 1", {1, 2, 1000000000000, 1000000000001, 3}},
      {"random, n = 20 p", randomCounts(1000, 5, 40, 11)},
      {"random, few repeats", randomCounts(800, 1, 100000, 3)},
      {"p = 10,000, random", randomCounts(10000, 1, 45, 1)},
  };
  for (const auto& c : cases) expectExactDecomposition(c);
}

TEST(DecomposeCountMatrix, KnownValues) {
  // p = 2: the eigenvalue 2 c1 c2 / n with weights -+1/sqrt(2); all equal
  // counts c: c repeated p-1 times and the constant vector for 0.
  std::vector<double> values, W;
  myLib::decomposeCountMatrix({3, 1}, values, W);
  EXPECT_NEAR(values[0], 1.5, 1e-15);
  EXPECT_NEAR(std::fabs(W[0]), std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(W[0], -W[2], 1e-15);
  myLib::decomposeCountMatrix({5, 5, 5}, values, W);
  EXPECT_EQ(values, (std::vector<double>{5.0, 5.0, 0.0}));
  for (std::size_t r = 0; r < 3; ++r) EXPECT_NEAR(W[r * 3 + 2], 1.0 / std::sqrt(3.0), 1e-15);
}

TEST(DecomposeCountMatrix, RefusesCountsItCannotHold) {
  std::vector<double> values, W;
  EXPECT_EQ(whatOf([&] { myLib::decomposeCountMatrix({}, values, W); }),
            "Invalid count in decomposeCountMatrix...p = 0");
  EXPECT_EQ(whatOf([&] {
              myLib::decomposeCountMatrix({3, 0, 2}, values, W);
            }),
            "Invalid count in decomposeCountMatrix...index = 1");
  EXPECT_EQ(
      whatOf([&] {
        myLib::decomposeCountMatrix({std::int64_t{1} << 52, std::int64_t{1} << 52}, values, W);
      }),
      "Invalid count in decomposeCountMatrix...sum beyond 2^53 at index = 1");
}

}  // namespace
