#include <cmath>

#include "myLib/eigen.h"
#include "myLib/matrix.h"

namespace myLib {

int calcVec(myMat a, myMat& x, double czero) {
  const int n = a.m;

  // Step 1: the tolerance scales with the largest entry, unless that entry is
  // itself below the base tolerance.
  double amax = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (std::fabs(a[i][j]) > amax) amax = std::fabs(a[i][j]);
  const double wtol = (amax > czero) ? amax * czero * 100.0 : czero;

  // Step 2: indx[i] is the input column now standing in position i.
  myMat indx(n, 1);
  for (int i = 0; i < n; ++i) indx[i][0] = i;

  // Step 3: elimination with complete pivoting up to the numerical rank.
  int rank = 0;
  for (int r = 0; r < n; ++r) {
    int p = r, q = r;
    for (int i = r; i < n; ++i)
      for (int j = r; j < n; ++j)
        if (std::fabs(a[i][j]) > std::fabs(a[p][q])) {  // strictly: the first maximum wins
          p = i;
          q = j;
        }
    rank = r;
    if (std::fabs(a[p][q]) < wtol) break;
    if (r == n - 1) return 1;  // every pivot passed: no null vector, x untouched

    if (p > r)
      for (int j = r; j < n; ++j) dswap(a[r][j], a[p][j]);
    if (q > r) {
      for (int i = 0; i < n; ++i) dswap(a[i][r], a[i][q]);
      dswap(indx[q][0], indx[r][0]);
    }
    for (int i = r + 1; i < n; ++i) {
      const double f = a[i][r] / a[r][r];
      for (int j = r; j < n; ++j) a[i][j] = a[i][j] - a[r][j] * f;
    }
  }

  // Step 4: back substitution with every free variable set to 1.
  for (int j = rank; j < n; ++j) x[j][0] = 1.0;
  for (int i = rank - 1; i >= 0; --i) {
    double s = 0.0;
    for (int j = i + 1; j < n; ++j) s += a[i][j] * x[j][0];
    x[i][0] = -(s / a[i][i]);
  }

  // Step 5: unit length; no sign convention beyond the free variables' +1.
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += sqr(x[i][0]);
  const double len = std::sqrt(sum);
  for (int i = 0; i < n; ++i) x[i][0] /= len;

  // Step 6: element i of the result belongs to column i of the input.
  myMat t(n, 1);
  t = x;
  for (int i = 0; i < n; ++i) x[i][0] = t[SeekPos(i, indx)][0];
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
