// Test helpers: matrices from literals, an exact comparison, reproducible random
// matrices (general, symmetric, of a given rank, orthogonal, positive definite),
// the cross-product matrix of a balanced categorical design, and the measured
// properties of an eigen-decomposition, for property tests of the numerical
// routines.
#ifndef TESTS_SUPPORT_RANDOM_MATRIX_H
#define TESTS_SUPPORT_RANDOM_MATRIX_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "myLib/matrix.h"

namespace testsupport {

/// The matrix with the given rows (all of one length); {} gives an empty matrix.
inline myLib::myMat matrixOf(std::initializer_list<std::initializer_list<double>> rows) {
  const int m = static_cast<int>(rows.size());
  const int n = m > 0 ? static_cast<int>(rows.begin()->size()) : 0;
  myLib::myMat a(m, n);
  int i = 0;
  for (const auto& row : rows) {
    int j = 0;
    for (double x : row) a[i][j++] = x;
    ++i;
  }
  return a;
}

/// The matrix with the given rows (all of one length), for rows built at run time.
inline myLib::myMat matrixOf(const std::vector<std::vector<double>>& rows) {
  const int m = static_cast<int>(rows.size());
  const int n = m > 0 ? static_cast<int>(rows[0].size()) : 0;
  myLib::myMat a(m, n);
  for (int i = 0; i < a.m; ++i)
    for (int j = 0; j < a.n; ++j)
      a[i][j] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  return a;
}

/// The vector with the given elements; {} gives an empty vector.
inline myLib::myVec vectorOf(std::initializer_list<double> values) {
  myLib::myVec v;
  if (values.size() > 0) v.set_vsize(static_cast<int>(values.size()));
  int i = 0;
  for (double x : values) v[i++] = x;
  return v;
}

/// Same size, rows that match it, and bit-for-bit equal elements (0.0 and -0.0
/// differ, NaN matches NaN). Use as EXPECT_TRUE(sameMatrix(actual, expected)).
inline ::testing::AssertionResult sameMatrix(const myLib::myMat& actual,
                                             const myLib::myMat& expected) {
  if (actual.m != expected.m || actual.n != expected.n)
    return ::testing::AssertionFailure() << "size " << actual.m << "x" << actual.n << ", expected "
                                         << expected.m << "x" << expected.n;
  if ((actual.m == 0) != (actual.mtrx == nullptr))
    return ::testing::AssertionFailure() << "rows do not match the size";
  for (int i = 0; i < actual.m; ++i) {
    if (actual.mtrx[i].vctrn != actual.n)
      return ::testing::AssertionFailure() << "row " << i << " has " << actual.mtrx[i].vctrn;
    for (int j = 0; j < actual.n; ++j) {
      const double a = actual[i][j];
      const double e = expected[i][j];
      const bool same =
          (std::isnan(a) && std::isnan(e)) || (a == e && std::signbit(a) == std::signbit(e));
      if (!same)
        return ::testing::AssertionFailure()
               << "(" << i << ", " << j << ") is " << a << ", expected " << e;
    }
  }
  return ::testing::AssertionSuccess();
}

/// Uniform doubles from a fixed seed, the same on every machine: the 64-bit
/// Mersenne Twister is fully specified, and its bits are turned into a double
/// here because the standard distributions differ between libraries.
class RandomDoubles {
 public:
  explicit RandomDoubles(std::uint64_t seed) : engine_(seed) {}
  /// A value in [lo, hi).
  double next(double lo, double hi) {
    const double u = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * u;
  }

