#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "myLib/inverse.h"
#include "myLib/matrix.h"
#include "tests/support/capture.h"
#include "tests/support/random_matrix.h"

using myLib::myMat;
using testsupport::matrixOf;
using testsupport::maxAbs;
using testsupport::maxAbsDiff;
using testsupport::RandomDoubles;
using testsupport::sameMatrix;
using testsupport::whatOf;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shapes for the property tests: every m x n up to order 12, each with rank 1,
// about half the smaller size, and full rank.
template <typename Check>
void forShapesAndRanks(Check check) {
  for (int m = 1; m <= 12; ++m)
    for (int n = 1; n <= 12; ++n) {
      const int p = std::min(m, n);
      for (int r : {1, (p + 1) / 2, p}) {
        SCOPED_TRACE(std::to_string(m) + " x " + std::to_string(n) + ", rank " + std::to_string(r));
        check(m, n, r);
      }
    }
}

}  // namespace

// ---------------------------------------------------------------- DetMat

TEST(DetMat, ProductOfPivotsWithOneSignChangePerExchange) {
  const struct {
    const char* what;
    myMat a;
    double czero;
    double det;
  } cases[] = {
      {"pivot 4 at (1, 1): a row and a column exchange", matrixOf({{1, 2}, {3, 4}}), 1e-10, -2.0},
      {"one column exchange", matrixOf({{0, 1}, {1, 0}}), 1e-10, -1.0},
      {"diagonal", matrixOf({{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}), 1e-10, 24.0},
      {"3-cycle permutation", matrixOf({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}), 1e-10, 1.0},
      {"singular: second block is exactly zero", matrixOf({{1, 2}, {2, 4}}), 1e-10, 0.0},
      {"last pivot equal to czero passes", matrixOf({{1, 0}, {0, 1e-10}}), 1e-10, 1e-10},
      {"last pivot below czero gives 0.0", matrixOf({{1, 0}, {0, 1e-10}}), 2e-10, 0.0},
      {"1x1 ignores czero", matrixOf({{1e-20}}), 1e-10, 1e-20},
      {"1x1 negative", matrixOf({{-3.5}}), 1e-10, -3.5},
      {"empty", myMat(), 1e-10, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const myMat before = c.a;
    EXPECT_EQ(myLib::DetMat(c.a, c.czero), c.det);
    EXPECT_TRUE(sameMatrix(c.a, before));  // taken by value
  }
}

TEST(DetMat, RejectsANonSquareMatrix) {
  const myMat a = matrixOf({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(whatOf([&] { (void)myLib::DetMat(a, 1e-10); }),
            "Matrix Size Error in DetMat...a.m = 2,  a.n = 3");
  EXPECT_EQ(whatOf([&] { (void)myLib::DetMat(myLib::matTransp(a), 1e-10); }),
            "Matrix Size Error in DetMat...a.m = 3,  a.n = 2");
}

TEST(DetMat, IsMultiplicativeOnRandomMatrices) {
  RandomDoubles rng(101);
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    const myMat A = testsupport::randomMatrix(rng, n, n, 2.0);
    const myMat B = testsupport::randomMatrix(rng, n, n, 2.0);
    const double product = myLib::DetMat(A, 1e-12) * myLib::DetMat(B, 1e-12);
    // Elimination with complete pivoting on these well-conditioned matrices
    // (condition about 10) loses a few n * eps; 1e-12 relative is far above
    // that, while a lost sign or pivot is an error of order 1.
    EXPECT_NEAR(myLib::DetMat(A * B, 1e-12) / product, 1.0, 1e-12);
  }
}

// ---------------------------------------------------------------- RankMat

TEST(RankMat, CountsPivotsOfAtLeastCzero) {
  const struct {
    const char* what;
    myMat a;
    double czero;
    int rank;
  } cases[] = {
      {"1x1 ignores czero", matrixOf({{1e-20}}), 1e-10, 1},
      {"1x1 ignores even a large czero", matrixOf({{1e-20}}), 1.0, 1},
      {"1x1 zero", matrixOf({{0.0}}), 1e-10, 0},
      {"2x2 diagonal below czero", matrixOf({{1e-20, 0}, {0, 1e-20}}), 1e-10, 0},
      {"tall: works on the transpose", matrixOf({{1, 2}, {3, 4}, {5, 6}}), 1e-10, 2},
      {"dependent rows", matrixOf({{1, 2}, {2, 4}}), 1e-10, 1},
      {"wide with a zero row", matrixOf({{1, 2, 3}, {0, 0, 0}}), 1e-10, 1},
      {"pivot equal to czero counts", matrixOf({{1, 0}, {0, 1e-10}}), 1e-10, 2},
      {"zero 3x4", myMat(3, 4), 1e-10, 0},
      {"empty", myMat(), 1e-10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const myMat before = c.a;
    EXPECT_EQ(myLib::RankMat(c.a, c.czero), c.rank);
    EXPECT_TRUE(sameMatrix(c.a, before));
  }
}

TEST(RankMat, FindsTheRankOfRandomProducts) {
  RandomDoubles rng(202);
  // The r nonzero singular values are of order 1 and the rest rounding noise
  // of order 1e-15, so any czero between (here 1e-9) separates them.
  forShapesAndRanks([&](int m, int n, int r) {
    EXPECT_EQ(myLib::RankMat(testsupport::randomMatrixOfRank(rng, m, n, r), 1e-9), r);
  });
}

// ---------------------------------------------------------------- CholeskyDecom

TEST(CholeskyDecom, StatusAndFactor) {
  const double s = -7.0;  // marks elements of b that must keep their value
  const double r2 = std::sqrt(2.0);
  const struct {
    const char* what;
    myMat a;
    int status;
    myMat b;  // b afterwards; it starts filled with s
  } cases[] = {
      {"2x2", matrixOf({{4, 2}, {2, 3}}), 0, matrixOf({{2, 0}, {1, r2}})},
      {"above the diagonal is never read", matrixOf({{4, 99}, {2, 3}}), 0,
       matrixOf({{2, 0}, {1, r2}})},
      {"columns beyond N are ignored", matrixOf({{4, 0, 5}, {2, 3, 5}}), 0,
       matrixOf({{2, 0}, {1, r2}})},
      {"only the top-left block of a larger b", matrixOf({{4, 2}, {2, 3}}), 0,
       matrixOf({{2, 0, s}, {1, r2, s}, {s, s, s}})},
      {"1x1", matrixOf({{9}}), 0, matrixOf({{3}})},
      {"1x1 zero", matrixOf({{0}}), -1, matrixOf({{s}})},
      {"1x1 negative", matrixOf({{-1}}), -1, matrixOf({{s}})},
      {"1x1 NaN is not greater than 0", matrixOf({{kNaN}}), -1, matrixOf({{s}})},
      {"a(0, 0) = 0", matrixOf({{0, 2, 0}, {2, 1, 0}, {0, 0, 1}}), -2,
       matrixOf({{s, s, s}, {s, s, s}, {s, s, s}})},
      {"indefinite at column 1", matrixOf({{1, 2, 0}, {2, 1, 0}, {0, 0, 1}}), -3,
       matrixOf({{1, 0, s}, {2, s, s}, {0, s, s}})},
      {"semidefinite: a zero difference fails", matrixOf({{1, 1}, {1, 1}}), -3,
       matrixOf({{1, 0}, {1, s}})},
      {"NaN passes the tests from order 2", matrixOf({{kNaN, 0}, {0, 1}}), 0,
       matrixOf({{kNaN, 0}, {kNaN, kNaN}})},
      {"empty a", myMat(), 9, matrixOf({{s, s}, {s, s}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    myMat b(c.b.m, c.b.n);
    for (int i = 0; i < b.m; ++i)
      for (int j = 0; j < b.n; ++j) b[i][j] = s;
    const myMat before = c.a;
    EXPECT_EQ(myLib::CholeskyDecom(c.a, b), c.status);
    EXPECT_TRUE(sameMatrix(b, c.b));
    EXPECT_TRUE(sameMatrix(c.a, before));
  }
  myMat empty;
  EXPECT_EQ(myLib::CholeskyDecom(myMat(), empty), 9);
}

TEST(CholeskyDecom, OutputOrInputTooSmallRaisesTheIndexError) {
  myMat empty;
  myMat small(2, 2);
  myMat b(2, 2);
  const struct {
    const char* what;
    std::function<void()> act;
    std::string text;
  } cases[] = {
      {"empty b", [&] { myLib::CholeskyDecom(testsupport::identityOf(3), empty); },
       "The proper object of class myMat does not exist...RowSize = 0/ ColSize = 0"},
      {"b with two rows for order 3",
       [&] { myLib::CholeskyDecom(testsupport::identityOf(3), small); },
       "Index Range Over Error in class myMat...RowIndex = 2"},
      {"a with one column",
       [&] {
         myLib::CholeskyDecom(matrixOf({{4}, {2}}), b);
       },
       "Index Range Over Error in class myVec in myVec...Index = 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(whatOf(c.act), c.text);
  }
}

TEST(CholeskyDecom, ReproducesRandomPositiveDefiniteMatrices) {
  RandomDoubles rng(303);
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    const myMat a = testsupport::randomSpd(rng, n);
    myMat b(n, n);
    ASSERT_EQ(myLib::CholeskyDecom(a, b), 0);
    for (int i = 0; i < n; ++i) {
      EXPECT_GT(b[i][i], 0.0);
      for (int j = i + 1; j < n; ++j) EXPECT_EQ(b[i][j], 0.0);
    }
    // The factorization is backward stable: each entry of L L' is a sum of at
    // most 12 products, off by a few n * eps * max|a| (about 3e-15 relative);
    // 1e-13 leaves room, while a wrong term is off by order 1.
    EXPECT_LE(maxAbsDiff(b * myLib::matTransp(b), a), 1e-13 * maxAbs(a));
  }
}

// ---------------------------------------------------------------- gInv

TEST(GInv, SmallCases) {
  const struct {
    const char* what;
    myMat a;
    double czero;
    myMat G;
  } cases[] = {
      {"1x1 zero", matrixOf({{0}}), 1e-10, matrixOf({{0}})},
      {"1x1", matrixOf({{4}}), 1e-10, matrixOf({{0.25}})},
      {"1x1 uses no tolerance", matrixOf({{1e-20}}), 1e-10, matrixOf({{1.0 / 1e-20}})},
      {"rank 1: pivot 4 at (1, 1)", matrixOf({{1, 2}, {2, 4}}), 1e-10,
       matrixOf({{0, 0}, {0, 0.25}})},
      {"nonsingular 2x2", matrixOf({{2, 1}, {1, 1}}), 1e-10, matrixOf({{1, -1}, {-1, 2}})},
      {"among equal maxima the first in row-major order is the pivot", matrixOf({{1, 1}, {1, 1}}),
       1e-10, matrixOf({{1, 0}, {0, 0}})},
      {"a larger entry later wins", matrixOf({{1, -3}, {-3, 9}}), 1e-10,
       matrixOf({{0, 0}, {0, 1.0 / 9}})},
      {"pivot equal to czero is taken", matrixOf({{1, 0}, {0, 1e-10}}), 1e-10,
       matrixOf({{1, 0}, {0, 1.0 / 1e-10}})},
      {"pivot below czero counts as zero", matrixOf({{1, 0}, {0, 1e-10}}), 2e-10,
       matrixOf({{1, 0}, {0, 0}})},
      {"zero 2x3", myMat(2, 3), 1e-10, myMat(3, 2)},
      {"zero 3x2", myMat(3, 2), 1e-10, myMat(2, 3)},
      {"empty", myMat(), 1e-10, myMat()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const myMat before = c.a;
    EXPECT_TRUE(sameMatrix(myLib::gInv(c.a, c.czero), c.G));
    EXPECT_TRUE(sameMatrix(c.a, before));
  }

  // The rank-1 result is a reflexive inverse but not the Moore-Penrose one.
  const myMat a = matrixOf({{1, 2}, {2, 4}});
  const myMat G = myLib::gInv(a, 1e-10);
  EXPECT_TRUE(sameMatrix(a * G * a, a));
  EXPECT_TRUE(sameMatrix(G * a * G, G));
  const myMat AG = a * G;
  EXPECT_FALSE(sameMatrix(AG, myLib::matTransp(AG)));
}

TEST(GInv, RightInverseForFullRowRankAndItsTransposeForTheTranspose) {
  const myMat a = matrixOf({{1, 2, 3}, {0, 1, 4}});
  const myMat G = myLib::gInv(a, 1e-10);
  ASSERT_EQ(G.m, 3);
  ASSERT_EQ(G.n, 2);
  // Entries of a and G are small integers and simple fractions: a G is the
  // identity to within a few rounding steps of 1.
  EXPECT_LE(maxAbsDiff(a * G, testsupport::identityOf(2)), 1e-14);
  // The tall input is reduced as its transpose, step for step the same.
  const myMat Gt = myLib::gInv(myLib::matTransp(a), 1e-10);
  EXPECT_TRUE(sameMatrix(Gt, myLib::matTransp(G)));
  EXPECT_LE(maxAbsDiff(Gt * myLib::matTransp(a), testsupport::identityOf(2)), 1e-14);
}

TEST(GInv, IsAReflexiveInverseOfRandomMatrices) {
  RandomDoubles rng(404);
  forShapesAndRanks([&](int m, int n, int r) {
    const myMat A = testsupport::randomMatrixOfRank(rng, m, n, r);
    const myMat G = myLib::gInv(A, 1e-9);
    ASSERT_EQ(G.m, n);
    ASSERT_EQ(G.n, m);
    // Elimination stops after r pivots: one more pivot taken on rounding noise
    // (about 1e-15) would put entries near 1e14 into G. For these factors the
    // true entries stay below 100.
    EXPECT_LT(maxAbs(G), 1e3);
    // Each product sums at most 12 terms of size |A| |G|; with |G| < 1e3 the
    // rounding is far below 1e-12 relative (observed about 3e-14), while a
    // wrong elimination step leaves errors of order 1.
    EXPECT_LE(maxAbsDiff(A * G * A, A), 1e-12 * maxAbs(A));
    EXPECT_LE(maxAbsDiff(G * A * G, G), 1e-12 * maxAbs(G));
    if (r == m && r == n) {  // nonsingular: the inverse
      EXPECT_LE(maxAbsDiff(A * G, testsupport::identityOf(n)), 1e-12);
    }
  });
}

// ---------------------------------------------------------------- MPInv

TEST(MPInv, SmallCases) {
  const double tiny = std::ldexp(1.0, -20);  // its square 2^-40 is exact
  const struct {
    const char* what;
    myMat a;
    double czero;
    myMat P;
  } cases[] = {
      {"1x1", matrixOf({{4}}), 1e-10, matrixOf({{0.25}})},
      {"rank 1 stops after one step with A' / 25", matrixOf({{1, 2}, {2, 4}}), 1e-10,
       matrixOf({{1 * (1.0 / 25), 2 * (1.0 / 25)}, {2 * (1.0 / 25), 4 * (1.0 / 25)}})},
      {"sum of squares equal to czero passes", matrixOf({{tiny}}), tiny * tiny,
       matrixOf({{1.0 / tiny}})},
      {"sum of squares below czero gives zero", matrixOf({{tiny, 0}}), 2 * tiny * tiny,
       matrixOf({{0}, {0}})},
      {"zero 2x3", myMat(2, 3), 1e-10, myMat(3, 2)},
      {"zero 1x1", matrixOf({{0}}), 1e-10, matrixOf({{0}})},
      {"empty", myMat(), 1e-10, myMat()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const myMat before = c.a;
    EXPECT_TRUE(sameMatrix(myLib::MPInv(c.a, c.czero), c.P));
    EXPECT_TRUE(sameMatrix(c.a, before));
  }
}

namespace {

// The largest violation of the four Moore-Penrose conditions, each relative to
// the size of what it compares.
double moorePenroseResidual(const myMat& A, const myMat& P) {
  const myMat AP = A * P;
  const myMat PA = P * A;
  const double scale = maxAbs(A) * maxAbs(P);
  return std::max({maxAbsDiff(AP * A, A) / maxAbs(A), maxAbsDiff(PA * P, P) / maxAbs(P),
                   maxAbsDiff(AP, myLib::matTransp(AP)) / scale,
                   maxAbsDiff(PA, myLib::matTransp(PA)) / scale});
}

}  // namespace

TEST(MPInv, FullRowRankTwoByThree) {
  const myMat a = matrixOf({{1, 2, 3}, {0, 1, 4}});
  const myMat P = myLib::MPInv(a, 1e-10);
  ASSERT_EQ(P.m, 3);
  ASSERT_EQ(P.n, 2);
  // Two recursion steps on integers of this size lose a few eps.
  EXPECT_LE(moorePenroseResidual(a, P), 1e-13);
  EXPECT_LE(maxAbsDiff(a * P, testsupport::identityOf(2)), 1e-13);
}

TEST(MPInv, SatisfiesTheFourConditionsOnRandomMatrices) {
  RandomDoubles rng(505);
  // The trace recursion compares absolute traces with czero, so it needs
  // matrices on a known scale: every nonzero singular value lies in
  // [0.5, 1.5). The traces c_k then stay between about 1e-3 and 1e4 up to the
  // rank, while the trace after it is rounding noise well below 1e-11; czero =
  // 1e-9 lies between the two with room on both sides.
  forShapesAndRanks([&](int m, int n, int r) {
    const myMat A = testsupport::randomMatrixWithSingularValues(rng, m, n, r);
    const myMat P = myLib::MPInv(A, 1e-9);
    ASSERT_EQ(P.m, n);
    ASSERT_EQ(P.n, m);
    // The recursion multiplies coefficients that grow to about 1e4, so it
    // loses more digits than elimination does: observed up to 5e-11 relative.
    // 1e-8 keeps a margin, while a missed or extra step is off by order 1.
    EXPECT_LE(moorePenroseResidual(A, P), 1e-8);
    if (r == m && r == n) {  // nonsingular: the same as any other inverse
      EXPECT_LE(maxAbsDiff(P, myLib::gInv(A, 1e-9)), 1e-8 * maxAbs(P));
    }
  });
}

TEST(MPInv, AlwaysStopsAtOrderNAtTheLatest) {
  RandomDoubles rng(606);
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    const myMat A = testsupport::randomMatrixWithSingularValues(rng, n + 2, n, n);
    // No trace is ever at most a negative czero, so only the bound ends the
    // recursion; at full rank the trace test would have ended it at k = n too,
    // so the result is bit for bit the same.
    EXPECT_TRUE(sameMatrix(myLib::MPInv(A, -1.0), myLib::MPInv(A, 1e-9)));
  }

  // A NaN trace stops the recursion at once; the result is NaN, not a hang.
  const myMat P = myLib::MPInv(matrixOf({{kNaN, 1}, {1, 1}}), 1e-10);
  EXPECT_TRUE(sameMatrix(P, matrixOf({{kNaN, kNaN}, {kNaN, kNaN}})));
  // A NaN tolerance stops it at the first trace test.
  const myMat Q = myLib::MPInv(matrixOf({{2, 0}, {0, 1}}), kNaN);
  EXPECT_EQ(Q.m, 2);
  // Rank 1 with a negative czero: the noise steps end at k = n = 3.
  const myMat R = myLib::MPInv(matrixOf({{1, 2, 3}, {2, 4, 6}, {3, 6, 9}}), -1.0);
  EXPECT_EQ(R.m, 3);
}
