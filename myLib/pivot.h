// The complete-pivoting search shared by DetMat, RankMat and gInv (internal to
// myLib; not part of its interface).
#ifndef MYLIB_PIVOT_H
#define MYLIB_PIVOT_H

#include <cmath>

#include "myLib/matrix.h"

namespace myLib {

/// Position and magnitude of a pivot candidate.
struct PivotSearch {
  double magnitude = 0.0;
  int row = 0;
  int col = 0;
};

/// The first strict maximum of |a[i][j]| over rows k..rows-1 and columns
/// k..cols-1, visited row by row. Starting from 0.0 at (k, k) keeps (k, k) for
/// an all-zero block, and a NaN never compares greater, so it never becomes
/// the pivot. Reads through the range-tested access.
inline PivotSearch findPivot(myMat& a, int k, int rows, int cols) {
  PivotSearch best{0.0, k, k};
  for (int i = k; i < rows; ++i)
    for (int j = k; j < cols; ++j) {
      const double mag = std::fabs(a[i][j]);
      if (mag > best.magnitude) best = {mag, i, j};
    }
  return best;
}

}  // namespace myLib

#endif  // MYLIB_PIVOT_H
