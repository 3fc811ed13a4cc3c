#include "myLib/inverse.h"

#include <cmath>
#include <sstream>

#include "myLib/matrix.h"

namespace myLib {

int calcInvMat(myMat a, myMat& invMat, int n, double rzero) {
  // Order 1: the tolerance is the only test, and a magnitude equal to it fails.
  if (n == 1) {
    if (std::fabs(a[0][0]) > rzero) {
      invMat[0][0] = 1.0 / a[0][0];
      return 0;
    }
    return 1;
  }

  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) invMat[i][j] = (i == j) ? 1.0 : 0.0;

  double amax = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (std::fabs(a[i][j]) > amax) amax = std::fabs(a[i][j]);
  // Absolute test: an order-0 matrix, or one whose entries are all tiny, is singular.
  if (amax < rzero) return 1;

  // The pivot test is relative to the largest entry, independent of rzero.
  const double thresh = amax * 1e-9;

  for (int k = 0; k < n; ++k) {
    double piv = std::fabs(a[k][k]);
    int prow = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[i][k]) > piv) {  // strictly: the upper row wins a tie
        piv = std::fabs(a[i][k]);
        prow = i;
      }
    if (piv < thresh) return 1;

    if (prow > k)
      for (int j = 0; j < n; ++j) {
        dswap(a[k][j], a[prow][j]);
        dswap(invMat[k][j], invMat[prow][j]);
      }

    // Gauss-Jordan: rows above the pivot are eliminated too, so no back
    // substitution follows.
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const double f = a[i][k] / a[k][k];
      for (int j = k; j < n; ++j) a[i][j] -= f * a[k][j];
      for (int j = 0; j < n; ++j) invMat[i][j] -= invMat[k][j] * f;
    }
  }

  for (int i = 0; i < n; ++i) {
    const double r = 1.0 / a[i][i];
    for (int j = 0; j < n; ++j) invMat[i][j] *= r;
  }
  return 0;
}

myMat operator/(const myMat& L, const myMat& R) {
  const int r = L.m, s = L.n, t = R.m, u = R.n;
  if (s != t || t != u) {
    std::ostringstream os = libErrorStream();
    os << "Matrix Size Error in /...r = " << r << ", s = " << s << ", t = " << t << ", u = " << u;
    raiseLibError(os);
  }

  myMat inv(t, t);
  // An empty divisor reaches calcInvMat with order 0 and fails its largest-entry test.
  const int ck = calcInvMat(R, inv, t, 1e-15);
  if (ck != 0) {
    std::ostringstream os = libErrorStream();
    os << "Matrix Inversion Error in /...ck = " << ck;
    raiseLibError(os);
  }

  myMat result(r, t);
  for (int i = 0; i < r; ++i) {
    const double* Li = L.mtrx[i].vctr;
    double* out = result.mtrx[i].vctr;
    for (int j = 0; j < t; ++j) {
      double sum = 0.0;
      for (int k = 0; k < t; ++k) sum += inv.mtrx[k].vctr[j] * Li[k];
      out[j] = sum;
    }
  }
  return result;
}

myMat& myMat::operator/=(const myMat& R) {
  if (n != R.m || R.m != R.n) {
    std::ostringstream os = libErrorStream();
    os << "Size Mis-Match Error in /=(myMat)...L.n = " << n << ",  R.m = " << R.m
       << ",  R.n = " << R.n;
    raiseLibError(os);
  }
  const myMat quotient = *this / R;
  *this = quotient;
  return *this;
}

}  // namespace myLib
