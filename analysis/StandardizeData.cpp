#include "analysis/StandardizeData.h"

#include <cmath>
#include <limits>

namespace analysis {

void StandardizeData(double* d, int n) {
  if (n <= 0) return;
  // Equal values carry no information about a spread; the literal formula
  // would divide rounding remainders by a rounding remainder.
  bool allEqual = true;
  for (int i = 1; i < n; ++i)
    if (!(d[i] == d[0])) {
      allEqual = false;
      break;
    }
  if (allEqual) {
    for (int i = 0; i < n; ++i) d[i] = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += d[i];
  const double mean = sum / static_cast<double>(n);
  double sq = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = d[i] - mean;
    sq += t * t;
  }
  const double sd = std::sqrt(sq / static_cast<double>(n));
  for (int i = 0; i < n; ++i) d[i] = (d[i] - mean) / sd;
}

}  // namespace analysis
