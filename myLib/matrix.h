// Dense vectors and matrices of doubles, the library error, and the arithmetic
// operators of myLib.
#ifndef MYLIB_MATRIX_H
#define MYLIB_MATRIX_H

#ifdef __FAST_MATH__
#error "myLib needs IEEE arithmetic in the written order"
#endif

#include <cstdint>
#include <exception>
#include <sstream>

// The element accesses are expanded in every caller: the compiler's own
// inlining budget counts the out-of-line raise as growth and would otherwise
// leave them calls in the loops that matter.
#if defined(__GNUC__)
#define MYLIB_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define MYLIB_ALWAYS_INLINE __forceinline
#else
#define MYLIB_ALWAYS_INLINE inline
#endif

namespace myLib {

/// The library error: raised for misuse (bad sizes, indexes out of range,
/// operands that do not fit) and for a failed inversion in matrix division.
/// Keeps its own copy of a text of at most 99 characters.
class LibError : public std::exception {
 public:
  /// Copies at most 99 characters of `text`.
  explicit LibError(const char* text) noexcept;
  const char* what() const noexcept override { return text_; }

 private:
  char text_[100];
};

/// Copies the whole text of `os` into the caller's 100-character buffer `c`,
/// cut to its first 99 characters, and terminates it with a NUL.
void StrToPChar(std::ostringstream& os, char* c);

/// A stream for composing a library error text: imbued with the classic locale,
/// so integer values come out in plain decimal, with no digit grouping, whatever
/// the global locale is.
std::ostringstream libErrorStream();

/// Raises the library error with the text composed in `os` (cut to 99 characters).
/// The library never catches it; it always passes on to the caller.
[[noreturn]] void raiseLibError(std::ostringstream& os);

/// Dense vector of doubles with a range-tested element access.
///
/// Invariant: `vctrn` >= 0; `vctr` holds `vctrn` elements when `vctrn` > 0 and
/// is null otherwise. A vector gets elements only through `set_vsize` or as a
/// row of a `myMat`. The fields are public so that the library's own matrix
/// operations can reach the elements directly once the sizes are known.
class myVec {
 public:
  std::int32_t vctrn = 0;
  double* vctr = nullptr;

  myVec() = default;
  myVec(const myVec& tmplt);
  virtual ~myVec();

  /// Discards the old elements and gives the vector `nn` zero elements.
  /// Raises the library error when `nn` < 1 (the vector is then unchanged).
  /// Returns 0.
  int set_vsize(int nn);

  /// Element `nn`; raises the library error when `nn` is outside 0..vctrn-1.
  /// Inline, so the range test costs a compare in the caller's loop; the
  /// raise itself is out of line.
  MYLIB_ALWAYS_INLINE double& operator[](int nn) {
    // One unsigned compare covers nn < 0 as well: vctrn is never negative.
    if (static_cast<std::uint32_t>(nn) >= static_cast<std::uint32_t>(vctrn)) [[unlikely]]
      raiseIndexError(nn);
    return vctr[nn];
  }
  MYLIB_ALWAYS_INLINE const double& operator[](int nn) const {
    return const_cast<myVec&>(*this)[nn];
  }

  /// Copies the elements of `R` (equal sizes only; the target is never
  /// resized) and then writes an end-of-line to standard output and flushes it,
  /// on every successful assignment, self-assignment included.
  myVec& operator=(const myVec& R);

 private:
  /// Raises the library error of the element access for index `nn`.
  [[noreturn]] static void raiseIndexError(int nn);
};

/// Dense matrix of doubles: `m` rows of `n` elements, each row a `myVec`.
///
/// Invariant: either m > 0, n > 0 and there are m rows of n elements each, or
/// the matrix is empty (m = n = 0, no rows). Element (i, j) is a[i][j]; the row
/// access tests that the matrix exists and that the row index is in range, the
/// row's own access tests the column index. Assignment copies only between
/// equal sizes; a matrix is sized only by a constructor or `set_size`. Copies
/// are deep, and passing by value copies.
///
/// The fields are public so that other layers can read whole rows directly.
/// The operators below, once they have tested `m` and `n`, read and write the
/// rows' arrays without further tests, so they rely on the invariant: never
/// resize a row (`a[i].set_vsize`) or change `m`, `n` or `mtrx` by hand.
class myMat {
 public:
  std::int32_t m = 0;
  std::int32_t n = 0;
  myVec* mtrx = nullptr;

