#include "myLib/inverse.h"

#include <cmath>

#include "myLib/pivot.h"

namespace myLib {

namespace {

// The identity of `order` (empty for order 0).
myMat identity(int order) {
  myMat I(order, order);
  for (int i = 0; i < order; ++i) I[i][i] = 1.0;
  return I;
}

// Sum of the diagonal of the square `T`, from 0.0 in increasing index.
double trace(const myMat& T) {
  double c = 0.0;
  for (int i = 0; i < T.m; ++i) c += T[i][i];
  return c;
}

}  // namespace

myMat gInv(myMat a, double czero) {
  const int m = a.m;
  const int n = a.n;
  myMat G(n, m);

  // The 1 x 1 case divides by anything that is not exactly 0.0.
  if (m == 1 && n == 1) {
    G[0][0] = a[0][0] == 0.0 ? 0.0 : 1.0 / a[0][0];
    return G;
  }

  // B is never taller than wide.
  const bool transposed = m > n;
  const int p = transposed ? n : m;
  const int q = transposed ? m : n;
  myMat B(p, q);
  if (transposed)
    B = matTransp(a);
  else
    B = a;

  // L collects the row operations, R the column operations.
  myMat L = identity(p);
  myMat R = identity(q);
  int rank = 0;

  // Elimination with complete pivoting, one pivot a column, until the rest is zero.
  for (int k = 0; k < p; ++k) {
    // The pivot: the first strict maximum in row-major order, from 0.0 at (k, k).
    const PivotSearch pivot = findPivot(B, k, p, q);
    const double amax = pivot.magnitude;
    const int pr = pivot.row;
    const int pc = pivot.col;
    // Below czero the rest of B counts as zero.
    if (amax < czero) break;
    ++rank;

    // The pivot's row and column swapped into place: B only from k onward (the
    // rest is never read again); L and R in full.
    if (pr != k) {
      for (int j = k; j < q; ++j) dswap(B[k][j], B[pr][j]);
      for (int j = 0; j < p; ++j) dswap(L[k][j], L[pr][j]);
    }
    if (pc != k) {
      for (int i = k; i < p; ++i) dswap(B[i][k], B[i][pc]);
      for (int i = 0; i < q; ++i) dswap(R[i][k], R[i][pc]);
    }

    // The pivot row of B and of L divided by the pivot.
    const double piv = B[k][k];
    for (int j = k; j < q; ++j) B[k][j] = B[k][j] / piv;
    for (int j = 0; j < p; ++j) L[k][j] = L[k][j] / piv;

    // Row elimination below the pivot.
    for (int i = k + 1; i < p; ++i) {
      const double f = B[i][k];
      for (int j = k; j < q; ++j) B[i][j] = B[i][j] - f * B[k][j];
      for (int j = 0; j < p; ++j) L[i][j] = L[i][j] - L[k][j] * f;
    }

    // Column elimination right of the pivot; f is taken before row k of
    // column j is cleared by the first update.
    for (int j = k + 1; j < q; ++j) {
      const double f = B[k][j];
      for (int i = k; i < p; ++i) B[i][j] = B[i][j] - B[i][k] * f;
      for (int i = 0; i < q; ++i) R[i][j] = R[i][j] - R[i][k] * f;
    }
  }

  // H: the first `rank` columns of R times the first `rank` rows of L;
  // with rank 0 every sum is empty and H stays zero.
  myMat H(q, p);
  for (int i = 0; i < q; ++i)
    for (int j = 0; j < p; ++j) {
      double sum = 0.0;
      for (int t = 0; t < rank; ++t) sum += R[i][t] * L[t][j];
      H[i][j] = sum;
    }

  // G is H, transposed back when B was the transpose of a.
  if (transposed)
    G = matTransp(H);
  else
    G = H;
  return G;
}

myMat MPInv(myMat a, double czero) {
  const int m = a.m;
  const int n = a.n;
  myMat result(n, m);
  if (n < 1) return result;  // an empty input has an empty inverse

  const myMat At = matTransp(a);
  const myMat S = At * a;

  // The sum of squares of all entries of A.
  const double c = trace(S);
  if (c < czero) return result;  // zero-filled when created

  // The iteration, with B holding B_(k-1), T holding T_k and ck holding c_k.
  myMat B = identity(n);
  myMat T = S;
  double ck = c;
  int k = 1;
  // In exact arithmetic the trace test stops the recursion at k = rank <= n.
  // Rounding can keep |c_(k+1)| above czero past that point (and a negative
  // czero always does), so the recursion also stops at k = n: there
  // c_(n+1) is zero in exact arithmetic, and further steps carry no meaning.
  while (k < n) {
    myMat Bk(n, n);  // B_k = (c_k / k) I - T_k
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        Bk[i][j] = i == j ? ck / static_cast<double>(k) - T[i][i] : -T[i][j];
    myMat Tnext = Bk * S;
    const double cnext = trace(Tnext);
    // Stops on "not greater", so a NaN trace ends the recursion too.
    if (!(std::fabs(cnext) > czero)) break;
    B = Bk;
    T = Tnext;
    ck = cnext;
    ++k;
  }

  // The result: B_(k-1) A', scaled by k / c_k.
  result = B * At;
  const double factor = static_cast<double>(k) / ck;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j) result[i][j] = result[i][j] * factor;
  return result;
}

}  // namespace myLib
