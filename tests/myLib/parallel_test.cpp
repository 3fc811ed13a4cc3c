#include "myLib/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "myLib/eigen.h"
#include "myLib/matrix.h"
#include "myLib/rowkernels.h"
#include "tests/support/random_matrix.h"

using myLib::myMat;

namespace {

// Restores the thread count and the kernels of the other tests.
class SolverSettings : public ::testing::Test {
 protected:
  void TearDown() override {
    myLib::setWorkerThreads(0);
    myLib::setMinimumPartCost(0);
    myLib::limitKernels(myLib::KernelSet::avx512);
  }
};

struct Decomposition {
  myMat vectors, values;
  int count = -1;
};

Decomposition decompose(myMat aa) {
  const int n = aa.m;
  Decomposition d{myMat(n, n), myMat(n, 1)};
  myLib::QL_decom ql;
  EXPECT_EQ(ql.DoQL(aa, d.vectors, d.values, d.count), 0);
  return d;
}

// The category covariance matrix diag(c) - c c' / N of counts falling as
// 1/rank, the shape of a poll's pollster variable: many small categories
// beside a few large ones.
myMat skewedCategoryMatrix(int p, int cases) {
  std::vector<double> c(static_cast<std::size_t>(p));
  double weight = 0.0;
  for (int k = 0; k < p; ++k) weight += 1.0 / (k + 1);
  double total = 0.0;
  for (int k = 0; k < p; ++k) {
    c[static_cast<std::size_t>(k)] = 1.0 + std::floor((cases - p) / weight / (k + 1));
    total += c[static_cast<std::size_t>(k)];
  }
  myMat S(p, p);
  for (int k = 0; k < p; ++k)
    for (int j = 0; j < p; ++j)
      S[k][j] = (k == j ? c[static_cast<std::size_t>(k)] : 0.0) -
                c[static_cast<std::size_t>(k)] * c[static_cast<std::size_t>(j)] / total;
  return S;
}

struct NamedMatrix {
  std::string what;
  myMat a;
};

// Matrices of the shapes the solver meets: the larger ones for the tests
// with the larger steps split, the smaller ones with every step split.
std::vector<NamedMatrix> solverCases(bool large) {
  if (large)
    return {{"skewed counts, 150 categories", skewedCategoryMatrix(150, 4000)},
            {"equal counts, 130 categories", testsupport::balancedCrossProduct(130, 3, false)},
            {"random symmetric, 140", testsupport::randomSymmetric(140, 31)}};
  return {{"skewed counts, 60 categories", skewedCategoryMatrix(60, 1500)},
          {"equal counts, 45 categories", testsupport::balancedCrossProduct(45, 4, false)},
          {"random symmetric, 50", testsupport::randomSymmetric(50, 37)}};
}

void expectSameDecomposition(const Decomposition& actual, const Decomposition& expected) {
  EXPECT_EQ(actual.count, expected.count);
  EXPECT_TRUE(testsupport::sameMatrix(actual.values, expected.values));
  EXPECT_TRUE(testsupport::sameMatrix(actual.vectors, expected.vectors));
}

// The kernels `wide` against `base`, each on the same rows: every length up to
// a few vectors, zeros of both signs, infinities and NaN among ordinary
// values; and on products of several orders.
void expectSameKernelBits(const myLib::RowKernels& wide, const myLib::RowKernels& base) {
  testsupport::RandomDoubles rng(7);
  const double specials[] = {0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             1e-310,
                             1e300};
  const auto sameBits = [](double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
  };
  for (int length = 1; length <= 40; ++length)
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE("length " + std::to_string(length) + ", trial " + std::to_string(trial));
      std::vector<double> row(static_cast<std::size_t>(length)), pivot(row.size());
      for (int j = 0; j < length; ++j) {
        row[static_cast<std::size_t>(j)] = rng.next(-2, 2);
        pivot[static_cast<std::size_t>(j)] = rng.next(-2, 2);
        if (trial % 2 == 1 && rng.next(0, 1) < 0.2)
          row[static_cast<std::size_t>(j)] = specials[static_cast<int>(rng.next(0, 7))];
        if (trial % 4 == 3 && rng.next(0, 1) < 0.1)
          pivot[static_cast<std::size_t>(j)] = specials[static_cast<int>(rng.next(0, 7))];
      }
      const double f = trial == 5 ? 0.0 : rng.next(-3, 3);
      const int from = length > 3 ? trial % 3 : 0;
      EXPECT_TRUE(sameBits(wide.largestMagnitude(row.data(), from, length),
                           base.largestMagnitude(row.data(), from, length)));
      std::vector<double> a = row, b = row, c = row, d = row;
      wide.subtractScaled(a.data(), pivot.data(), f, from, length);
      base.subtractScaled(b.data(), pivot.data(), f, from, length);
      const double wideMax = wide.eliminateRow(c.data(), pivot.data(), f, from, length);
      const double baseMax = base.eliminateRow(d.data(), pivot.data(), f, from, length);
      EXPECT_TRUE(sameBits(wideMax, baseMax));
      EXPECT_TRUE(sameBits(baseMax, base.largestMagnitude(b.data(), from + 1, length)));
      for (int j = 0; j < length; ++j) {
        const std::size_t u = static_cast<std::size_t>(j);
        EXPECT_TRUE(sameBits(a[u], b[u]) && sameBits(c[u], b[u]) && sameBits(d[u], b[u])) << j;
      }
      // A rotation of the row and the pivot row, by a sine and cosine of
      // either sign (one of them zero in one trial).
      std::vector<double> wideUpper = row, wideLower = pivot, baseUpper = row, baseLower = pivot;
      const double sn = trial == 6 ? 0.0 : rng.next(-1, 1), cs = rng.next(-1, 1);
      wide.rotateRows(wideUpper.data(), wideLower.data(), sn, cs, from, length);
      base.rotateRows(baseUpper.data(), baseLower.data(), sn, cs, from, length);
      for (int j = 0; j < length; ++j) {
        const std::size_t u = static_cast<std::size_t>(j);
        EXPECT_TRUE(sameBits(wideUpper[u], baseUpper[u]) && sameBits(wideLower[u], baseLower[u]))
            << j;
        if (j >= from) {
          const double up = row[u], lo = pivot[u];
          EXPECT_TRUE(sameBits(baseUpper[u], up * sn - lo * cs) &&
                      sameBits(baseLower[u], lo * sn + up * cs))
              << j;
        }
      }
    }

