#include <cmath>
#include <utility>
#include <vector>

#include "myLib/eigen.h"
#include "myLib/matrix.h"

namespace myLib {

namespace {

// Position of the pivot in the block of rows and columns r..n-1: the first
// position in row-major order, starting at (r, r), whose magnitude exceeds
// that of every position before it. A NaN never displaces the candidate, so
// the result is (r, r) when |a[r][r]| is NaN, and otherwise the first position
// holding the largest magnitude that is not NaN. It is found that way: the
// largest magnitude per row first (a comparison that skips NaN, in any order,
// since a maximum does not depend on the order), then the first row and the
// first column that hold it.
void findPivot(const myMat& a, int r, int n, std::vector<double>& rowMax, int& p, int& q) {
  p = r;
  q = r;
  const double start = std::fabs(a.mtrx[r].vctr[r]);
  if (std::isnan(start)) return;
  double best = start;
  for (int i = r; i < n; ++i) {
    const double* row = a.mtrx[i].vctr;
    // Four running maxima let the comparisons overlap; v > m is false for NaN.
    double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
    int j = r;
    for (; j + 3 < n; j += 4) {
      const double v0 = std::fabs(row[j]), v1 = std::fabs(row[j + 1]);
      const double v2 = std::fabs(row[j + 2]), v3 = std::fabs(row[j + 3]);
      m0 = v0 > m0 ? v0 : m0;
      m1 = v1 > m1 ? v1 : m1;
      m2 = v2 > m2 ? v2 : m2;
      m3 = v3 > m3 ? v3 : m3;
    }
    for (; j < n; ++j) {
      const double v = std::fabs(row[j]);
      m0 = v > m0 ? v : m0;
    }
    m0 = m1 > m0 ? m1 : m0;
    m2 = m3 > m2 ? m3 : m2;
    rowMax[i] = m2 > m0 ? m2 : m0;
    if (rowMax[i] > best) best = rowMax[i];
  }
  if (best == start) return;  // nothing exceeds the start, which comes first
  for (int i = r; i < n; ++i) {
    if (rowMax[i] != best) continue;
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

  // Step 1: the tolerance scales with the largest entry, unless that entry is
  // itself below the base tolerance.
  double amax = 0.0;
  for (int i = 0; i < n; ++i) {
    const double* row = a.mtrx[i].vctr;
    for (int j = 0; j < n; ++j)
      if (std::fabs(row[j]) > amax) amax = std::fabs(row[j]);
  }
  const double wtol = (amax > czero) ? amax * czero * 100.0 : czero;

  // Step 2: indx[i] is the input column now standing in position i.
  std::vector<int> indx(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) indx[static_cast<std::size_t>(i)] = i;

  // Step 3: elimination with complete pivoting up to the numerical rank.
  std::vector<double> rowMax(static_cast<std::size_t>(n));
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
    }
  }

  // Step 4: back substitution with every free variable set to 1.
  for (int j = rank; j < n; ++j) x[j][0] = 1.0;
  for (int i = rank - 1; i >= 0; --i) {
    double s = 0.0;
    for (int j = i + 1; j < n; ++j) s += a.mtrx[i].vctr[j] * x[j][0];
    x[i][0] = -(s / a.mtrx[i].vctr[i]);
  }

  // Step 5: unit length; no sign convention beyond the free variables' +1.
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += sqr(x[i][0]);
  const double len = std::sqrt(sum);
  for (int i = 0; i < n; ++i) x[i][0] /= len;

  // Step 6: element i of the result belongs to column i of the input, which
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
