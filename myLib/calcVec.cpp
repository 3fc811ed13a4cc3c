#include "myLib/eigen.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "myLib/matrix.h"
#include "myLib/parallel.h"
#include "myLib/rowkernels.h"

namespace myLib {

namespace {

// Position of the pivot in the block of rows and columns r..n-1: the first
// position in row-major order, starting at (r, r), whose magnitude exceeds
// that of every position before it. A NaN never displaces the candidate, so
// the result is (r, r) when |a[r][r]| is NaN, and otherwise the first position
// holding the largest magnitude that is not NaN. It is found that way: from
// the largest magnitude of each row over columns r..n-1 (rowMax, kept by the
// elimination), the first row that holds the largest, and its first column.
void findPivot(const double* const* a, int r, int n, const std::vector<double>& rowMax, int& p,
               int& q) {
  p = r;
  q = r;
  const double start = std::fabs(a[r][r]);
  if (std::isnan(start)) return;
  double best = start;
  for (int i = r; i < n; ++i)
    if (rowMax[static_cast<std::size_t>(i)] > best) best = rowMax[static_cast<std::size_t>(i)];
  if (best == start) return;  // nothing exceeds the start, which comes first
  for (int i = r; i < n; ++i) {
    if (rowMax[static_cast<std::size_t>(i)] != best) continue;
    const double* row = a[i];
    for (int j = r; j < n; ++j)
      if (std::fabs(row[j]) == best) {
        p = i;
        q = j;
        return;
      }
  }
}

}  // namespace

int calcVec(myMat a, myMat& x, double czero) { return calcVecInPlace(a, x, czero); }

int calcVecInPlace(myMat& a, myMat& x, double czero) {
  const int n = a.m;
  // The elimination below reads the rows of `a` directly; a copy with too few
  // columns raises here the index error that the first read of a missing
  // column raises, before anything has been written.
  if (n > 0 && a.n < n) static_cast<void>(a[0][a.n]);

  // indx[i] is the input column now standing in position i.
  std::vector<int> indx(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) indx[static_cast<std::size_t>(i)] = i;

  // Elimination with complete pivoting up to the numerical rank. When its
  // first step, the largest, is split over threads, it runs on a copy of the
  // rows that gives each row its own cache lines (the threads write
  // neighbouring rows), copied back into `a` when it ends; otherwise on the
  // rows of `a`.
  const bool copied = splitParts(n - 1, 2.0 * n) > 1;
  thread_local RowStore store;
  std::vector<double*> rows(static_cast<std::size_t>(n));
  if (copied) store.shape(n, n);
  for (int i = 0; i < n; ++i) {
    if (!copied) {
      rows[static_cast<std::size_t>(i)] = a.mtrx[i].vctr;
      continue;
    }
    rows[static_cast<std::size_t>(i)] = store.row(i);
    const double* from = a.mtrx[i].vctr;
    double* to = rows[static_cast<std::size_t>(i)];
    for (int j = 0; j < n; ++j) to[j] = from[j];
  }
  double* const* e = rows.data();
  const auto copyBack = [&] {
    if (!copied) return;
    for (int i = 0; i < n; ++i) {
      const double* from = e[i];
      double* to = a.mtrx[i].vctr;
      for (int j = 0; j < n; ++j) to[j] = from[j];
    }
  };

  // rowMax[i]: the largest magnitude in row i over the columns of the next
  // pivot search; every row below the pivot is scanned as it is eliminated.
  const RowKernels& K = rowKernels();
  std::vector<double> rowMax(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rowMax[static_cast<std::size_t>(i)] = K.largestMagnitude(e[i], 0, n);

  // The tolerance scales with the largest entry, unless that entry is
  // itself below the base tolerance; the largest entry is the largest of the
  // rows' (NaN left out, as a comparison leaves it out).
  double amax = 0.0;
  for (int i = 0; i < n; ++i)
    if (rowMax[static_cast<std::size_t>(i)] > amax) amax = rowMax[static_cast<std::size_t>(i)];
  const double wtol = (amax > czero) ? amax * czero * 100.0 : czero;
  int rank = 0;
  for (int r = 0; r < n; ++r) {
    int p, q;
    findPivot(e, r, n, rowMax, p, q);
    rank = r;
    if (std::fabs(e[p][q]) < wtol) break;
    if (r == n - 1) {  // every pivot passed: no null vector, x untouched
      copyBack();
      return 1;
    }

    if (p > r) {
      double* upper = e[r];
      double* lower = e[p];
      std::swap_ranges(upper + r, upper + n, lower + r);
    }
    // The column interchange of the rows below the pivot is left to the
    // elimination, which takes each such row in turn.
    if (q > r) {
      for (int i = 0; i <= r; ++i) std::swap(e[i][r], e[i][q]);
      std::swap(indx[static_cast<std::size_t>(q)], indx[static_cast<std::size_t>(r)]);
    }
    // The rows below the pivot are eliminated independently of each other,
    // each by the thread that holds it (splitRows).
    const double* pivotRow = e[r];
    splitRows(r + 1, n, 2.0 * (n - r), [&](int first, int stride) {
      K.eliminateRows(e, pivotRow, r, q, n, first, stride, n, rowMax.data());
    });
  }
  copyBack();

  // Back substitution with every free variable set to 1. The values are
  // kept in a plain vector beside x for the sums, which read them directly.
  std::vector<double> solved(static_cast<std::size_t>(n), 1.0);
  for (int j = rank; j < n; ++j) x[j][0] = 1.0;
  for (int i = rank - 1; i >= 0; --i) {
    const double* row = a.mtrx[i].vctr;
    double s = 0.0;
    for (int j = i + 1; j < n; ++j) s += row[j] * solved[static_cast<std::size_t>(j)];
    const double value = -(s / row[i]);
    x[i][0] = value;
    solved[static_cast<std::size_t>(i)] = value;
  }

  // Unit length; no sign convention beyond the free variables' +1.
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += sqr(x[i][0]);
  const double len = std::sqrt(sum);
  for (int i = 0; i < n; ++i) x[i][0] /= len;

  // Element i of the result belongs to column i of the input, which
  // stands in the position p with indx[p] == i (indx is a permutation, so
  // that p is unique: SeekPos's first match, found without its copies).
  // The copy of x is taken with the size-tested assignment only when x is
  // not n x 1, to raise that assignment's error.
  if (x.m != n || x.n != 1) {
    myMat t(n, 1);
    t = x;
  }
  std::vector<double> t(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) t[static_cast<std::size_t>(i)] = x.mtrx[i].vctr[0];
  std::vector<int> position(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p)
    position[static_cast<std::size_t>(indx[static_cast<std::size_t>(p)])] = p;
  for (int i = 0; i < n; ++i)
    x.mtrx[i].vctr[0] = t[static_cast<std::size_t>(position[static_cast<std::size_t>(i)])];
  return 0;
}

int SeekPos(int i, myMat indx) {
  // The first element is read before any bound test, so an empty record
  // raises the container's error.
  const double target = i;
  int p = 0;
  double value = indx[0][0];
  while (value != target) {
    ++p;
    if (p >= indx.m) break;
    value = indx[p][0];
  }
  return p;
}

}  // namespace myLib
