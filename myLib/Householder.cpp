#include "myLib/eigen.h"

#include <cmath>
#include <vector>

#include "myLib/matrix.h"

namespace myLib {

namespace {

// C = A * B for s x s matrices stored row after row in flat arrays: every
// element is its own sum from 0.0 over ascending k, as operator* forms it;
// k runs outside j so that the inner loop walks along rows, and four values
// of k at a time, each added in turn, so that an element is loaded and
// stored once for four terms.
void multiply(const double* A, const double* B, double* C, int s) {
  const std::size_t S = static_cast<std::size_t>(s);
  for (std::size_t i = 0; i < S; ++i) {
    double* out = C + i * S;
    const double* Ai = A + i * S;
    for (std::size_t j = 0; j < S; ++j) out[j] = 0.0;
    std::size_t k = 0;
    for (; k + 3 < S; k += 4) {
      const double a0 = Ai[k], a1 = Ai[k + 1], a2 = Ai[k + 2], a3 = Ai[k + 3];
      const double* B0 = B + k * S;
      const double* B1 = B0 + S;
      const double* B2 = B1 + S;
      const double* B3 = B2 + S;
      for (std::size_t j = 0; j < S; ++j)
        out[j] = (((out[j] + a0 * B0[j]) + a1 * B1[j]) + a2 * B2[j]) + a3 * B3[j];
    }
    for (; k < S; ++k) {
      const double aik = Ai[k];
      const double* Bk = B + k * S;
      for (std::size_t j = 0; j < S; ++j) out[j] += aik * Bk[j];
    }
  }
}

}  // namespace

int Householder(myMat& a, double czero) {
  const int n = a.m;
  if (n < 3) return 0;  // orders 1 and 2 are already tridiagonal

  // Scratch for the largest step, s = n-1, reused by every step: the
  // sub-column x, the reflection vector w, the reflector P, the trailing
  // block B and the product P B, each of order s, in flat arrays.
  const std::size_t cap = static_cast<std::size_t>(n - 1);
  std::vector<double> x(cap), w(cap), P(cap * cap), B(cap * cap), PB(cap * cap);

  for (int k = 0; k <= n - 3; ++k) {
    const int s = n - k - 1;
    const std::size_t S = static_cast<std::size_t>(s);

    // The sub-column below the diagonal.
    for (int i = 0; i < s; ++i) x[static_cast<std::size_t>(i)] = a[k + 1 + i][k];

    // The sub-column's length.
    double sum = 0.0;
    for (std::size_t i = 0; i < S; ++i) sum += x[i] * x[i];
    const double nrm = std::sqrt(sum);

    // A short sub-column skips the step; a NaN length does not.
    if (nrm <= czero) continue;

    // The sign: x_0 = 0 reflects with +1.
    const double sgn = (x[0] < 0) ? -1.0 : 1.0;

    // The reflection vector u is built in x's storage, and x_0 restored afterwards by the
    // opposite operation, which need not give back the original bits; the
    // restored x is the one reflected below.
    x[0] = x[0] + sgn * nrm;
    double usum = 0.0;
    for (std::size_t i = 0; i < S; ++i) usum += x[i] * x[i];
    const double unrm = std::sqrt(usum);
    for (std::size_t i = 0; i < S; ++i) w[i] = x[i] / unrm;
    x[0] = x[0] - sgn * nrm;

    // The dense reflector P = I - 2ww'.
    for (std::size_t i = 0; i < S; ++i) {
      const double wi = w[i];
      for (std::size_t j = 0; j < S; ++j) {
        const double wj = w[j];
        P[i * S + j] = (i == j) ? 1.0 - 2.0 * wi * wj : -2.0 * wi * wj;
      }
    }

    // The new sub-diagonal entry is the first element of P x, about
    // -sgn * nrm, summed from 0.0 over ascending j as the product forms it;
    // the other elements of P x are not stored, so they are not formed.
    double y0 = 0.0;
    for (std::size_t j = 0; j < S; ++j) y0 += P[j] * x[j];
    a[k + 1][k] = y0;
    a[k][k + 1] = y0;

    // The rest of column and row k becomes exactly zero.
    for (int j = k + 2; j < n; ++j) {
      a[k][j] = 0.0;
      a[j][k] = 0.0;
    }

    // The trailing block becomes (P B) P, in that order; it is
    // symmetric only up to rounding.
    for (int i = 0; i < s; ++i)
      for (int j = 0; j < s; ++j)
        B[static_cast<std::size_t>(i) * S + static_cast<std::size_t>(j)] = a[k + 1 + i][k + 1 + j];
    multiply(P.data(), B.data(), PB.data(), s);
    multiply(PB.data(), P.data(), B.data(), s);
    for (int i = 0; i < s; ++i)
      for (int j = 0; j < s; ++j)
        a[k + 1 + i][k + 1 + j] = B[static_cast<std::size_t>(i) * S + static_cast<std::size_t>(j)];
  }
  return 0;
}

}  // namespace myLib
