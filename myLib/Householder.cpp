#include <cmath>

#include "myLib/eigen.h"
#include "myLib/matrix.h"

namespace myLib {

int Householder(myMat& a, double czero) {
  const int n = a.m;
  if (n < 3) return 0;  // orders 1 and 2 are already tridiagonal

  for (int k = 0; k <= n - 3; ++k) {
    const int s = n - k - 1;

    // Step 1: the sub-column below the diagonal.
    myMat x(s, 1);
    for (int i = 0; i < s; ++i) x.mtrx[i].vctr[0] = a[k + 1 + i][k];

    // Step 2: its length.
    double sum = 0.0;
    for (int i = 0; i < s; ++i) sum += x.mtrx[i].vctr[0] * x.mtrx[i].vctr[0];
    const double nrm = std::sqrt(sum);

    // Step 3: a short sub-column skips the step; a NaN length does not.
    if (nrm <= czero) continue;

    // Step 4: x_0 = 0 reflects with +1.
    const double sgn = (x.mtrx[0].vctr[0] < 0) ? -1.0 : 1.0;

    // Step 5: u is built in x's storage, and x_0 restored afterwards by the
    // opposite operation, which need not give back the original bits; the
    // restored x is the one reflected in step 7.
    x.mtrx[0].vctr[0] = x.mtrx[0].vctr[0] + sgn * nrm;
    double usum = 0.0;
    for (int i = 0; i < s; ++i) usum += x.mtrx[i].vctr[0] * x.mtrx[i].vctr[0];
    const double unrm = std::sqrt(usum);
    myMat w(s, 1);
    for (int i = 0; i < s; ++i) w.mtrx[i].vctr[0] = x.mtrx[i].vctr[0] / unrm;
    x.mtrx[0].vctr[0] = x.mtrx[0].vctr[0] - sgn * nrm;

    // Step 6: the dense reflector P = I - 2ww'.
    myMat P(s, s);
    for (int i = 0; i < s; ++i) {
      const double wi = w.mtrx[i].vctr[0];
      for (int j = 0; j < s; ++j) {
        const double wj = w.mtrx[j].vctr[0];
        P.mtrx[i].vctr[j] = (i == j) ? 1.0 - 2.0 * wi * wj : -2.0 * wi * wj;
      }
    }

    // Step 7: the new sub-diagonal entry is the first element of P x, about
    // -sgn * nrm; the rest of P x is not stored.
    const myMat y = P * x;
    a[k + 1][k] = y.mtrx[0].vctr[0];
    a[k][k + 1] = y.mtrx[0].vctr[0];

    // Step 8: the rest of column and row k becomes exactly zero.
    for (int j = k + 2; j < n; ++j) {
      a[k][j] = 0.0;
      a[j][k] = 0.0;
    }

    // Step 9: the trailing block becomes (P B) P, in that order; it is
    // symmetric only up to rounding.
    myMat B(s, s);
    for (int i = 0; i < s; ++i)
      for (int j = 0; j < s; ++j) B.mtrx[i].vctr[j] = a[k + 1 + i][k + 1 + j];
    const myMat PB = P * B;
    B = PB * P;
    for (int i = 0; i < s; ++i)
      for (int j = 0; j < s; ++j) a[k + 1 + i][k + 1 + j] = B.mtrx[i].vctr[j];
  }
  return 0;
}

}  // namespace myLib
