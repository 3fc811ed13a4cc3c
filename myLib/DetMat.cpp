#include "myLib/inverse.h"

#include <cmath>
#include <sstream>

#include "myLib/pivot.h"

namespace myLib {

namespace {

// What one elimination step did: the exchanges it made and the pivot value.
struct PivotStep {
  bool rowExchanged = false;
  bool columnExchanged = false;
  double piv = 0.0;
};

// One step k of Gaussian elimination with complete pivoting on the R x C
// working matrix `a`, shared by DetMat and RankMat. Returns false, changing
// nothing, when the largest remaining magnitude is below `czero`; otherwise
// exchanges, normalises the pivot row, eliminates below it, and fills `step`.
bool eliminationStep(myMat& a, int R, int C, int k, double czero, PivotStep& step) {
  const PivotSearch pivot = findPivot(a, k, R, C);
  if (pivot.magnitude < czero) return false;  // a magnitude equal to czero passes
  const int p = pivot.row;
  const int q = pivot.col;

  // Columns left of k and rows above k are never read again, so the
  // exchanges cover only the part from k onward.
  step.rowExchanged = p != k;
  if (step.rowExchanged)
    for (int j = k; j < C; ++j) dswap(a[k][j], a[p][j]);
  step.columnExchanged = q != k;
  if (step.columnExchanged)
    for (int i = k; i < R; ++i) dswap(a[i][k], a[i][q]);

  const double piv = a[k][k];
  step.piv = piv;
  for (int j = k; j < C; ++j) a[k][j] = a[k][j] / piv;

  for (int i = k + 1; i < R; ++i) {
    const double f = a[i][k];  // taken before row i changes
    for (int j = k; j < C; ++j) a[i][j] = a[i][j] - a[k][j] * f;
  }
  return true;
}

}  // namespace

double DetMat(myMat a, double czero) {
  if (a.m != a.n) {
    std::ostringstream os = libErrorStream();
    os << "Matrix Size Error in DetMat...a.m = " << a.m << ",  a.n = " << a.n;
    raiseLibError(os);
  }
  // A 1 x 1 determinant is the element itself; the threshold is not consulted.
  if (a.m == 1) return a[0][0];

  const int N = a.m;
  double det = 1.0;
  for (int k = 0; k < N; ++k) {
    PivotStep step;
    if (!eliminationStep(a, N, N, k, czero, step)) return 0.0;
    // One sign change per exchange, two when both rows and columns moved.
    if (step.rowExchanged) det = det * (-1.0);
    if (step.columnExchanged) det = det * (-1.0);
    det = step.piv * det;
  }
  return det;  // 1.0 for an empty matrix
}

int RankMat(myMat a, double czero) {
  // A 1 x 1 matrix has rank 1 unless its element is exactly 0.0; the threshold
  // is not consulted.
  if (a.m == 1 && a.n == 1) return a[0][0] != 0.0 ? 1 : 0;

  // The working matrix is never taller than wide: R pivots at most.
  const int R = a.m <= a.n ? a.m : a.n;
  const int C = a.m <= a.n ? a.n : a.m;
  myMat work(R, C);  // empty for an empty `a`; then no step runs
  if (a.m <= a.n)
    work = a;
  else
    work = matTransp(a);

  int rank = 0;
  for (int k = 0; k < R; ++k) {
    PivotStep step;
    if (!eliminationStep(work, R, C, k, czero, step)) return rank;
    ++rank;
  }
  return rank;
}

}  // namespace myLib
