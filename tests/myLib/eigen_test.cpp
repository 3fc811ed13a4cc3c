#include "myLib/eigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "myLib/matrix.h"
#include "tests/support/capture.h"
#include "tests/support/random_matrix.h"

using myLib::myMat;
using testsupport::whatOf;

namespace {

using Rows = std::vector<std::vector<double>>;

myMat matOf(const Rows& rows) { return testsupport::matrixOf(rows); }

void expectMatNear(const myMat& actual, const Rows& expected, double tolerance) {
  ASSERT_EQ(actual.m, static_cast<int>(expected.size()));
  for (int i = 0; i < actual.m; ++i) {
    ASSERT_EQ(actual.n, static_cast<int>(expected[i].size()));
    for (int j = 0; j < actual.n; ++j)
      EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "at " << i << "," << j;
  }
}

struct Decomposition {
  myMat vectors, values;
  int count = -1;
};

Decomposition decompose(myMat aa, double tol = 1e-14) {
  const int n = aa.m;
  Decomposition d{myMat(n, n), myMat(n, 1)};
  myLib::QL_decom ql(tol);
  EXPECT_EQ(ql.DoQL(aa, d.vectors, d.values, d.count), 0);
  return d;
}

constexpr double kHalfRoot2 = 0.70710678118654752;

}  // namespace

// ---------------------------------------------------------------- Householder

TEST(Householder, ReducesToTridiagonalForm) {
  const struct {
    const char* what;
    Rows a;
    double czero;
    Rows expected;
    double tolerance;  // 0: exact
  } cases[] = {
      {"worked example",
       {{2, 3, 4}, {3, 1, 0.5}, {4, 0.5, 7}},
       1e-12,
       {{2, -5, 0}, {-5, 5.32, -2.74}, {0, -2.74, 2.68}},
       1e-14},
      {"negative first entry reflects to +nrm",
       {{2, -3, 4}, {-3, 1, 0.5}, {4, 0.5, 7}},
       1e-12,
       {{2, 5, 0}, {5, 4.36, 3.02}, {0, 3.02, 3.64}},
       1e-14},
      {"order 2 unchanged", {{1, 2}, {2, 3}}, 1e-12, {{1, 2}, {2, 3}}, 0},
      {"order 1 unchanged", {{7}}, 1e-12, {{7}}, 0},
      {"diagonal unchanged, even with czero 0",
       {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 4}},
       0,
       {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 4}},
       0},
      {"tridiagonal: signs of single-entry sub-columns flip",
       {{1, 2, 0, 0}, {2, 3, 4, 0}, {0, 4, 5, 6}, {0, 0, 6, 7}},
       1e-12,
       {{1, -2, 0, 0}, {-2, 3, 4, 0}, {0, 4, 5, -6}, {0, 0, -6, 7}},
       0},
      {"short sub-column keeps its small entries",
       {{1, 1e-13, 1e-13}, {1e-13, 2, 0}, {1e-13, 0, 3}},
       1e-12,
       {{1, 1e-13, 1e-13}, {1e-13, 2, 0}, {1e-13, 0, 3}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    myMat a = matOf(c.a);
    EXPECT_EQ(myLib::Householder(a, c.czero), 0);
    expectMatNear(a, c.expected, c.tolerance);
  }
  myMat empty;
  EXPECT_EQ(myLib::Householder(empty, 1e-12), 0);
}

