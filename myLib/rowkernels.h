// The inner loops of the eigen-solver, on rows of doubles. Each is compiled
// for the baseline instruction set (SSE2 on x86-64) and, outside Windows, for
// AVX2 and for AVX-512, and the widest form the processor has is used. Every
// form does the same IEEE operations on each element in the same order,
// separate multiplies and adds (no fused multiply-add), so they give the same
// bits; the tests run each form the processor has.
#ifndef MYLIB_ROWKERNELS_H
#define MYLIB_ROWKERNELS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace myLib {

/// Scratch rows of doubles, each starting on its own 64-byte cache line, so
/// that threads updating neighbouring rows never write the same line. The
/// storage grows as needed and is kept between uses.
class RowStore {
 public:
  /// Room for `rows` rows of `length` doubles; returns the first row's
  /// address. Row i starts at row(i). Contents are unspecified.
  void shape(int rows, int length) {
    stride_ = (static_cast<std::size_t>(length < 1 ? 1 : length) + 7) / 8 * 8;
    const std::size_t need = static_cast<std::size_t>(rows < 1 ? 1 : rows) * stride_ + 8;
    if (store_.size() < need) store_.assign(need, 0.0);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(store_.data());
    base_ = store_.data() + ((64 - address % 64) % 64) / sizeof(double);
  }
  double* row(int i) { return base_ + static_cast<std::size_t>(i) * stride_; }

 private:
  std::vector<double> store_;
  std::size_t stride_ = 8;
  double* base_ = nullptr;
};

struct RowKernels {
  /// row[j] = row[j] - pivot[j] * f for j = from..to-1; row and pivot do not
  /// overlap.
  void (*subtractScaled)(double* row, const double* pivot, double f, int from, int to);
  /// row[j] = (row[j] - p1[j] * f1) - p2[j] * f2 for j = from..to-1: two
  /// subtractScaled calls in one pass; row overlaps neither p1 nor p2.
  void (*subtractTwoScaled)(double* row, const double* p1, double f1, const double* p2, double f2,
                            int from, int to);
  /// The largest |row[j]| for j = from..to-1 that is not NaN, 0.0 when there
  /// is none.
  double (*largestMagnitude)(const double* row, int from, int to);
  /// subtractScaled for j = from..to-1, returning the largest magnitude of
  /// the new row[j] for j = from+1..to-1 as largestMagnitude gives it.
  double (*eliminateRow)(double* row, const double* pivot, double f, int from, int to);
  /// Two steps k and k+1 of a sweep's elimination on the rows i = first,
  /// first + stride, ... below end (all below k): with f = f[i], g = g[i]
  /// and k1 = k+1, Q[i][k] = Q[i][k] - P[k] * f, subtractTwoScaled(Q[i], P,
  /// f, P2, g, k1, n), subtractTwoScaled(inv[i], PI, f, PI2, g, 0, k1 + 1),
  /// and inv[i][k1+1] = inv[i][k1+1] - PI2[k1+1] * g. No row of Q or inv
  /// updated is P, P2, PI or PI2.
  void (*twoStepRows)(double* const* Q, double* const* inv, const double* P, const double* PI,
                      const double* P2, const double* PI2, const double* f, const double* g, int k,
                      int n, int first, int stride, int end);
  /// One step of calcVec's elimination on the rows i = first, first +
  /// stride, ... below end of `rows`, none of them the pivot row: in each,
  /// entries r and q are exchanged when q > r, then f = row[r] / pivot[r],
  /// and rowMax[i] = eliminateRow(row, pivot, f, r, n).
  void (*eliminateRows)(double* const* rows, const double* pivot, int r, int q, int n, int first,
                        int stride, int end, double* rowMax);
  /// The plane rotation of two rows: for j = from..to-1, with u = upper[j]
  /// and l = lower[j] as they were, upper[j] = u * sn - l * cs and
  /// lower[j] = l * sn + u * cs; the rows do not overlap.
  void (*rotateRows)(double* upper, double* lower, double sn, double cs, int from, int to);
  /// C[i][j] = sum over ascending k of A[i][k] * B[k][j], each from 0.0 and
  /// each term added in turn, for rows i = first, first + stride, ... below
  /// end and columns 0..n-1 of n x n matrices given by their row pointers; C
  /// shares no storage with A or B.
  void (*productRows)(const double* const* A, const double* const* B, double* const* C, int n,
                      int first, int stride, int end);
};

/// The instruction sets the kernels are compiled for, narrowest first.
enum class KernelSet { baseline, avx2, avx512 };

/// The kernels in use: those of the widest set that the processor has and
/// that is allowed (limitKernels), the baseline ones otherwise.
const RowKernels& rowKernels();

/// Allows the kernel sets up to `widest` and returns the set now in use, for
/// the tests that compare the sets. Until it is called, all sets are allowed,
/// or those up to the one named in the environment variable DRAVIK_KERNELS
/// (baseline, avx2 or avx512), for measurements of a program that has no
/// option for it. Call it while no decomposition is running.
KernelSet limitKernels(KernelSet widest);

}  // namespace myLib

#endif  // MYLIB_ROWKERNELS_H
