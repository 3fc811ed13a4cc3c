#include "myLib/eigen.h"

#include <cmath>
#include <utility>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "myLib/matrix.h"

namespace myLib {

namespace {

// The largest |row[j]| for j = from..to-1 that is not NaN, 0.0 when there is
// none. A maximum does not depend on the order of its comparisons, so the
// SSE2 form takes two at a time: maxpd(v, m) keeps m when v is NaN, as v > m
// does.
double largestMagnitude(const double* row, int from, int to) {
  int j = from;
  double best = 0.0;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128d signMask = _mm_set1_pd(-0.0);
  __m128d m0 = _mm_setzero_pd(), m1 = _mm_setzero_pd();
  for (; j + 3 < to; j += 4) {
    m0 = _mm_max_pd(_mm_andnot_pd(signMask, _mm_loadu_pd(row + j)), m0);
    m1 = _mm_max_pd(_mm_andnot_pd(signMask, _mm_loadu_pd(row + j + 2)), m1);
  }
  m0 = _mm_max_pd(m1, m0);
  double lanes[2];
  _mm_storeu_pd(lanes, m0);
  best = lanes[1] > lanes[0] ? lanes[1] : lanes[0];
#endif
  for (; j < to; ++j) {
    const double v = std::fabs(row[j]);
    best = v > best ? v : best;
  }
  return best;
}

// Position of the pivot in the block of rows and columns r..n-1: the first
// position in row-major order, starting at (r, r), whose magnitude exceeds
// that of every position before it. A NaN never displaces the candidate, so
// the result is (r, r) when |a[r][r]| is NaN, and otherwise the first position
// holding the largest magnitude that is not NaN. It is found that way: from
// the largest magnitude of each row over columns r..n-1 (rowMax, kept by the
// elimination), the first row that holds the largest, and its first column.
void findPivot(const myMat& a, int r, int n, const std::vector<double>& rowMax, int& p, int& q) {
  p = r;
  q = r;
  const double start = std::fabs(a.mtrx[r].vctr[r]);
  if (std::isnan(start)) return;
  double best = start;
  for (int i = r; i < n; ++i)
    if (rowMax[static_cast<std::size_t>(i)] > best) best = rowMax[static_cast<std::size_t>(i)];
  if (best == start) return;  // nothing exceeds the start, which comes first
  for (int i = r; i < n; ++i) {
    if (rowMax[static_cast<std::size_t>(i)] != best) continue;
    const double* row = a.mtrx[i].vctr;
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

  // The tolerance scales with the largest entry, unless that entry is
  // itself below the base tolerance.
  double amax = 0.0;
  for (int i = 0; i < n; ++i) {
    const double* row = a.mtrx[i].vctr;
    for (int j = 0; j < n; ++j)
      if (std::fabs(row[j]) > amax) amax = std::fabs(row[j]);
  }
  const double wtol = (amax > czero) ? amax * czero * 100.0 : czero;

  // indx[i] is the input column now standing in position i.
  std::vector<int> indx(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) indx[static_cast<std::size_t>(i)] = i;

  // Elimination with complete pivoting up to the numerical rank.
  // rowMax[i]: the largest magnitude in row i over the columns of the next
  // pivot search; every row below the pivot is scanned as it is eliminated.
  std::vector<double> rowMax(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    rowMax[static_cast<std::size_t>(i)] = largestMagnitude(a.mtrx[i].vctr, 0, n);
  int rank = 0;
  for (int r = 0; r < n; ++r) {
    int p, q;
    findPivot(a, r, n, rowMax, p, q);
    rank = r;
    if (std::fabs(a.mtrx[p].vctr[q]) < wtol) break;
    if (r == n - 1) return 1;  // every pivot passed: no null vector, x untouched

    if (p > r) {
      double* upper = a.mtrx[r].vctr;
      double* lower = a.mtrx[p].vctr;
      for (int j = r; j < n; ++j) dswap(upper[j], lower[j]);
    }
    if (q > r) {
      for (int i = 0; i < n; ++i) dswap(a.mtrx[i].vctr[r], a.mtrx[i].vctr[q]);
      std::swap(indx[static_cast<std::size_t>(q)], indx[static_cast<std::size_t>(r)]);
    }
    const double* pivotRow = a.mtrx[r].vctr;
    for (int i = r + 1; i < n; ++i) {
      double* row = a.mtrx[i].vctr;
      const double f = row[r] / pivotRow[r];
      for (int j = r; j < n; ++j) row[j] = row[j] - pivotRow[j] * f;
      rowMax[static_cast<std::size_t>(i)] = largestMagnitude(row, r + 1, n);
    }
  }

  // Back substitution with every free variable set to 1.
  for (int j = rank; j < n; ++j) x[j][0] = 1.0;
  for (int i = rank - 1; i >= 0; --i) {
    double s = 0.0;
    for (int j = i + 1; j < n; ++j) s += a.mtrx[i].vctr[j] * x[j][0];
    x[i][0] = -(s / a.mtrx[i].vctr[i]);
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
