// The symmetric eigen-solver of myLib: Householder tridiagonalization, the
// shifted QL iteration and eigenvectors as null vectors of the shifted matrix.
#ifndef MYLIB_EIGEN_H
#define MYLIB_EIGEN_H

#include <exception>
#include <string>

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

/// Reduces the symmetric matrix `a` in place to tridiagonal form by one
/// Householder reflection per column k = 0..n-3; a sub-column whose length is
/// at most `czero` (absolute) skips its step. Returns 0.
int Householder(myMat& a, double czero);

/// A unit null vector of the square matrix `a` (a private copy), by Gaussian
/// elimination with complete pivoting and back substitution with every free
/// variable 1. Pivots below amax*czero*100 (or czero when amax <= czero) count
/// as zero. Returns 0 with the vector in `x` (n x 1), or 1 when all n pivots
/// pass (x untouched).
int calcVec(myMat a, myMat& x, double czero);

/// First row p with indx[p][0] == i (exact), or the row count when none.
int SeekPos(int i, myMat indx);

/// Symmetric eigen-decomposition: eigenvalues sorted by magnitude (largest
/// first), eigenvectors in the columns of EigenVec, and the count of retained
/// eigenvalues (magnitude above 100 * tol).
class QL_decom {
 public:
  myMat mat;          // working matrix of the latest DoQL call
  int nsize = 0;      // order of the latest DoQL call
  double tol = 1e-14;

  QL_decom();
  explicit QL_decom(double vzero);
  QL_decom(const QL_decom&) = delete;
  QL_decom& operator=(const QL_decom&) = delete;
  virtual ~QL_decom();

  /// Decomposes the symmetric n x n `aa` (deflated in place). EigenVec must be
  /// n x n and EigenVal n x 1 or wider. Returns 0.
  int DoQL(myMat& aa, myMat& EigenVec, myMat& EigenVal, int& n_eigen);

  /// Shifted QL iteration on the diagonal block left..right of `mat`.
  /// Returns 0; raises QLConvergenceError after 1000 sweeps without a split.
  int doSubQL(int left, int right, double shiftv);
};

}  // namespace myLib

#endif  // MYLIB_EIGEN_H
