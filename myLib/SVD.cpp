#include "myLib/inverse.h"

#include <cfloat>
#include <cmath>

#include "myLib/eigen.h"
#include "myLib/matrix.h"

namespace myLib {

namespace {

// The number of leading eigenvalues of the Gram matrix that are squared
// singular values: in the eigen-solver's order (by magnitude), up to the first
// that is negative or not above the tolerance. The tolerance is the larger of
// the eigen-solver's own retention threshold, 100 * ckzero, and the rounding
// level of the Gram matrix, inner * DBL_EPSILON * ev[0] (each of its entries is
// a sum of `inner` products, so its eigenvalues are known only to about that).
// In exact arithmetic a Gram matrix has no negative eigenvalue; a zero one that
// rounding leaves at a few units of that level, of either sign, can pass the
// solver's absolute threshold, and its square root would be not-a-number or its
// vector one the deflation made up.
//
// The columns of `vectors` for eigenvalues the solver kept but that are not
// counted become zero, like those of the eigenvalues the solver dropped, so
// `vectors` holds vectors for exactly the counted ones.
int countSingularValues(const myMat& ev, int kept, myMat& vectors, int inner, double ckzero) {
  double threshold = 100.0 * ckzero;
  if (kept > 0) {
    const double rounding = static_cast<double>(inner) * DBL_EPSILON * ev[0][0];
    if (rounding > threshold) threshold = rounding;
  }
  int r = 0;
  while (r < kept && ev[r][0] > threshold) ++r;  // a NaN is not above it either
  for (int j = r; j < kept; ++j)
    for (int i = 0; i < ev.m; ++i) vectors[i][j] = 0.0;
  return r;
}

}  // namespace

void SVD(myMat a, int& rnk, myMat& U, myMat& V, myMat& lambda, double ckzero) {
  const int m = a.m, n = a.n;
  if (m <= n) {
    // Gram matrix A A' of order m; its eigenvectors are the left singular vectors.
    myMat S(m, m);
    S = a * matTransp(a);
    QL_decom ql(ckzero);
    myMat ev(m, 1);
    static_cast<void>(ql.DoQL(S, U, ev, rnk));  // always 0
    rnk = countSingularValues(ev, rnk, U, n, ckzero);
    if (rnk <= 0) return;
    for (int j = 0; j < rnk; ++j) {
      lambda[j][0] = std::sqrt(ev[j][0]);
      // Column j of V is A'u_j / lambda_j.
      for (int k = 0; k < n; ++k) {
        double sum = 0.0;
        for (int i = 0; i < m; ++i) sum += U[i][j] * a[i][k];
        V[k][j] = sum / lambda[j][0];
      }
    }
  } else {
    // Gram matrix A'A of order n; its eigenvectors are the right singular vectors.
    myMat S(n, n);
    S = matTransp(a) * a;
    QL_decom ql(ckzero);
    myMat ev(n, 1);
    static_cast<void>(ql.DoQL(S, V, ev, rnk));  // always 0
    rnk = countSingularValues(ev, rnk, V, m, ckzero);
    if (rnk <= 0) return;
    for (int j = 0; j < rnk; ++j) {
      lambda[j][0] = std::sqrt(ev[j][0]);
      // Column j of U is A v_j / lambda_j.
      for (int i = 0; i < m; ++i) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k) sum += V[k][j] * a[i][k];
        U[i][j] = sum / lambda[j][0];
      }
    }
  }
}

myMat MPInvBySVD(myMat a, double czero) {
  const int m = a.m, n = a.n;
  myMat U(m, m), V(n, n), lambda(m, 1);
  int r = 0;
  SVD(a, r, U, V, lambda, czero);

  myMat R(n, m);
  if (r < 1) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < m; ++i) R[j][i] = 0.0;
  } else {
    // R = V diag(1/lambda) U', each term divided before it is summed.
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < m; ++i) {
        double sum = 0.0;
        for (int k = 0; k < r; ++k) sum += (U[i][k] * V[j][k]) / lambda[k][0];
        R[j][i] = sum;
      }
  }
  return R;
}

}  // namespace myLib
