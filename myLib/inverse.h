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

/// Determinant of the square `a` (a private copy) by Gaussian elimination with
/// complete pivoting: the product of the pivots in elimination order, with one
/// sign change per row exchange and one per column exchange.
///
/// Pivot choice: the first strict maximum of |a(i, j)| over the remaining block
/// in row-major order; a NaN never becomes the pivot. Tolerance: `czero` is
/// absolute and not scaled; a remaining block whose largest magnitude is below
/// `czero` makes the result 0.0 at once (a magnitude equal to `czero` passes).
/// A 1 x 1 matrix gives its element without consulting `czero`; an empty
/// matrix gives 1.0. Raises the library error "Matrix Size Error in
/// DetMat...a.m = <m>,  a.n = <n>" when `a` is not square.
double DetMat(myMat a, double czero);

/// Numerical rank of `a` (a private copy): the number of pivots of Gaussian
/// elimination with complete pivoting, run on `a` or, when it is taller than
/// wide, on its transpose, until the largest remaining magnitude is below the
/// absolute, unscaled `czero`. A 1 x 1 matrix has rank 1 unless its element is
/// exactly 0.0 (`czero` not consulted); an empty matrix has rank 0. Raises
/// nothing of its own.
int RankMat(myMat a, double czero);

/// Cholesky factor L of the symmetric positive definite `a` (a = L L'),
/// written into the top-left N x N block of `b`, N = a.m; the diagonal and
/// below hold L, the elements above the diagonal are set to 0.0, and `b` is
/// not resized (it must be at least N x N; a smaller `b` raises the index error
/// of its first missing element). Only a(i, j) with i >= j is read; symmetry is
/// assumed, not tested. Computed column by column, each column top to bottom,
/// sums from 0.0 in increasing index.
///
/// Status: 0 success; 9 `a` has no rows (`b` untouched); -1 N = 1 and a(0, 0)
/// is not greater than 0.0, NaN included (`b` untouched); -2 N >= 2 and
/// a(0, 0) <= 0.0 (`b` untouched); -3 N >= 2 and a(j, j) - s <= 0.0 for a
/// column j >= 1 (`b` holds columns 0..j-1 of L and 0.0 above the diagonal of
/// column j). For N >= 2 a NaN passes the "<= 0.0" tests.
int CholeskyDecom(myMat a, myMat& b);

/// Reflexive generalized inverse G (n x m) of the m x n `a` (a private copy):
/// A G A = A and G A G = G. Gauss-Jordan elimination with complete pivoting and
/// both row and column operations, on `a` or, when it is taller than wide, on
/// its transpose (the result is then transposed back). The number of pivots is
/// the numerical rank. G is the inverse of a nonsingular square A, a right
/// inverse for full row rank and a left inverse for full column rank; in
/// general it is not the Moore-Penrose inverse.
///
/// Tolerance: `czero` is absolute and not scaled; elimination stops when the
/// largest remaining magnitude is below it, so no pivot smaller than a positive
/// `czero` is divided by. The 1 x 1 case uses no tolerance: 0.0 exactly gives
/// 0.0, anything else its reciprocal. An empty `a` gives an empty result.
myMat gInv(myMat a, double czero);

/// Moore-Penrose inverse (n x m) of the m x n `a` (a private copy) by the
/// Faddeev-LeVerrier trace recursion on S = A'A: B_0 = I, T_1 = S,
/// c_k = trace(T_k), B_k = (c_k / k) I - T_k, T_(k+1) = B_k S; the result is
/// (k / c_k) B_(k-1) A' for the step k where the recursion stops.
///
/// Tolerance: `czero` is absolute and not scaled. If trace(S), the sum of
/// squares of A, is below `czero`, the result is the zero matrix. The recursion
/// stops at the first k with |c_(k+1)| <= `czero` (a NaN trace also stops it),
/// and at k = n at the latest: in exact arithmetic it ends at k = rank <= n,
/// while rounding (or a `czero` <= 0) could keep it going without end, and
/// steps beyond n carry no meaning. So it always ends, after at most n - 1
/// products B_k S. An empty `a` gives an empty result.
myMat MPInv(myMat a, double czero);

/// Singular value decomposition A = U diag(lambda) V' of the m x n `a` (a
/// private copy) through the eigen-solver on the smaller Gram matrix S: A A'
/// (order m) when m <= n, A'A (order n) otherwise. A QL_decom with tolerance
/// `ckzero` decomposes S; the singular values are the square roots of its
/// leading eigenvalues, and the other singular vectors are derived from A.
///
/// Which eigenvalues are singular values: in the eigen-solver's order (by
/// magnitude, largest first), those up to the first one that is negative or not
/// above the tolerance max(100 * ckzero, k * DBL_EPSILON * ev0), where ev0 is
/// the largest eigenvalue and k = max(m, n) the number of products in each entry
/// of S. The first term is the solver's own absolute, unscaled retention
/// threshold (with ckzero = 1e-14, singular values up to about 1e-6 count as
/// zero); the second is the rounding level of forming S, below which a zero
/// eigenvalue of S can come out of either sign. So every singular value is
/// finite and positive, and they decrease. `rnk` receives their number r.
///
/// Written, for m <= n: U columns 0..m-1, rows 0..m-1 (the unit eigenvectors of
/// S for j < r, zero columns for j >= r), U at least m x m; lambda[j][0] for
/// j < r (at least r rows); V columns 0..r-1, rows 0..n-1, V[k][j] = (sum over
/// i of U[i][j] * a[i][k]) / lambda[j][0] (at least n x r). For m > n the roles
/// of U and V are exchanged: V columns 0..n-1 (eigenvectors of A'A, zero from
/// r on), at least n x n; U[i][j] = (sum over k of V[k][j] * a[i][k]) /
/// lambda[j][0] for j < r, at least m x r. Every other entry keeps its value;
/// with r = 0 only the eigenvector matrix is written. Sums start at 0.0 and run
/// in increasing index. Then A v_j = lambda_j u_j for every j < r, and A is the
/// sum over j < r of lambda_j u_j v_j', up to rounding and up to the singular
/// values dropped as zero.
///
/// Raises the library error when an output is too small (part-way through;
/// entries written before keep their new values) and, through the
/// eigen-solver's sizing, for an empty `a`; QLConvergenceError passes through.
/// Cost: forming S, m n min(m, n) products, and the eigen-decomposition of S.
void SVD(myMat a, int& rnk, myMat& U, myMat& V, myMat& lambda, double ckzero);

/// Moore-Penrose inverse R (n x m) of the m x n `a` (a private copy), built
/// from `SVD` with tolerance `czero`: R[j][i] = sum over k < r of
/// (U[i][k] * V[j][k]) / lambda[k][0], in increasing k, with r the rank `SVD`
/// found; the zero n x m matrix when r = 0. Only singular values that `SVD`
/// keeps are inverted, so R is finite for finite `a`; it meets A R A = A,
/// R A R = R and the symmetry of A R and R A up to rounding amplified by the
/// square of the condition number of the kept part (the Gram matrix squares
/// it). Raises the library error for an empty `a`. Cost: that of `SVD` plus
/// n m r products.
myMat MPInvBySVD(myMat a, double czero);

}  // namespace myLib

#endif  // MYLIB_INVERSE_H