  // A step of calcVec's elimination over every second row below the pivot
  // row, with and without a column exchange: each such row as eliminateRow
  // and the exchange make it, the other rows untouched.
  for (int n : {3, 9, 20, 37})
    for (const int q : {2, n - 1, 1}) {
      SCOPED_TRACE("elimination of order " + std::to_string(n) + ", exchange with " +
                   std::to_string(q));
      const int r = 1;
      const myMat M = testsupport::randomMatrix(n, n, 300 + n);
      myMat W = M, E = M;
      std::vector<double*> wideRows(static_cast<std::size_t>(n)), expectRows(wideRows.size());
      for (int i = 0; i < n; ++i) {
        wideRows[static_cast<std::size_t>(i)] = W.mtrx[i].vctr;
        expectRows[static_cast<std::size_t>(i)] = E.mtrx[i].vctr;
      }
      std::vector<double> wideMax(static_cast<std::size_t>(n), -1.0), expectMax = wideMax;
      wide.eliminateRows(wideRows.data(), W.mtrx[r].vctr, r, q, n, r + 1, 2, n, wideMax.data());
      for (int i = r + 1; i < n; i += 2) {
        double* row = expectRows[static_cast<std::size_t>(i)];
        if (q > r) std::swap(row[r], row[q]);
        expectMax[static_cast<std::size_t>(i)] =
            base.eliminateRow(row, E.mtrx[r].vctr, row[r] / E.mtrx[r].vctr[r], r, n);
      }
      EXPECT_TRUE(testsupport::sameMatrix(W, E));
      for (int i = 0; i < n; ++i)
        EXPECT_TRUE(
            sameBits(wideMax[static_cast<std::size_t>(i)], expectMax[static_cast<std::size_t>(i)]))
            << i;
    }