  myMat() = default;
  /// Sized matrix of zeros when both sizes are positive, otherwise an empty
  /// matrix (no error).
  myMat(int mm, int nn);
  myMat(const myMat& tmplt);
  virtual ~myMat();

  /// Discards the old rows; the matrix then has `mm` rows of `nn` zeros.
  /// Raises the library error when either size is not positive (the matrix is
  /// then unchanged). Returns 0.
  int set_size(int mm, int nn);

  /// Row `mm`. Raises the library error when the matrix is empty (first), or
  /// when `mm` is outside 0..m-1. Inline like the vector's access; the raise
  /// is out of line.
  MYLIB_ALWAYS_INLINE myVec& operator[](int mm) {
    // One unsigned compare: by the invariant an empty matrix has m = 0, which
    // no index passes, and a matrix with rows has columns; the raise then
    // tells the two errors apart.
    if (static_cast<std::uint32_t>(mm) >= static_cast<std::uint32_t>(m)) [[unlikely]]
      raiseRowError(mm);
    return mtrx[mm];
  }
  MYLIB_ALWAYS_INLINE const myVec& operator[](int mm) const {
    return const_cast<myMat&>(*this)[mm];
  }

  /// Copies every element of `R`; sizes must be equal in both dimensions (the
  /// library error otherwise, the target unchanged). Writes nothing to the
  /// console, unlike the vector's assignment.
  myMat& operator=(const myMat& R);

  /// Adds or subtracts `R` in place (R may be the matrix itself). Raises the
  /// library error, changing nothing, unless the sizes are equal.
  myMat& operator+=(const myMat& R);
  myMat& operator-=(const myMat& R);
  /// Replaces the matrix by this * R (the product is complete before the
  /// target changes, so `a *= a` squares) and resizes it to m x R.n. Raises
  /// the library error when n != R.m; an empty matrix times an empty matrix
  /// passes that test but raises the `set_size` error for 0 x 0, and stays
  /// empty.
  myMat& operator*=(const myMat& R);
  /// Replaces the matrix by this / R (declared here, defined with the
  /// Gauss-Jordan inversion and matrix division).
  myMat& operator/=(const myMat& R);

 private:
  /// Raises the library error of the row access for row `mm`: the "does not
  /// exist" error when the matrix is empty, else the row index error.
  [[noreturn]] void raiseRowError(int mm) const;
};

/// L + R and L - R for equal sizes; L * R for L.n == R.m, each product element
/// summed from 0.0 over ascending k. A size mismatch raises the library error
/// before anything is built. Two empty operands give an empty result.
myMat operator+(const myMat& L, const myMat& R);
myMat operator-(const myMat& L, const myMat& R);
myMat operator*(const myMat& L, const myMat& R);

/// The transpose, a.n x a.m; `a` is not changed.
myMat matTransp(const myMat& a);

/// New m x n matrix holding A[i][j]; empty (and nothing read) unless both sizes
/// are positive.
myMat ConvToMat(const double* const* A, int m, int n);

/// c(i, j) = a(i, j) + b(i, j) for i < m, j < n through the range-tested
/// access; stops at the first failing access. Returns 0.
int matAdd(myMat& a, myMat& b, myMat& c, int m, int n);

double sqr(double x);
void dswap(double& a, double& b);
void swapd(double& a, double& b);
void iswap(int& a, int& b);

}  // namespace myLib

#endif  // MYLIB_MATRIX_H
