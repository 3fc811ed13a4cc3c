// Inversion, matrix division, determinant, rank, Cholesky decomposition,
// generalized inverses and the singular value decomposition of myLib.
#ifndef MYLIB_INVERSE_H
#define MYLIB_INVERSE_H

#include "myLib/matrix.h"

namespace myLib {

/// Gauss-Jordan inversion with row pivoting of the leading n x n block of `a`
/// (a private copy) into `invMat`, which must be at least n x n.
/// Singular (status 1) when the largest entry is below `rzero` (absolute; for
/// n = 1 when |a| <= rzero) or when a pivot falls below 1e-9 times the largest
/// entry (relative). Returns 0 when `invMat` holds the inverse, 1 otherwise
/// (then `invMat` may hold a partly transformed identity).
int calcInvMat(myMat a, myMat& invMat, int n, double rzero);

/// L times the Gauss-Jordan inverse of the square matrix R (inverted with
/// rzero = 1e-15). Raises the library error on a shape mismatch or when the
/// inversion fails.
myMat operator/(const myMat& L, const myMat& R);

/// Determinant by complete pivoting; a remaining block whose largest entry is
/// below `czero` gives 0.0. Raises the library error for a non-square matrix.
double DetMat(myMat a, double czero);

/// Numerical rank by complete pivoting with the absolute threshold `czero`.
int RankMat(myMat a, double czero);

/// Cholesky factor L (a = L L') of the lower part of `a` written into the
/// top-left block of `b`. Status: 0 success, 9 no rows, -1 order 1 and not
/// positive, -2 a(0,0) <= 0, -3 a later diagonal not positive.
int CholeskyDecom(myMat a, myMat& b);

/// Reflexive generalized inverse (n x m) by Gauss-Jordan elimination with
/// complete pivoting; pivots below the absolute `czero` count as zero.
myMat gInv(myMat a, double czero);

/// Moore-Penrose inverse (n x m) by the trace recursion on A'A; the recursion
/// stops when a trace falls to `czero` or below, and at step n at the latest.
myMat MPInv(myMat a, double czero);

/// Singular value decomposition A = U diag(lambda) V' through the eigen-solver
/// on the smaller Gram matrix; `rnk` receives the number of kept values.
void SVD(myMat a, int& rnk, myMat& U, myMat& V, myMat& lambda, double ckzero);

/// Moore-Penrose inverse (n x m) built from `SVD` with tolerance `czero`.
myMat MPInvBySVD(myMat a, double czero);

}  // namespace myLib

#endif  // MYLIB_INVERSE_H
