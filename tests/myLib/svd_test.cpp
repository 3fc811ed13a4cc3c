#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "myLib/inverse.h"
#include "myLib/matrix.h"
#include "tests/support/capture.h"
#include "tests/support/random_matrix.h"

using myLib::myMat;
using testsupport::frobenius;

namespace {

using Rows = std::vector<std::vector<double>>;

myMat matOf(const Rows& rows) {
  myMat a(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (int i = 0; i < a.m; ++i)
    for (int j = 0; j < a.n; ++j) a[i][j] = rows[i][j];
  return a;
}

myMat filled(int m, int n, double value) {
  myMat a(m, n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = value;
  return a;
}

struct Svd {
  myMat U, V, lambda;
  int rank = -1;
};

Svd svdOf(const myMat& a, double ckzero = 1e-14) {
  Svd s{myMat(a.m, a.m), myMat(a.n, a.n), myMat(std::min(a.m, a.n), 1)};
  myLib::SVD(a, s.rank, s.U, s.V, s.lambda, ckzero);
  return s;
}

// ||A - sum over j < rank of lambda_j u_j v_j'||, Frobenius.
double reconstructionError(const myMat& a, const Svd& s) {
  double sum = 0.0;
  for (int i = 0; i < a.m; ++i)
    for (int k = 0; k < a.n; ++k) {
      double value = 0.0;
      for (int j = 0; j < s.rank; ++j) value += s.lambda[j][0] * s.U[i][j] * s.V[k][j];
      sum += (a[i][k] - value) * (a[i][k] - value);
    }
  return std::sqrt(sum);
}

// m x n with the given rank: (m x rank) * (rank x n), entries of order 1.
myMat randomOfRank(int m, int n, int rank, std::uint64_t seed) {
  return testsupport::randomMatrix(m, rank, seed) * testsupport::randomMatrix(rank, n, seed + 7);
}

}  // namespace

TEST(SVD, OneByOne) {
  const struct { double a, v, inverse; } cases[] = {{4, 1, 0.25}, {-4, -1, -0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    const Svd s = svdOf(matOf({{c.a}}));
    EXPECT_EQ(s.rank, 1);
    EXPECT_EQ(s.U[0][0], 1.0);
    EXPECT_EQ(s.lambda[0][0], 4.0);
    EXPECT_EQ(s.V[0][0], c.v);
    EXPECT_EQ(myLib::MPInvBySVD(matOf({{c.a}}), 1e-14)[0][0], c.inverse);
  }
}

TEST(SVD, ZeroMatrixHasRankZero) {
  for (const auto& [m, n] : {std::pair{2, 3}, std::pair{3, 2}}) {
    SCOPED_TRACE(std::to_string(m) + "x" + std::to_string(n));
    myMat U = filled(m, m, 9.0), V = filled(n, n, 8.0), lambda = filled(2, 1, 7.0);
    int rank = -1;
    myLib::SVD(myMat(m, n), rank, U, V, lambda, 1e-14);
    EXPECT_EQ(rank, 0);
    // The eigen-solver's output is zero; the other outputs keep their contents.
    const myMat& eigenvectors = (m <= n) ? U : V;
    const myMat& untouched = (m <= n) ? V : U;
    const double mark = (m <= n) ? 8.0 : 9.0;
    for (int i = 0; i < eigenvectors.m; ++i)
      for (int j = 0; j < eigenvectors.n; ++j) EXPECT_EQ(eigenvectors[i][j], 0.0);
    for (int i = 0; i < untouched.m; ++i)
      for (int j = 0; j < untouched.n; ++j) EXPECT_EQ(untouched[i][j], mark);
    EXPECT_EQ(lambda[0][0], 7.0);

    const myMat R = myLib::MPInvBySVD(myMat(m, n), 1e-14);
    ASSERT_EQ(R.m, n);
    ASSERT_EQ(R.n, m);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < m; ++j) EXPECT_EQ(R[i][j], 0.0);
  }
}

TEST(SVD, BothBranchesGiveTheSameSingularValues) {
  // 3 x 5 of rank 2: the third row is the sum of the first two.
  const myMat a = matOf({{1, 2, 0, -1, 3}, {0, 1, 4, 2, -2}, {1, 3, 4, 1, 1}});
  const Svd wide = svdOf(a);
  const Svd tall = svdOf(myLib::matTransp(a));
  ASSERT_EQ(wide.rank, 2);
  ASSERT_EQ(tall.rank, 2);
  EXPECT_GT(wide.lambda[0][0], wide.lambda[1][0]);
  EXPECT_GT(wide.lambda[1][0], 0.0);
  for (int j = 0; j < 2; ++j) EXPECT_NEAR(wide.lambda[j][0], tall.lambda[j][0], 1e-12);
  // Entries of order 1: rounding leaves reconstruction errors near 1e-14.
  EXPECT_LE(reconstructionError(a, wide), 1e-12);
  EXPECT_LE(reconstructionError(myLib::matTransp(a), tall), 1e-12);
}

// Random matrices of full and deficient rank in both shapes: the
// decomposition reproduces A, and MPInvBySVD meets the four Moore-Penrose
// conditions.
TEST(SVD, RandomMatricesAndMoorePenroseConditions) {
  const struct {
    int m, n, rank;
  } shapes[] = {{1, 4, 1}, {4, 1, 1}, {3, 3, 3}, {5, 5, 3}, {4, 7, 4}, {7, 4, 4},
                {4, 7, 2}, {7, 4, 3}, {6, 2, 1}, {2, 6, 2}, {8, 8, 8}, {9, 6, 5}};
  std::uint64_t seed = 11;
  for (const auto& shape : shapes) {
    seed += 100;
    SCOPED_TRACE(std::to_string(shape.m) + "x" + std::to_string(shape.n) + " of rank " +
                 std::to_string(shape.rank));
    const myMat A = randomOfRank(shape.m, shape.n, shape.rank, seed);
    const double normA = frobenius(A);

    const Svd s = svdOf(A);
    ASSERT_EQ(s.rank, shape.rank);
    for (int j = 1; j < s.rank; ++j) EXPECT_LE(s.lambda[j][0], s.lambda[j - 1][0]);
    // The eigenvectors of the Gram matrix are accurate to about 1e-12 of its
    // norm (calcVec's threshold), and the Gram matrix squares the condition
    // number kappa; the errors therefore scale with kappa^2. The bound
    // 1e-12 kappa^2 lies about 25 times above the largest error measured on
    // these matrices and far below the order-1 error of a wrong vector.
    const double kappa = s.lambda[0][0] / s.lambda[s.rank - 1][0];
    const double bound = 1e-12 * kappa * kappa;
    EXPECT_LE(reconstructionError(A, s), bound * normA);

    const myMat R = myLib::MPInvBySVD(A, 1e-14);
    ASSERT_EQ(R.m, shape.n);
    ASSERT_EQ(R.n, shape.m);
    const double normR = frobenius(R);
    const myMat AR = A * R, RA = R * A;
    EXPECT_LE(frobenius(AR * A - A), bound * normA * normR * normA);
    EXPECT_LE(frobenius(RA * R - R), bound * normR * normA * normR);
    EXPECT_LE(frobenius(AR - myLib::matTransp(AR)), bound * normA * normR);
    EXPECT_LE(frobenius(RA - myLib::matTransp(RA)), bound * normA * normR);
    if (shape.m == shape.n && shape.rank == shape.m) {
      myMat identity(shape.m, shape.m);
      for (int i = 0; i < shape.m; ++i) identity[i][i] = 1.0;
      EXPECT_LE(frobenius(AR - identity), bound * normA * normR);
    }
  }
}

TEST(SVD, EmptyInputRaisesTheSizingError) {
  EXPECT_EQ(testsupport::whatOf([] { myLib::MPInvBySVD(myMat(), 1e-14); }),
            "Error in set_size of class myMat...RowIndex = 0/ ColIndex = 0");
}

// Rank-2 matrices with entries near 1000: the Gram matrix has entries near
// 6e6 and eigenvalues that are zero in exact arithmetic, which rounding leaves
// at about 1e-9 of either sign, above the retention threshold of the smaller
// tolerances. A negative one is no singular value: the singular values stay
// finite, positive and decreasing, and reproduce the matrix.
TEST(SVD, RoundingRemaindersOfTheGramMatrixAreNoSingularValues) {
  std::mt19937_64 random(20261214);
  std::uniform_real_distribution<double> near1(0.9, 1.1), small(-10.0, 10.0);
  int matrices = 0;
  for (const double ckzero : {1e-14, 1e-12, 1e-10}) {
    for (int t = 0; t < 200; ++t) {
      // 1000 p q' + r s': every entry within about 250 of 1000, rank 2.
      double p[4], r[4], q[6], s[6];
      for (int i = 0; i < 4; ++i) p[i] = near1(random), r[i] = small(random);
      for (int k = 0; k < 6; ++k) q[k] = near1(random), s[k] = small(random);
      myMat a(4, 6);
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 6; ++k) a[i][k] = 1000.0 * p[i] * q[k] + r[i] * s[k];
      for (const bool tall : {false, true}) {
        const myMat A = tall ? myLib::matTransp(a) : a;
        const Svd svd = svdOf(A, ckzero);
        SCOPED_TRACE("ckzero " + testing::PrintToString(ckzero) + ", matrix " + std::to_string(t) +
                     (tall ? " transposed" : ""));
        ++matrices;
        ASSERT_GE(svd.rank, 2);
        for (int j = 0; j < svd.rank; ++j) {
          ASSERT_TRUE(std::isfinite(svd.lambda[j][0]));
          EXPECT_GT(svd.lambda[j][0], 0.0);
          if (j > 0) {
            EXPECT_LE(svd.lambda[j][0], svd.lambda[j - 1][0]);
          }
        }
        // What a rounding remainder adds is below 1e-4, far below the second
        // singular value (about 1/100 of the first).
        EXPECT_GT(svd.lambda[1][0], 1e-3 * svd.lambda[0][0]);
        // Entries near 1000 and a second singular value about 1/100 of the
        // first: errors of about 1e-9 of the norm; a NaN fails any bound.
        EXPECT_LE(reconstructionError(A, svd), 1e-6 * frobenius(A));
        const myMat R = myLib::MPInvBySVD(A, ckzero);
        EXPECT_LE(frobenius(A * R * A - A), 1e-6 * frobenius(A));
      }
    }
  }
  EXPECT_EQ(matrices, 1200);
}