 private:
  std::mt19937_64 engine_;
};

/// Identity of the given order.
inline myLib::myMat identityOf(int order) {
  myLib::myMat I(order, order);
  for (int i = 0; i < order; ++i) I[i][i] = 1.0;
  return I;
}

/// m x n with entries uniform in [-1, 1) plus `diagonalBoost` on the entries
/// (i, i); a boost of about 2 or more keeps the matrix well conditioned.
inline myLib::myMat randomMatrix(RandomDoubles& rng, int m, int n, double diagonalBoost = 0.0) {
  myLib::myMat a(m, n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = rng.next(-1.0, 1.0) + (i == j ? diagonalBoost : 0.0);
  return a;
}

/// m x n of rank r (1 <= r <= min(m, n)): the product of a well-conditioned
/// m x r and a well-conditioned r x n factor, so its r nonzero singular values
/// stay well away from zero while the others are zero up to rounding.
inline myLib::myMat randomMatrixOfRank(RandomDoubles& rng, int m, int n, int r) {
  return randomMatrix(rng, m, r, 2.0) * randomMatrix(rng, r, n, 2.0);
}

/// A random orthogonal matrix of the given order: the product of `order`
/// Householder reflections I - 2 v v' with random unit vectors v.
inline myLib::myMat randomOrthogonal(RandomDoubles& rng, int order) {
  myLib::myMat Q = identityOf(order);
  for (int step = 0; step < order; ++step) {
    myLib::myMat v = randomMatrix(rng, order, 1);
    double length2 = 0.0;
    for (int i = 0; i < order; ++i) length2 += v[i][0] * v[i][0];
    const double length = std::sqrt(length2);
    for (int i = 0; i < order; ++i) v[i][0] = v[i][0] / length;
    myLib::myMat P = identityOf(order);
    for (int i = 0; i < order; ++i)
      for (int j = 0; j < order; ++j) P[i][j] -= 2.0 * v[i][0] * v[j][0];
    Q = Q * P;
  }
  return Q;
}

/// m x n of rank r (0 <= r <= min(m, n)) as U D V' with random orthogonal U, V
/// and r singular values uniform in [0.5, 1.5): every nonzero singular value
/// is near 1, the condition is at most 3, and the others are zero up to rounding.
inline myLib::myMat randomMatrixWithSingularValues(RandomDoubles& rng, int m, int n, int r) {
  myLib::myMat D(m, n);
  for (int i = 0; i < r; ++i) D[i][i] = rng.next(0.5, 1.5);
  return randomOrthogonal(rng, m) * D * myLib::matTransp(randomOrthogonal(rng, n));
}

/// Symmetric positive definite of order n: M M' + n I with M random.
inline myLib::myMat randomSpd(RandomDoubles& rng, int n) {
  const myLib::myMat M = randomMatrix(rng, n, n);
  myLib::myMat a = M * myLib::matTransp(M);
  for (int i = 0; i < n; ++i) a[i][i] += n;
  return a;
}

/// Largest |a(i, j)|; 0.0 for an empty matrix, NaN if any entry is NaN.
inline double maxAbs(const myLib::myMat& a) {
  double result = 0.0;
  for (int i = 0; i < a.m; ++i)
    for (int j = 0; j < a.n; ++j) {
      const double x = std::fabs(a[i][j]);
      if (std::isnan(x)) return x;
      if (x > result) result = x;
    }
  return result;
}

/// Largest |a(i, j) - b(i, j)| of two matrices of equal size.
inline double maxAbsDiff(const myLib::myMat& a, const myLib::myMat& b) { return maxAbs(a - b); }

/// m x n matrix of independent entries uniform in [-1, 1).
inline myLib::myMat randomMatrix(int m, int n, std::uint64_t seed) {
  RandomDoubles rng(seed);
  return randomMatrix(rng, m, n);
}

/// Symmetric n x n matrix with entries uniform in [-1, 1).
inline myLib::myMat randomSymmetric(int n, std::uint64_t seed) {
  RandomDoubles rng(seed);
  myLib::myMat a(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) a[i][j] = a[j][i] = rng.next(-1.0, 1.0);
  return a;
}

/// Cross-product matrix of the centred 0/1 indicators of `categories`
/// categories with `perCategory` cases each: S[k][j] = sum over cases i of
/// Gc[i][k] * Gc[i][j], ascending i, with Gc[i][j] = G[i][j] - colsum[j] / ncases.
/// Cases come grouped by category, or interleaved (case i in category i % p).
inline myLib::myMat balancedCrossProduct(int categories, int perCategory, bool grouped) {
  const int p = categories;
  const int ncases = p * perCategory;
  std::vector<double> G(static_cast<std::size_t>(ncases) * p, 0.0);
  for (int i = 0; i < ncases; ++i) G[i * p + (grouped ? i / perCategory : i % p)] = 1.0;
  for (int j = 0; j < p; ++j) {
    double colsum = 0.0;
    for (int i = 0; i < ncases; ++i) colsum += G[i * p + j];
    const double mean = colsum / ncases;
    for (int i = 0; i < ncases; ++i) G[i * p + j] = G[i * p + j] - mean;
  }
  myLib::myMat S(p, p);
  for (int k = 0; k < p; ++k)
    for (int j = 0; j < p; ++j) {
      double sum = 0.0;
      for (int i = 0; i < ncases; ++i) sum += G[i * p + k] * G[i * p + j];
      S[k][j] = sum;
    }
  return S;
}

/// Frobenius norm.
inline double frobenius(const myLib::myMat& a) {
  double sum = 0.0;
  for (int i = 0; i < a.m; ++i)
    for (int j = 0; j < a.n; ++j) sum += a[i][j] * a[i][j];
  return std::sqrt(sum);
}

/// Worst deviations of a decomposition of `A` (eigenvalue i in L[i][0], its
/// vector in column i of V) over the first `count` pairs.
struct EigenQuality {
  double residual = 0.0;    // max ||A v - lambda v||
  double unitLength = 0.0;  // max | ||v|| - 1 |
  double orthogonal = 0.0;  // max |v_i . v_j|, i != j
  bool sorted = true;       // |lambda| not increasing
};

inline EigenQuality measureEigen(const myLib::myMat& A, const myLib::myMat& V,
                                 const myLib::myMat& L, int count) {
  EigenQuality q;
  const int n = A.m;
  for (int c = 0; c < count; ++c) {
    double residual2 = 0.0, length2 = 0.0;
    for (int i = 0; i < n; ++i) {
      double av = 0.0;
      for (int k = 0; k < n; ++k) av += A[i][k] * V[k][c];
      const double diff = av - L[c][0] * V[i][c];
      residual2 += diff * diff;
      length2 += V[i][c] * V[i][c];
    }
    q.residual = std::max(q.residual, std::sqrt(residual2));
    q.unitLength = std::max(q.unitLength, std::fabs(std::sqrt(length2) - 1.0));
    for (int d = 0; d < c; ++d) {
      double dot = 0.0;
      for (int i = 0; i < n; ++i) dot += V[i][c] * V[i][d];
      q.orthogonal = std::max(q.orthogonal, std::fabs(dot));
    }
    if (c > 0 && std::fabs(L[c][0]) > std::fabs(L[c - 1][0])) q.sorted = false;
  }
  return q;
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_RANDOM_MATRIX_H