TEST(Householder, KeepsEigenvaluesAndZerosReducedColumns) {
  for (int n : {3, 6, 11}) {
    SCOPED_TRACE(n);
    const myMat original = testsupport::randomSymmetric(n, 100 + n);
    myMat a = original;
    ASSERT_EQ(myLib::Householder(a, 1e-14), 0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (std::abs(i - j) > 1) {
          EXPECT_EQ(a[i][j], 0.0) << i << "," << j;
        }
    // Each reduced column's sub-diagonal entry is mirrored exactly; the last
    // 2 x 2 block comes out of (P B) P, symmetric only to rounding.
    for (int i = 0; i + 2 < n; ++i) EXPECT_EQ(a[i][i + 1], a[i + 1][i]);
    EXPECT_NEAR(a[n - 2][n - 1], a[n - 1][n - 2], 1e-15);
    // Same spectrum: both decompose to the same eigenvalues, to rounding.
    const Decomposition before = decompose(original), after = decompose(a);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(before.values[i][0], after.values[i][0], 1e-12);
  }
}

TEST(Householder, TooFewColumnsRaisesIndexError) {
  myMat a = matOf({{2, 3}, {3, 1}, {4, 0.5}});
  EXPECT_EQ(whatOf([&] { myLib::Householder(a, 1e-12); }),
            "Index Range Over Error in class myVec in myVec...Index = 2");
}

// ---------------------------------------------------------------- calcVec

TEST(CalcVec, FindsUnitNullVectors) {
  // Null vectors of A - lambda I for A = [[2, 1, 0], [1, 2, 0], [0, 0, 3]].
  const double r3 = 1.0 / std::sqrt(3.0);
  const struct {
    const char* what;
    Rows a;
    double czero;
    std::vector<double> x;
    double tolerance;  // 0: exact
  } cases[] = {
      {"A - 1I", {{1, 1, 0}, {1, 1, 0}, {0, 0, 2}}, 1e-10, {kHalfRoot2, -kHalfRoot2, 0}, 1e-15},
      {"A - 3I, double eigenvalue",
       {{-1, 1, 0}, {1, -1, 0}, {0, 0, 0}},
       1e-10,
       {r3, r3, r3},
       1e-15},
      {"zero matrix", {{0, 0}, {0, 0}}, 1e-10, {1 / std::sqrt(2.0), 1 / std::sqrt(2.0)}, 0},
      {"1x1 below czero", {{-5e-11}}, 1e-10, {1}, 0},
      {"pivot tie goes to the first position",
       {{1, 1}, {1, 1}},
       1e-10,
       {-1 / std::sqrt(2.0), 1 / std::sqrt(2.0)},
       0},
      {"pivot tie in a later row",
       {{0, 0}, {-2, 2}},
       1e-10,
       {1 / std::sqrt(2.0), 1 / std::sqrt(2.0)},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const myMat a = matOf(c.a);
    myMat x(a.m, 1);
    ASSERT_EQ(myLib::calcVec(a, x, c.czero), 0);
    for (int i = 0; i < a.m; ++i) {
      if (c.tolerance == 0)
        EXPECT_EQ(x[i][0], c.x[i]) << i;
      else
        EXPECT_NEAR(x[i][0], c.x[i], c.tolerance) << i;
    }
    expectMatNear(a, c.a, 0);  // the input is a private copy
  }
}

TEST(CalcVec, NonsingularLeavesOutputUntouched) {
  const struct {
    const char* what;
    Rows a;
    double czero;
  } cases[] = {
      {"A itself", {{2, 1, 0}, {1, 2, 0}, {0, 0, 3}}, 1e-10},
      {"1x1 at czero", {{1e-10}}, 1e-10},
      {"1x1 above czero", {{-3}}, 1e-3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const myMat a = matOf(c.a);
    myMat x(a.m, 1);
    for (int i = 0; i < a.m; ++i) x[i][0] = 42.0 + i;
    EXPECT_EQ(myLib::calcVec(a, x, c.czero), 1);
    for (int i = 0; i < a.m; ++i) EXPECT_EQ(x[i][0], 42.0 + i);
  }
}

TEST(CalcVec, EmptyAndMisfitOutput) {
  myMat empty, emptyX;
  EXPECT_EQ(myLib::calcVec(empty, emptyX, 1e-10), 0);
  EXPECT_EQ(emptyX.m, 0);

  const myMat a = matOf({{1, 1, 0}, {1, 1, 0}, {0, 0, 2}});
  myMat shortX(2, 1), wideX(3, 2);
  EXPECT_EQ(whatOf([&] { myLib::calcVec(a, shortX, 1e-10); }),
            "Index Range Over Error in class myMat...RowIndex = 2");
  EXPECT_EQ(whatOf([&] { myLib::calcVec(a, wideX, 1e-10); }),
            "Size Mis-Match Error in =(myMat)...L.m = 3,  L.n = 1/ R.m = 3 R.n = 2");
}

TEST(SeekPos, FirstMatchOrRowCount) {
  const myMat indx = matOf({{2}, {0}, {1}, {0}});
  EXPECT_EQ(myLib::SeekPos(2, indx), 0);
  EXPECT_EQ(myLib::SeekPos(0, indx), 1);
  EXPECT_EQ(myLib::SeekPos(1, indx), 2);
  EXPECT_EQ(myLib::SeekPos(5, indx), 4);
  EXPECT_EQ(whatOf([] { myLib::SeekPos(0, myMat()); }),
            "The proper object of class myMat does not exist...RowSize = 0/ ColSize = 0");
}

// ---------------------------------------------------------------- QL_decom

TEST(QLDecom, DecomposesSmallMatrices) {
  const double r3 = std::sqrt(3.0);
  const struct {
    const char* what;
    Rows aa;
    std::vector<double> values;
    Rows vectors;  // column i belongs to values[i]
    int count;
    double tolerance;  // 0: exact
  } cases[] = {
      {"[[2,1],[1,2]]",
       {{2, 1}, {1, 2}},
       {3, 1},
       {{kHalfRoot2, -kHalfRoot2}, {kHalfRoot2, kHalfRoot2}},
       2,
       1e-15},
      {"[[4,1,0],[1,3,1],[0,1,2]]",
       {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}},
       {3 + r3, 3, 3 - r3},
       {{0.78867513459481287, -0.57735026918962584, 0.21132486540518713},
        {0.57735026918962584, 0.57735026918962584, -0.57735026918962584},
        {0.21132486540518713, 0.57735026918962584, 0.78867513459481287}},
       3,
       1e-13},
      {"diag(1,-5,3)",
       {{1, 0, 0}, {0, -5, 0}, {0, 0, 3}},
       {-5, 3, 1},
       {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
       3,
       0},
      {"diag(1,3,-3): the higher of equal magnitudes stays first",
       {{1, 0, 0}, {0, 3, 0}, {0, 0, -3}},
       {3, -3, 1},
       {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
       3,
       0},
      {"diag(-3,3,1)",
       {{-3, 0, 0}, {0, 3, 0}, {0, 0, 1}},
       {-3, 3, 1},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       3,
       0},
      {"diag(2,2,1): repeated eigenvalue",
       {{2, 0, 0}, {0, 2, 0}, {0, 0, 1}},
       {2, 2, 1},
       {{kHalfRoot2, kHalfRoot2, 0}, {kHalfRoot2, -kHalfRoot2, 0}, {0, 0, 1}},
       3,
       1e-15},
      {"[[1,1],[1,1]]",
       {{1, 1}, {1, 1}},
       {2, 0},
       {{1 / std::sqrt(2.0), 0}, {1 / std::sqrt(2.0), 0}},
       1,
       0},
      {"zero matrix",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {0, 0, 0},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       0,
       0},
      {"diag(1e-13,5e-13): both at most 100 tol",
       {{1e-13, 0}, {0, 5e-13}},
       {0, 0},
       {{0, 0}, {0, 0}},
       0,
       0},
      {"n = 1", {{-2.5}}, {-2.5}, {{1}}, 1, 0},
      {"n = 1 dropped", {{1e-12}}, {0}, {{0}}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Decomposition d = decompose(matOf(c.aa));
    EXPECT_EQ(d.count, c.count);
    for (int i = 0; i < d.values.m; ++i) {
      if (c.tolerance == 0)
        EXPECT_EQ(d.values[i][0], c.values[i]) << i;
      else
        EXPECT_NEAR(d.values[i][0], c.values[i], c.tolerance) << i;
    }
    expectMatNear(d.vectors, c.vectors, c.tolerance);
  }
}

TEST(QLDecom, DeflatesTheInputButNotAtTheLastPosition) {
  myMat aa = matOf({{2, 1}, {1, 2}});
  myMat V(2, 2), L(2, 1);
  int count = 0;
  myLib::QL_decom ql;
  ASSERT_EQ(ql.DoQL(aa, V, L, count), 0);
  // Deflated once, by 3 v v' with v = (1, 1)/sqrt(2).
  expectMatNear(aa, {{0.5, -0.5}, {-0.5, 0.5}}, 1e-15);
  EXPECT_EQ(ql.nsize, 2);

  // The same object decomposes a second, larger matrix from scratch.
  myMat bb = matOf({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}});
  myMat V3(3, 3), L3(3, 1);
  ASSERT_EQ(ql.DoQL(bb, V3, L3, count), 0);
  const Decomposition fresh = decompose(matOf({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}}));
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(L3[i][0], fresh.values[i][0]);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(V3[r][i], fresh.vectors[r][i]);
  }
}

TEST(QLDecom, SplitsOnAnAbsoluteSuperDiagonalTest) {
  // A super-diagonal entry of 1e-15 splits the block although the diagonal is
  // of order 1e6: the first row is a block of its own, never rotated, so its
  // coupling entry stays as it was and its value comes out exact.
  myLib::QL_decom ql;
  ql.mat.set_size(3, 3);
  ql.mat = matOf({{1e6, 1e-15, 0}, {1e-15, 2e6, 1}, {0, 1, 3e6}});
  ql.nsize = 3;
  EXPECT_EQ(ql.doSubQL(0, 2, 0.0), 0);
  EXPECT_EQ(ql.mat[0][0], 1e6);
  EXPECT_EQ(ql.mat[0][1], 1e-15);
  EXPECT_EQ(ql.mat[1][2], 0.0);                 // the two-row block is solved in closed form
  EXPECT_NEAR(ql.mat[1][1], 3e6 + 1e-6, 1e-8);  // 2.5e6 +- sqrt(2.5e11 + 1)
  EXPECT_NEAR(ql.mat[2][2], 2e6 - 1e-6, 1e-8);

  // A two-row block with equal diagonal entries and no coupling.
  ql.mat.set_size(2, 2);
  ql.mat = matOf({{5, 0}, {0, 5}});
  EXPECT_EQ(ql.doSubQL(0, 1, 0.25), 0);
  expectMatNear(ql.mat, {{5.25, 0}, {0, 5.25}}, 0);
}

TEST(QLDecom, ErrorsPassThrough) {
  myMat V(2, 2), L(2, 1), small(1, 1);
  int count = 0;
  myLib::QL_decom ql;
  myMat wide = matOf({{1, 2, 3}, {2, 1, 0}});
  myMat empty;
  myMat square = matOf({{2, 1}, {1, 2}});
  EXPECT_EQ(whatOf([&] { ql.DoQL(wide, V, L, count); }),
            "Size Mis-Match Error in =(myMat)...L.m = 2,  L.n = 2/ R.m = 2 R.n = 3");
  EXPECT_EQ(whatOf([&] { ql.DoQL(empty, V, L, count); }),
            "Error in set_size of class myMat...RowIndex = 0/ ColIndex = 0");
  EXPECT_EQ(whatOf([&] { ql.DoQL(square, V, small, count); }),
            "Index Range Over Error in class myMat...RowIndex = 1");

  // With a zero tolerance no super-diagonal entry ever splits.
  myLib::QL_decom never(0.0);
  myMat aa = matOf({{4, 1, 0}, {1, 3, 1}, {0, 1, 2}});
  myMat V3(3, 3), L3(3, 1);
  try {
    never.DoQL(aa, V3, L3, count);
    ADD_FAILURE() << "no exception";
  } catch (const myLib::LibError& e) {
    ADD_FAILURE() << "library error: " << e.what();
  } catch (const myLib::QLConvergenceError& e) {
    EXPECT_STREQ(e.what(), "Error in doSubQL...icount = 1000");
  }
}

TEST(QLDecom, RandomSymmetricMatrices) {
  for (int n = 1; n <= 30; ++n)
    for (std::uint64_t seed : {1u, 2u}) {
      SCOPED_TRACE("order " + std::to_string(n) + " seed " + std::to_string(seed));
      const myMat A = testsupport::randomSymmetric(n, 1000 * n + seed);
      const Decomposition d = decompose(A);
      // Random entries leave no eigenvalue near the 1e-12 retention threshold.
      ASSERT_EQ(d.count, n);
      const testsupport::EigenQuality q = testsupport::measureEigen(A, d.vectors, d.values, n);
      // Rounding gives residuals of about 1e-14 here; a wrong vector or value
      // gives order 1.
      EXPECT_LE(q.residual, 1e-7 * std::max(1.0, testsupport::frobenius(A)));
      EXPECT_LE(q.unitLength, 1e-12);
      EXPECT_LE(q.orthogonal, 1e-7);
      EXPECT_TRUE(q.sorted);
    }
}

// Cross-product matrices of centred indicators of balanced designs have one
// eigenvalue (the count per category) repeated p - 1 times, and a zero whose
// rounding remainder is retained once the entries are large. calcVec often
// finds no null vector for one of the repeated values; every retained column
// must still be a unit eigenvector orthogonal to the others.
TEST(QLDecom, BalancedIndicatorDesigns) {
  for (int p = 2; p <= 12; ++p)
    for (int perCategory : {1, 2, 3, 5, 7, 10, 17, 50, 250, 1000, 2500, 10000})
      for (bool grouped : {true, false}) {
        SCOPED_TRACE("p " + std::to_string(p) + ", " + std::to_string(perCategory) +
                     " per category, " + (grouped ? "grouped" : "interleaved"));
        const myMat A = testsupport::balancedCrossProduct(p, perCategory, grouped);
        const Decomposition d = decompose(A);
        ASSERT_GE(d.count, p - 1);
        ASSERT_LE(d.count, p);
        for (int i = 0; i < p - 1; ++i)
          EXPECT_NEAR(d.values[i][0], perCategory, 1e-7 * perCategory) << i;
        const testsupport::EigenQuality q =
            testsupport::measureEigen(A, d.vectors, d.values, d.count);
        // Repeated eigenvalues come out with residuals of up to about
        // 2e-8 ||A||; a vector stored twice gives orthogonality 1.
        EXPECT_LE(q.residual, 1e-7 * std::max(1.0, testsupport::frobenius(A)));
        EXPECT_LE(q.unitLength, 1e-12);
        EXPECT_LE(q.orthogonal, 1e-7);
        EXPECT_TRUE(q.sorted);
      }
}

TEST(QLDecom, RepeatedEigenvalueGetsDistinctVectors) {
  // Twelve cases, one per category: S = I - J/12, eigenvalue 1 eleven times.
  // Two of the eleven shifted matrices look nonsingular to calcVec at the
  // default tolerance.
  const myMat A = testsupport::balancedCrossProduct(12, 1, true);
  const Decomposition d = decompose(A);
  ASSERT_EQ(d.count, 11);
  const testsupport::EigenQuality q = testsupport::measureEigen(A, d.vectors, d.values, 11);
  EXPECT_LE(q.orthogonal, 1e-7);
  EXPECT_LE(q.unitLength, 1e-12);
  EXPECT_LE(q.residual, 1e-7);
  for (int i = 0; i < 11; ++i) {
    // Orthogonal to the null direction (1, ..., 1) / sqrt(12).
    double dot = 0.0;
    for (int r = 0; r < 12; ++r) dot += d.vectors[r][i] / std::sqrt(12.0);
    EXPECT_NEAR(dot, 0.0, 1e-7) << i;
  }
  for (int r = 0; r < 12; ++r) EXPECT_EQ(d.vectors[r][11], 0.0);
}

TEST(QLDecom, RetainedRemainderGetsTheRemainingDirection) {
  // With 10000 cases per category the zero eigenvalue's remainder exceeds
  // 1e-12 and is retained; no tolerance lets calcVec find its vector, which is
  // then the direction orthogonal to all others: (1, ..., 1) / sqrt(p).
  const myMat A = testsupport::balancedCrossProduct(7, 10000, true);
  const Decomposition d = decompose(A);
  ASSERT_EQ(d.count, 7);
  EXPECT_LE(std::fabs(d.values[6][0]), 1e-6);
  for (int r = 0; r < 7; ++r) EXPECT_NEAR(d.vectors[r][6], 1 / std::sqrt(7.0), 1e-9) << r;
  const testsupport::EigenQuality q = testsupport::measureEigen(A, d.vectors, d.values, 7);
  EXPECT_LE(q.orthogonal, 1e-7);
  EXPECT_LE(q.unitLength, 1e-12);
}