  // Two steps of a sweep's elimination over every second row above step k.
  for (int n : {4, 9, 20, 37}) {
    SCOPED_TRACE("two steps of order " + std::to_string(n));
    const int k = n - 3;
    const myMat M = testsupport::randomMatrix(n, n, 400 + n),
                N = testsupport::randomMatrix(n, n, 500 + n);
    myMat WQ = M, WI = N, EQ = M, EI = N;
    std::vector<double*> wq(static_cast<std::size_t>(n)), wi(wq.size());
    std::vector<double> f(wq.size()), g(wq.size());
    for (int i = 0; i < n; ++i) {
      wq[static_cast<std::size_t>(i)] = WQ.mtrx[i].vctr;
      wi[static_cast<std::size_t>(i)] = WI.mtrx[i].vctr;
      f[static_cast<std::size_t>(i)] = rng.next(-2, 2);
      g[static_cast<std::size_t>(i)] = rng.next(-2, 2);
    }
    const double* P = M.mtrx[k].vctr;
    const double* P2 = M.mtrx[k + 1].vctr;
    const double* PI = N.mtrx[k].vctr;
    const double* PI2 = N.mtrx[k + 1].vctr;
    wide.twoStepRows(wq.data(), wi.data(), P, PI, P2, PI2, f.data(), g.data(), k, n, 0, 2, k);
    for (int i = 0; i < k; i += 2) {
      const double fi = f[static_cast<std::size_t>(i)], gi = g[static_cast<std::size_t>(i)];
      double* row = EQ.mtrx[i].vctr;
      double* invRow = EI.mtrx[i].vctr;
      row[k] = row[k] - P[k] * fi;
      for (int j = k + 1; j < n; ++j) row[j] = (row[j] - P[j] * fi) - P2[j] * gi;
      for (int j = 0; j <= k + 1; ++j) invRow[j] = (invRow[j] - PI[j] * fi) - PI2[j] * gi;
      invRow[k + 2] = invRow[k + 2] - PI2[k + 2] * gi;
    }
    EXPECT_TRUE(testsupport::sameMatrix(WQ, EQ));
    EXPECT_TRUE(testsupport::sameMatrix(WI, EI));
  }

  for (int n : {1, 2, 3, 5, 8, 13, 33}) {
    SCOPED_TRACE("product of order " + std::to_string(n));
    const myMat A = testsupport::randomMatrix(n, n, 100 + n),
                B = testsupport::randomMatrix(n, n, 200 + n);
    myMat C1(n, n), C2(n, n);
    std::vector<const double*> a(static_cast<std::size_t>(n)), b(a.size());
    std::vector<double*> c1(a.size()), c2(a.size());
    for (int i = 0; i < n; ++i) {
      a[static_cast<std::size_t>(i)] = A.mtrx[i].vctr;
      b[static_cast<std::size_t>(i)] = B.mtrx[i].vctr;
      c1[static_cast<std::size_t>(i)] = C1.mtrx[i].vctr;
      c2[static_cast<std::size_t>(i)] = C2.mtrx[i].vctr;
    }
    wide.productRows(a.data(), b.data(), c1.data(), n, 0, 1, n);
    base.productRows(a.data(), b.data(), c2.data(), n, 0, 1, n);
    EXPECT_TRUE(testsupport::sameMatrix(C1, C2));
    EXPECT_TRUE(testsupport::sameMatrix(C2, A * B));  // operator*'s sums
  }
}

}  // namespace

