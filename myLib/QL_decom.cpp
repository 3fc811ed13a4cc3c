#include <cmath>
#include <string>

#include "myLib/eigen.h"
#include "myLib/inverse.h"
#include "myLib/matrix.h"

namespace myLib {

namespace {

// Fallback eigenvector for sorted position i when no null vector of the
// shifted matrix can be found: the unit vector e_c that keeps the most length
// after two Gram-Schmidt passes against the columns 0..i-1 of EigenVec,
// normalized. Writes it into v (n x 1). Columns 0..i-1 of EigenVec have
// already been written for rows 0..n-1 through the range-tested access, so
// they are read directly here.
void orthogonalComplementVector(const myMat& EigenVec, int i, int n, myMat& v) {
  myVec y, best;
  y.set_vsize(n);
  best.set_vsize(n);
  double bestLen = -1.0;
  for (int c = 0; c < n; ++c) {
    for (int r = 0; r < n; ++r) y.vctr[r] = (r == c) ? 1.0 : 0.0;
    for (int pass = 0; pass < 2; ++pass)
      for (int col = 0; col < i; ++col) {
        double d = 0.0;
        for (int r = 0; r < n; ++r) d += EigenVec.mtrx[r].vctr[col] * y.vctr[r];
        for (int r = 0; r < n; ++r) y.vctr[r] = y.vctr[r] - d * EigenVec.mtrx[r].vctr[col];
      }
    double sum = 0.0;
    for (int r = 0; r < n; ++r) sum += y.vctr[r] * y.vctr[r];
    const double len = std::sqrt(sum);
    if (len > bestLen) {  // strictly: the earlier unit vector wins a tie
      bestLen = len;
      for (int r = 0; r < n; ++r) best.vctr[r] = y.vctr[r];
    }
  }
  for (int r = 0; r < n; ++r) v.mtrx[r].vctr[0] = best.vctr[r] / bestLen;
}

}  // namespace

QL_decom::QL_decom() = default;

QL_decom::QL_decom(double vzero) : tol(vzero) {}

QL_decom::~QL_decom() = default;

int QL_decom::DoQL(myMat& aa, myMat& EigenVec, myMat& EigenVal, int& n_eigen) {
  // Step 1: a fresh n x n working copy; an empty or non-square aa raises here.
  const int n = aa.m;
  nsize = n;
  mat.set_size(n, n);
  mat = aa;

  // Step 2.
  const int status = Householder(mat, tol);
  if (status != 0) return status;

  // Step 3: afterwards the diagonal holds the eigenvalues, unordered.
  static_cast<void>(doSubQL(0, nsize - 1, 0.0));  // returns 0 or raises

  // Step 4: values at most tol, and NaN, become exactly 0.
  for (int i = 0; i < nsize; ++i) {
    const double value = mat.mtrx[i].vctr[i];
    EigenVal[i][0] = (std::fabs(value) <= tol || std::isnan(value)) ? 0.0 : value;
  }

  // Step 5: selection sort by magnitude, largest first; among equal
  // magnitudes the entry standing higher at that moment stays first.
  for (int i = 0; i < nsize - 1; ++i) {
    int best = i;
    for (int j = i; j < nsize; ++j)
      if (std::fabs(EigenVal[j][0]) > std::fabs(EigenVal[best][0])) best = j;
    if (best > i) dswap(EigenVal[i][0], EigenVal[best][0]);
  }

  // Step 6.
  myMat v(nsize, 1);
  n_eigen = 0;

  // Step 7: one eigenvector per retained value, each from aa deflated by the
  // pairs before it, so a repeated eigenvalue gets an orthogonal vector.
  for (int i = 0; i < nsize; ++i) {
    const double lambda = EigenVal[i][0];
    if (std::fabs(lambda) <= 100.0 * tol) {
      EigenVal[i][0] = 0.0;
      for (int r = 0; r < nsize; ++r) EigenVec[r][i] = 0.0;
      continue;
    }
    ++n_eigen;
    mat = aa;
    for (int k = 0; k < nsize; ++k) mat.mtrx[k].vctr[k] -= lambda;

    int found = calcVec(mat, v, tol);
    // When the shifted matrix looks nonsingular (an eigenvalue not accurate
    // enough for calcVec's threshold, typically one of a repeated pair), v
    // would still hold the previous vector. Retry with a coarser tolerance,
    // then fall back to a vector orthogonal to those already stored, so that
    // every retained column is a unit vector and the deflation removes a
    // fresh direction.
    double ctol = tol;
    for (int attempt = 0; attempt < 6 && found != 0; ++attempt) {
      ctol = ctol * 10.0;
      found = calcVec(mat, v, ctol);
    }
    if (found != 0) orthogonalComplementVector(EigenVec, i, nsize, v);

    for (int r = 0; r < nsize; ++r) EigenVec[r][i] = v.mtrx[r].vctr[0];

    if (i < nsize - 1) {
      // Deflation: aa -= D with D[r][c] = (lambda * v[r]) * v[c], in this
      // order; lambda * (v[r] * v[c]) rounds differently, and a later
      // remainder's retention depends on it. Each entry of D is subtracted as
      // it is formed, which is the same operation as forming D first. aa is
      // n x n here: the first assignment to mat has tested it.
      for (int r = 0; r < nsize; ++r) {
        const double lv = lambda * v.mtrx[r].vctr[0];
        double* row = aa.mtrx[r].vctr;
        for (int c = 0; c < nsize; ++c) row[c] -= lv * v.mtrx[c].vctr[0];
      }
    }
  }
  return 0;
}

int QL_decom::doSubQL(int left, int right, double shiftv) {
  const int l = left, r = right;
  // The block is read and written through the range-tested access, so a
  // block outside mat raises the library error; R and Q are local and read
  // directly.
  myMat& A = mat;

  // One row: only the accumulated shift is added back.
  if (l == r) {
    A[l][l] += shiftv;
    return 0;
  }

  // Two rows, closed form; the larger eigenvalue goes to the upper position.
  // Both off-diagonal entries are used as they stand.
  if (r == l + 1) {
    const double s = A[l][l] + A[r][r];
    double d = s * s - 4.0 * (A[l][l] * A[r][r] - A[l][r] * A[r][l]);
    if (d < 0) d = 0;
    A[l][l] = (std::sqrt(d) + s) * 0.5 + shiftv;
    A[r][r] = (s - std::sqrt(d)) * 0.5 + shiftv;
    A[l][r] = 0.0;
    A[r][l] = 0.0;
    return 0;
  }

  const int m = r - l;
  int icount = 0;
  for (;;) {
    // a. Split at the first negligible super-diagonal entry (absolute test);
    // both parts carry the shift accumulated so far.
    for (int k = l; k < r; ++k)
      if (std::fabs(A[k][k + 1]) < tol) {
        static_cast<void>(doSubQL(l, k, shiftv));
        static_cast<void>(doSubQL(k + 1, r, shiftv));
        return 0;
      }

    // b. Wilkinson's shift from the top 2 x 2 block; a tie takes e2.
    const double s = A[l + 1][l + 1] + A[l][l];
    double d = s * s - 4.0 * (A[l + 1][l + 1] * A[l][l] - A[l][l + 1] * A[l + 1][l]);
    if (d < 0) d = 0;
    const double e1 = (std::sqrt(d) + s) * 0.5;
    const double e2 = (s - std::sqrt(d)) * 0.5;
    const double mu = (std::fabs(e1 - A[l][l]) < std::fabs(e2 - A[l][l])) ? e1 : e2;

    // c.
    for (int k = l; k <= r; ++k) A[k][k] -= mu;
    shiftv += mu;

    // d. QL factorization Q * block = R by plane rotations of rows c-1 and c,
    // from the bottom up. Only columns c-2..c of R are rotated: remainders
    // outside the band stay as they are, and R[c-1][c] keeps its rounding
    // remainder rather than being set to zero.
    myMat R(m + 1, m + 1);
    myMat Q(m + 1, m + 1);
    for (int i = 0; i <= m; ++i) {
      for (int j = 0; j <= m; ++j) R.mtrx[i].vctr[j] = A[l + i][l + j];
      Q.mtrx[i].vctr[i] = 1.0;
    }
    for (int c = m; c >= 1; --c) {
      double* upper = R.mtrx[c - 1].vctr;
      double* lower = R.mtrx[c].vctr;
      const double h = std::sqrt(upper[c] * upper[c] + lower[c] * lower[c]);
      const double cs = upper[c] / h;
      const double sn = lower[c] / h;
      for (int j = (c - 2 < 0 ? 0 : c - 2); j <= c; ++j) {
        const double up = upper[j], lo = lower[j];
        upper[j] = up * sn - lo * cs;
        lower[j] = lo * sn + up * cs;
      }
      double* qUpper = Q.mtrx[c - 1].vctr;
      double* qLower = Q.mtrx[c].vctr;
      for (int j = c - 1; j <= m; ++j) {
        const double up = qUpper[j], lo = qLower[j];
        qUpper[j] = up * sn - lo * cs;
        qLower[j] = lo * sn + up * cs;
      }
    }

    // e. R times the Gauss-Jordan inverse of Q, not R * Q'; results depend on it.
    const myMat next = R / Q;
    for (int i = 0; i <= m; ++i)
      for (int j = 0; j <= m; ++j) A[l + i][l + j] = next.mtrx[i].vctr[j];

    // f.
    ++icount;
    if (icount >= 1000)
      throw QLConvergenceError("Error in doSubQL...icount = " + std::to_string(icount));
  }
}

}  // namespace myLib
