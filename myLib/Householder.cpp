#include "myLib/eigen.h"

#include <cmath>
#include <vector>

#include "myLib/matrix.h"
#include "myLib/parallel.h"
#include "myLib/rowkernels.h"

namespace myLib {

namespace {

// C = A * B for s x s matrices stored row after row in flat arrays: every
// element is its own sum from 0.0 over ascending k, as operator* forms it
// (productRows); the rows of C are split over the worker threads. `inRows`
// holds room for 2 s row pointers, `outRows` for s.
void multiply(const double* A, const double* B, double* C, int s,
              std::vector<const double*>& inRows, std::vector<double*>& outRows) {
  const std::size_t S = static_cast<std::size_t>(s);
  const double** aRows = inRows.data();
  const double** bRows = aRows + S;
  double** cRows = outRows.data();
  for (std::size_t i = 0; i < S; ++i) {
    aRows[i] = A + i * S;
    bRows[i] = B + i * S;
    cRows[i] = C + i * S;
  }
  const RowKernels& K = rowKernels();
  splitRows(0, s, static_cast<double>(s) * s, [&](int first, int stride) {
    K.productRows(aRows, bRows, cRows, s, first, stride, s);
  });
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
  std::vector<const double*> inRows(2 * cap);
  std::vector<double*> outRows(cap);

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
    multiply(P.data(), B.data(), PB.data(), s, inRows, outRows);
    multiply(PB.data(), P.data(), B.data(), s, inRows, outRows);
    for (int i = 0; i < s; ++i)
      for (int j = 0; j < s; ++j)
        a[k + 1 + i][k + 1 + j] = B[static_cast<std::size_t>(i) * S + static_cast<std::size_t>(j)];
  }
  return 0;
}

}  // namespace myLib