TEST_F(SolverSettings, SplitRowsCoversEveryRowOnce) {
  const struct {
    int begin, end;
    double rowCost;
  } ranges[] = {{0, 100, 1e6}, {5, 77, 1e6}, {3, 11, 1e7},
                {0, 40, 5e5},  {0, 1, 1e9},  {0, 100, 1.0}};
  myLib::setMinimumPartCost(8e6);
  for (int threads : {1, 2, 3, 8}) {
    myLib::setWorkerThreads(threads);
    EXPECT_EQ(myLib::workerThreads(), threads);
    for (const auto& r : ranges) {
      SCOPED_TRACE(std::to_string(threads) + " threads, rows " + std::to_string(r.begin) + ".." +
                   std::to_string(r.end));
      std::vector<int> seen(static_cast<std::size_t>(r.end), 0);
      int parts = 0;
      std::vector<int> firsts(64, -1);
      myLib::splitRows(r.begin, r.end, r.rowCost, [&](int first, int stride) {
        firsts[static_cast<std::size_t>(first % 64)] = stride;
        for (int i = first; i < r.end; i += stride) ++seen[static_cast<std::size_t>(i)];
      });
      for (int stride : firsts) parts += stride > 0 ? 1 : 0;
      for (int i = 0; i < r.end; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i >= r.begin);
      // One part for each minimum part cost of work, at most one a thread.
      int expected =
          static_cast<int>(std::min<double>(threads, (r.end - r.begin) * r.rowCost / 8e6));
      if (expected < 1 || r.end - r.begin < expected) expected = 1;
      EXPECT_EQ(parts, expected);
    }
  }
}

TEST_F(SolverSettings, ThreadCountsOutOfRange) {
  myLib::setWorkerThreads(1000);
  EXPECT_EQ(myLib::workerThreads(), 64);
  myLib::setWorkerThreads(-3);  // the machine's cores
  EXPECT_GE(myLib::workerThreads(), 1);
}

// Each row is computed by the same operations whichever thread takes it:
// with every step split, and with the steps of 20,000 multiply-adds and more.
TEST_F(SolverSettings, SameBitsForAnyThreadCount) {
  for (bool large : {false, true})
    for (const NamedMatrix& m : solverCases(large)) {
      SCOPED_TRACE(m.what);
      myLib::setWorkerThreads(1);
      const Decomposition one = decompose(m.a);
      ASSERT_GT(one.count, 0);
      myLib::setMinimumPartCost(large ? 20000.0 : 1.0);
      for (int threads : {2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        myLib::setWorkerThreads(threads);
        expectSameDecomposition(decompose(m.a), one);
      }
      myLib::setMinimumPartCost(0);
    }
}

// The AVX2 and AVX-512 kernels, each where the processor has it, against the
// baseline ones, on rows of every length up to a few vectors with zeros of
// both signs, infinities and NaN among ordinary values, and on whole
// decompositions.
TEST_F(SolverSettings, WideKernelsGiveTheBaselineBits) {
  using myLib::KernelSet;
  ASSERT_EQ(myLib::limitKernels(KernelSet::baseline), KernelSet::baseline);
  const myLib::RowKernels base = myLib::rowKernels();
  bool anyWide = false;
  for (const KernelSet set : {KernelSet::avx2, KernelSet::avx512}) {
    if (myLib::limitKernels(set) != set) continue;
    anyWide = true;
    SCOPED_TRACE(set == KernelSet::avx2 ? "AVX2" : "AVX-512");
    const myLib::RowKernels wide = myLib::rowKernels();
    ASSERT_NE(wide.subtractScaled, base.subtractScaled);
    expectSameKernelBits(wide, base);
    for (const NamedMatrix& m : solverCases(true)) {
      SCOPED_TRACE(m.what);
      myLib::limitKernels(KernelSet::baseline);
      const Decomposition baseline = decompose(m.a);
      myLib::limitKernels(set);
      expectSameDecomposition(decompose(m.a), baseline);
    }
  }
  if (!anyWide) GTEST_SKIP() << "the processor has neither AVX2 nor AVX-512";
}
