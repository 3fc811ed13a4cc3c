#include "myLib/inverse.h"

#include <cmath>

namespace myLib {

int CholeskyDecom(myMat a, myMat& b) {
  const int N = a.m;
  if (N < 1) return 9;

  if (N == 1) {
    // "Not greater than 0.0" also rejects a NaN.
    if (!(a[0][0] > 0.0)) return -1;
    b[0][0] = std::sqrt(a[0][0]);
    return 0;
  }

  // Column by column, each column top to bottom: every element uses finished
  // columns and the diagonal of its own column, which comes before the
  // elements below it. Only a(i, j) with i >= j is read. The tests are
  // "<= 0.0", so a NaN passes them and its square root is written.
  for (int j = 0; j < N; ++j) {
    for (int i = 0; i < N; ++i) {
      if (i < j) {
        b[i][j] = 0.0;
      } else if (i == j && j == 0) {
        if (a[0][0] <= 0.0) return -2;
        b[0][0] = std::sqrt(a[0][0]);
      } else if (i == j) {
        double s = 0.0;
        for (int k = 0; k < j; ++k) s += sqr(b[j][k]);
        if (a[j][j] - s <= 0.0) return -3;
        b[j][j] = std::sqrt(a[j][j] - s);
      } else if (j == 0) {
        b[i][0] = a[i][0] / b[0][0];
      } else {
        double s = 0.0;
        for (int k = 0; k < j; ++k) s += b[i][k] * b[j][k];
        b[i][j] = (a[i][j] - s) / b[j][j];
      }
    }
  }
  return 0;
}

}  // namespace myLib
