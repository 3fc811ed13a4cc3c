#include "analysis/Categories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "myLib/eigen.h"
#include "myLib/matrix.h"
#include "myLib/secular.h"

namespace {

/// Collects the report lines the analysis functions write.
class LineSink : public analysis::ReportLines {
 public:
  void writeLine(std::string_view utf8) override { lines.emplace_back(utf8); }
  std::vector<std::string> lines;
};

using Lines = std::vector<std::string>;

TEST(CodeCategories, WritesTheBlocksOfEachOutcome) {
  const struct {
    const char* what;
    int k, p;
    std::vector<std::int32_t> X;
    analysis::CodingOutcome outcome;
    int nNotUsed;
    Lines lines;
  } cases[] = {
      {"all categories used",
       0,
       2,
       {2, 1, 1},
       analysis::CodingOutcome::Valid,
       0,
       {"", "G/Data matrices for k = 0 ...", " 0 1", " 1 0", " 1 0", ""}},
      {"category 3 empty",
       1,
       3,
       {1, 2, 1, 2},
       analysis::CodingOutcome::EmptyCategory,
       1,
       {"", "G/Data matrices for k = 1 ...", " 1 0 0", " 0 1 0", " 1 0 0", " 0 1 0", "",
        "Not used category...", "sum = 0, for item = 2, category = 3"}},
      {"two empty categories, both reported",
       0,
       4,
       {2, 2, 4},
       analysis::CodingOutcome::EmptyCategory,
       2,
       {"", "G/Data matrices for k = 0 ...", " 0 1 0 0", " 0 1 0 0", " 0 0 0 1", "",
        "Not used category...", "sum = 0, for item = 1, category = 1", "Not used category...",
        "sum = 0, for item = 1, category = 3"}},
      {"no cases: every category empty",
       0,
       2,
       {},
       analysis::CodingOutcome::EmptyCategory,
       2,
       {"", "G/Data matrices for k = 0 ...", "", "Not used category...",
        "sum = 0, for item = 1, category = 1", "Not used category...",
        "sum = 0, for item = 1, category = 2"}},
      {"code above p: no matrix, first bad case named",
       0,
       3,
       {1, 4, 0},
       analysis::CodingOutcome::OutOfRange,
       0,
       {"", "The value read is Out of the range.", "item = 1,  X[2] = 4"}},
      {"code 0",
       2,
       2,
       {1, 2, 0},
       analysis::CodingOutcome::OutOfRange,
       0,
       {"", "The value read is Out of the range.", "item = 3,  X[3] = 0"}},
      {"negative code",
       0,
       2,
       {-7},
       analysis::CodingOutcome::OutOfRange,
       0,
       {"", "The value read is Out of the range.", "item = 1,  X[1] = -7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LineSink sink;
    int nNotUsed = 0;
    EXPECT_EQ(analysis::CodeCategories(sink, c.k, c.p, c.X, nNotUsed), c.outcome);
    EXPECT_EQ(nNotUsed, c.nNotUsed);
    EXPECT_EQ(sink.lines, c.lines);
  }
}

struct Weights {
  LineSink sink;
  int nweight = -1;
  std::vector<double> W, Lambda, GwCat, score;
};

Weights weigh(const std::vector<std::int32_t>& X, int p) {
  Weights w;
  const int ncases = static_cast<int>(X.size());
  analysis::CalcWeights(w.sink, X, ncases, p, w.nweight, w.W, w.Lambda, w.GwCat);
  w.score = analysis::ScaleScores(ncases, p, w.nweight, w.Lambda, w.GwCat);
  return w;
}

TEST(CalcWeights, TwoCategories) {
  const Weights w = weigh({1, 1, 1, 2}, 2);
  EXPECT_EQ(w.sink.lines, (Lines{"Lambda...", "             1.50000", "Omega...",
                                 "              -0.707", "               0.707"}));
  ASSERT_EQ(w.nweight, 1);
  // 2 * f1 * f2 / n = 1.5; scores -sqrt(f2/f1) and sqrt(f1/f2). Five decimals
  // are printed, so 5e-6 is the accuracy that matters.
  EXPECT_NEAR(w.Lambda[0], 1.5, 1e-12);
  EXPECT_EQ(w.Lambda[1], 0.0);
  EXPECT_NEAR(w.score[0], -std::sqrt(1.0 / 3.0), 5e-6);
  EXPECT_NEAR(w.score[1], std::sqrt(3.0), 5e-6);
}

TEST(CalcWeights, ThreeCategories) {
  const Weights w = weigh({1, 2, 3, 1, 2, 3, 3}, 3);
  EXPECT_EQ(w.sink.lines, (Lines{"Lambda...", "             2.57143             2.00000",
                                 "Omega...", "              -0.408               0.707",
                                 "              -0.408              -0.707",
                                 "               0.816               0.000"}));
  ASSERT_EQ(w.nweight, 2);
  EXPECT_NEAR(w.Lambda[0], 18.0 / 7.0, 1e-12);
  EXPECT_NEAR(w.Lambda[1], 2.0, 1e-12);
  EXPECT_EQ(w.Lambda[2], 0.0);
  const double expected[3][2] = {{-0.86603, 1.32288}, {-0.86603, -1.32288}, {1.15470, 0.0}};
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < 2; ++j)
      EXPECT_NEAR(w.score[c * 2 + j], expected[c][j], 5e-6) << c << "," << j;
}

// The cross-product matrix of the centred indicators of codes X (1..p), each
// entry summed term by term over the cases in order from 0.0: the slow,
// obvious form of what CalcWeights computes.
myLib::myMat crossProductCaseByCase(const std::vector<std::int32_t>& X, int p) {
  const double ncases = static_cast<double>(X.size());
  std::vector<double> count(static_cast<std::size_t>(p), 0.0);
  for (const auto x : X) count[static_cast<std::size_t>(x - 1)] += 1.0;
  myLib::myMat S(p, p);
  for (int j = 0; j < p; ++j)
    for (int k = j; k < p; ++k) {
      double s = 0.0;
      for (const auto x : X) {
        const double gk = (x - 1 == k ? 1.0 : 0.0) - count[k] / ncases;
        const double gj = (x - 1 == j ? 1.0 : 0.0) - count[j] / ncases;
        s += gk * gj;
      }
      S[j][k] = s;
      S[k][j] = s;
    }
  return S;
}

TEST(CalcWeights, TheZeroEigenvalueIsNeverAComponent) {
  // A few thousand random codes: the rounding remainder of S's zero eigenvalue
  // passes the solver's absolute retention threshold, so the solver retains p
  // eigenvalues; the variable still has p-1 components.
  const int p = 4;
  const int ncases = 4000;
  std::vector<std::int32_t> X(ncases);
  std::uint32_t state = 12345;
  for (auto& x : X) {
    state = state * 1664525u + 1013904223u;
    x = static_cast<std::int32_t>((state >> 16) % p) + 1;
  }

  // The premise: the solver itself keeps the remainder for this data.
  myLib::myMat S = crossProductCaseByCase(X, p);
  myLib::QL_decom ql;
  myLib::myMat vec(p, p), val(p, 1);
  int n_eigen = 0;
  static_cast<void>(ql.DoQL(S, vec, val, n_eigen));
  ASSERT_EQ(n_eigen, p) << "the data no longer shows the remainder; pick more cases";

  const Weights w = weigh(X, p);
  EXPECT_EQ(w.nweight, p - 1);
  EXPECT_EQ(w.Lambda[p - 1], 0.0);
  // The eigenvalue line holds p-1 values of 20 characters.
  EXPECT_EQ(w.sink.lines[1].size(), static_cast<std::size_t>(20 * (p - 1)));
  for (const double s : w.score) EXPECT_TRUE(std::isfinite(s)) << s;
}

TEST(CalcWeights, CrossProductIsTheSumOverTheCasesInOrder) {
  // S[j][k] summed term by term over the cases in order from 0.0, decomposed by
  // the same solver, must give CalcWeights' eigenvalues and weights bit for
  // bit: any other order of the sums changes their last bits. The category
  // counts straddle the largest one whose terms are tabled per category.
  for (const int p : {2, 7, 50, 51, 90}) {
    SCOPED_TRACE("p = " + std::to_string(p));
    const int ncases = 40 * p + p % 2;  // odd and even counts of cases
    std::vector<std::int32_t> X(static_cast<std::size_t>(ncases));
    std::uint32_t state = 4711u + static_cast<std::uint32_t>(p);
    for (int i = 0; i < ncases; ++i) {
      state = state * 1664525u + 1013904223u;
      // Every category used; the rest drawn unevenly.
      X[static_cast<std::size_t>(i)] =
          i < p ? i + 1
                : static_cast<std::int32_t>(((state >> 16) % p) * ((state >> 8) % p) / p) + 1;
    }
    myLib::myMat S = crossProductCaseByCase(X, p);
    myLib::QL_decom ql;
    myLib::myMat vec(p, p), val(p, 1);
    int n_eigen = 0;
    static_cast<void>(ql.DoQL(S, vec, val, n_eigen));

    const Weights w = weigh(X, p);
    ASSERT_EQ(w.nweight, std::min(n_eigen, p - 1));
    const std::size_t P = static_cast<std::size_t>(p);
    int differ = 0;
    for (int j = 0; j < w.nweight; ++j) {
      if (w.Lambda[static_cast<std::size_t>(j)] != val[j][0]) ++differ;
      for (int r = 0; r < p; ++r)
        if (w.W[static_cast<std::size_t>(r) * P + static_cast<std::size_t>(j)] != vec[r][j])
          ++differ;
    }
    EXPECT_EQ(differ, 0);
  }
}

// Codes with the given counts, the categories interleaved.
std::vector<std::int32_t> codesWithCounts(const std::vector<std::int64_t>& count) {
  std::vector<std::int32_t> X;
  std::vector<std::int64_t> left(count);
  for (bool any = true; any;) {
    any = false;
    for (std::size_t c = 0; c < left.size(); ++c)
      if (left[c] > 0) {
        X.push_back(static_cast<std::int32_t>(c + 1));
        --left[c];
        any = true;
      }
  }
  return X;
}

TEST(CalcWeights, LiteralSolverAgreesWithTheExactOneOnDistinctCounts) {
  // With all counts distinct every eigenvalue is simple, so the literal
  // solver's vectors and the exact ones agree up to sign. The literal values
  // carry the rounding of sums over the cases and of the QL sweeps: about
  // 1e-13 relative, far inside 1e-9; its vectors about 1e-10, inside 1e-7.
  for (const int p : {2, 3, 30, 120, 250}) {
    SCOPED_TRACE("p = " + std::to_string(p));
    std::vector<std::int64_t> count(static_cast<std::size_t>(p));
    for (int r = 0; r < p; ++r) count[static_cast<std::size_t>(r)] = (r * 7) % p + 1;
    const Weights w = weigh(codesWithCounts(count), p);
    std::vector<double> values, V;
    myLib::decomposeCountMatrix(count, values, V);
    ASSERT_EQ(w.nweight, p - 1);
    const std::size_t P = static_cast<std::size_t>(p);
    for (std::size_t j = 0; j + 1 < P; ++j) {
      EXPECT_NEAR(w.Lambda[j], values[j], 1e-9 * values[j]) << "eigenvalue " << j;
      double dot = 0.0;
      for (std::size_t r = 0; r < P; ++r) dot += w.W[r * P + j] * V[r * P + j];
      const double sign = dot < 0.0 ? -1.0 : 1.0;
      double worst = 0.0;
      for (std::size_t r = 0; r < P; ++r)
        worst = std::max(worst, std::fabs(w.W[r * P + j] - sign * V[r * P + j]));
      EXPECT_LE(worst, 1e-7) << "vector " << j;
    }
  }
}

TEST(CalcWeights, ManyCategoriesGiveUncorrelatedUnitScores) {
  // Above the literal solver's bound: the same report lines and shapes, and
  // scores with mean 0, variance 1 and no correlation over the cases (to
  // 1e-9; rounding leaves about 1e-13).
  const int p = analysis::kMaxLiteralCategories + 50;
  const std::size_t P = static_cast<std::size_t>(p);
  std::vector<std::int64_t> count(P);
  std::uint32_t state = 99;
  for (auto& c : count) {
    state = state * 1664525u + 1013904223u;
    c = 1 + static_cast<std::int64_t>((state >> 16) % 40);
  }
  count[5] = count[6] = count[7] = 12;  // at least three categories share a count
  const std::vector<std::int32_t> X = codesWithCounts(count);
  const double n = static_cast<double>(X.size());
  const Weights w = weigh(X, p);

  ASSERT_EQ(w.nweight, p - 1);
  ASSERT_EQ(w.sink.lines.size(), 3 + P);
  EXPECT_EQ(w.sink.lines[0], "Lambda...");
  EXPECT_EQ(w.sink.lines[1].size(), 20 * (P - 1));
  EXPECT_EQ(w.sink.lines[2], "Omega...");
  for (std::size_t r = 0; r < P; ++r) EXPECT_EQ(w.sink.lines[3 + r].size(), 20 * (P - 1));
  EXPECT_EQ(w.Lambda[P - 1], 0.0);
  // A count shared by k categories is an eigenvalue exactly k-1 times.
  EXPECT_EQ(std::count(w.Lambda.begin(), w.Lambda.end(), 12.0),
            std::count(count.begin(), count.end(), 12) - 1);
  for (std::size_t j = 1; j + 1 < P; ++j) EXPECT_LE(w.Lambda[j], w.Lambda[j - 1]);

  const std::size_t nw = P - 1;
  for (std::size_t j = 0; j < nw; ++j) {
    double mean = 0.0;
    for (std::size_t c = 0; c < P; ++c) mean += static_cast<double>(count[c]) * w.score[c * nw + j];
    EXPECT_NEAR(mean / n, 0.0, 1e-9) << "component " << j;
  }
  for (std::size_t j = 0; j < nw; ++j)
    for (std::size_t k = j; k < nw; ++k) {
      double cov = 0.0;
      for (std::size_t c = 0; c < P; ++c)
        cov += static_cast<double>(count[c]) * w.score[c * nw + j] * w.score[c * nw + k];
      EXPECT_NEAR(cov / n, j == k ? 1.0 : 0.0, 1e-9) << "components " << j << ", " << k;
    }
}

}  // namespace
