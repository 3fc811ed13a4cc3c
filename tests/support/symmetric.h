// Test helpers for the eigen-solver and the SVD: reproducible random matrices,
// the cross-product matrix of a balanced categorical design, and the measured
// properties of an eigen-decomposition.
#ifndef TESTS_SUPPORT_SYMMETRIC_H
#define TESTS_SUPPORT_SYMMETRIC_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "myLib/matrix.h"

namespace testsupport {

/// SplitMix64: the same sequence on every machine and standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  /// Uniform in [-1, 1), from the top 53 bits.
  double next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
  }

 private:
  std::uint64_t state_;
};

/// m x n matrix of independent entries uniform in [-1, 1).
inline myLib::myMat randomMatrix(int m, int n, std::uint64_t seed) {
  Random random(seed);
  myLib::myMat a(m, n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = random.next();
  return a;
}

/// Symmetric n x n matrix with entries uniform in [-1, 1).
inline myLib::myMat randomSymmetric(int n, std::uint64_t seed) {
  Random random(seed);
  myLib::myMat a(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) a[i][j] = a[j][i] = random.next();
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

#endif  // TESTS_SUPPORT_SYMMETRIC_H
