// The symmetric eigen-solver of myLib: Householder tridiagonalization, the
// shifted QL iteration and eigenvectors as null vectors of the shifted matrix.
#ifndef MYLIB_EIGEN_H
#define MYLIB_EIGEN_H

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "myLib/matrix.h"

namespace myLib {

/// Raised by doSubQL when a block has not split after 1000 sweeps. Deliberately
/// not the library error: a handler for LibError does not catch it.
class QLConvergenceError : public std::exception {
 public:
  explicit QLConvergenceError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

/// Reduces the symmetric matrix `a` in place to a tridiagonal matrix with the
/// same eigenvalues, T = Q'AQ, by one Householder reflection per column
/// k = 0..n-3 (n = row count; orders below 3 are left as they are). Q is not
/// kept: eigenvectors are found later from the untransformed matrix (calcVec).
///
/// Each step forms the dense reflector P = I - 2ww' and applies it with
/// operator*: the sub-diagonal entry becomes the first element of P x, stored
/// in a[k+1][k] and a[k][k+1]; the rest of column and row k becomes exactly
/// 0.0; the trailing block becomes (P B) P, symmetric only up to rounding.
///
/// Tolerance: `czero` is absolute, compared with the Euclidean length of the
/// sub-column, and not scaled; a length <= czero skips the step (its small
/// entries stay), a NaN length does not. A matrix with fewer columns than rows
/// raises the library error of the column index test. Returns 0 always.
int Householder(myMat& a, double czero);

/// A unit null vector of the square matrix `a` (a private copy; n = row count),
/// by Gaussian elimination with complete pivoting (ties go to the first
/// position in row-major order), back substitution with every free variable
/// set to 1, normalization, and undoing of the column interchanges.
///
/// Tolerance: a pivot below amax * czero * 100 (amax the largest |a[i][j]|)
/// counts as zero; when amax <= czero the threshold is czero itself.
/// Returns 0 with the vector in rows 0..n-1 of `x` (which must be n x 1), or 1
/// when all n pivots pass (the matrix is numerically nonsingular); `x` is then
/// untouched. A null space of dimension d > 1 gives the normalized sum of the d
/// solutions with one free variable 1, not a basis.
int calcVec(myMat a, myMat& x, double czero);

/// calcVec without the copy: eliminates in `a` itself, which is left holding
/// the eliminated rows. For a caller that forms a scratch matrix for each
/// call anyway. Cost: at most n^3/3 multiply-adds and as many comparisons.
int calcVecInPlace(myMat& a, myMat& x, double czero);

/// The first row p with indx[p][0] == i (exact comparison as double), or the
/// row count when there is none. The first element is read before any bound
/// test, so an empty `indx` raises the library error.
int SeekPos(int i, myMat indx);

/// Symmetric eigen-decomposition: Householder reduction, an explicitly shifted
/// QL iteration on the tridiagonal form, eigenvalues sorted by magnitude, and
/// eigenvectors as null vectors of the shifted, deflated input.
///
/// Tolerance `tol` (1e-14 by default) is absolute and unscaled throughout: a
/// super-diagonal entry below tol splits a block, a diagonal value at most tol
/// becomes 0.0, and only eigenvalues of magnitude above 100 * tol are retained
/// and get a vector. calcVec is called with tol and scales it itself.
class QL_decom {
 public:
  myMat mat;      // working matrix of the latest DoQL call
  int nsize = 0;  // order of the latest DoQL call
  double tol = 1e-14;
  // Called, when set, after the QL iteration and after each eigenvector of
  // DoQL, so that a caller can show progress during a long decomposition;
  // it must not touch this object.
  std::function<void()> onStep;

  QL_decom();
  explicit QL_decom(double vzero);
  QL_decom(const QL_decom&) = delete;
  QL_decom& operator=(const QL_decom&) = delete;
  virtual ~QL_decom();

  /// Decomposes the symmetric n x n `aa` (n = its row count). EigenVal (n
  /// rows, at least one column) receives the eigenvalues in column 0, ordered
  /// by absolute value, largest first, with their signs; the first n_eigen are
  /// the retained ones and every later entry is 0.0. Column i of EigenVec
  /// (n x n) is the unit eigenvector of eigenvalue i for i < n_eigen, and zero
  /// from n_eigen on. Both outputs are written element by element, not sized.
  ///
  /// `aa` is deflated in place by every retained pair except one at the last
  /// position (D[r][c] = (lambda * v[r]) * v[c], subtracted with -=), so a
  /// repeated eigenvalue gets a vector orthogonal to those found before; pass
  /// a copy to keep the matrix.
  ///
  /// When calcVec finds the shifted matrix nonsingular at tol, it is retried
  /// with tol * 10, * 100, ... up to six times; if all fail, the vector is the
  /// unit vector e_c that keeps the most length after two Gram-Schmidt passes
  /// against the vectors already stored, normalized. Every retained column is
  /// thus a unit vector orthogonal to the earlier ones.
  ///
  /// Returns 0. Raises the library error for an empty or non-square `aa` or
  /// too small outputs, and QLConvergenceError from doSubQL.
  ///
  /// Cost: of order n^4. Each QL sweep of a block of m rows forms its next
  /// iterate by a Gauss-Jordan division (order m^3, where a rotation-based
  /// update would take m^2), a block takes a few sweeps for every eigenvalue
  /// it gives up, and each retained eigenvector is a null-space elimination of
  /// the n x n shifted matrix (order n^3). The arithmetic is kept as it is
  /// because the retained eigenvalues and the reports depend on it; callers
  /// with many categories use the count-matrix decomposition instead.
  int DoQL(myMat& aa, myMat& EigenVec, myMat& EigenVal, int& n_eigen);

  /// Shifted QL iteration on the diagonal block left..right of `mat`, whose
  /// diagonal holds the true values minus the accumulated shift `shiftv`.
  /// Blocks of one and two rows are solved in closed form (the larger value of
  /// a pair goes up) and get the shift added back; larger blocks split at the
  /// first super-diagonal entry below tol, or take a sweep with Wilkinson's
  /// shift, plane rotations and the next iterate R / Q. Returns 0; raises
  /// QLConvergenceError after 1000 sweeps of one block without a split.
  int doSubQL(int left, int right, double shiftv);
};

}  // namespace myLib

#endif  // MYLIB_EIGEN_H
