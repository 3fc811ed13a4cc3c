#include <cmath>

#include "myLib/eigen.h"
#include "myLib/inverse.h"
#include "myLib/matrix.h"

namespace myLib {

void SVD(myMat a, int& rnk, myMat& U, myMat& V, myMat& lambda, double ckzero) {
  const int m = a.m, n = a.n;
  if (m <= n) {
    // Gram matrix A A' of order m; its eigenvectors are the left singular vectors.
    myMat S(m, m);
    S = a * matTransp(a);
    QL_decom ql(ckzero);
    myMat ev(m, 1);
    static_cast<void>(ql.DoQL(S, U, ev, rnk));  // always 0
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
