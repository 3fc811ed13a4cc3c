#include "analysis/StandardizeData.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace analysis {

namespace {

struct Moments {
  double mean = 0.0;
  double sq = 0.0;
};

// The mean and the sum of squared deviations from it, each sum from 0.0 in
// index order.
Moments moments(const double* x, int n) {
  Moments m;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[i];
  m.mean = sum / static_cast<double>(n);
  for (int i = 0; i < n; ++i) {
    const double t = x[i] - m.mean;
    m.sq += t * t;
  }
  return m;
}

// The sum of squares of values that are not all equal is trustworthy when it is
// finite and a normal double: below DBL_MIN every squared deviation was
// subnormal or zero and lost its digits (a NaN fails the test too).
bool trustworthy(const Moments& m) {
  return std::isfinite(m.mean) && std::isfinite(m.sq) && m.sq >= DBL_MIN;
}

bool allFinite(const double* d, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(d[i])) return false;
  return true;
}

}  // namespace

StandardizeOutcome StandardizeData(double* d, int n) {
  StandardizeOutcome outcome;
  if (n <= 0) return outcome;
  // Equal values carry no information about a spread; the literal formula
  // would divide rounding remainders by a rounding remainder.
  bool allEqual = true;
  for (int i = 1; i < n; ++i)
    if (!(d[i] == d[0])) {
      allEqual = false;
      break;
    }
  if (allEqual) {
    outcome.mean = d[0];
    outcome.sd = 0.0;
    for (int i = 0; i < n; ++i) d[i] = std::numeric_limits<double>::quiet_NaN();
    return outcome;
  }
  Moments m = moments(d, n);
  if (!trustworthy(m) && allFinite(d, n)) {
    // Scaled so that the largest magnitude lies in [1, 2): no sum of n values
    // can overflow, and the squared deviations of values that are not all equal
    // stay normal. ldexp by a power of two changes only the exponent.
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
      if (std::fabs(d[i]) > largest) largest = std::fabs(d[i]);
    const int e = std::ilogb(largest);
    for (int i = 0; i < n; ++i) d[i] = std::ldexp(d[i], -e);
    m = moments(d, n);
    outcome.rescaled = true;
    outcome.scale = e;
  }
  const double sd = std::sqrt(m.sq / static_cast<double>(n));
  // One unit in the last place of the mean, divided by sd, is the error the
  // rounding of the values alone puts into a result; the report's fifth
  // decimal is half of 1e-5.
  outcome.spreadAtRoundingLevel = DBL_EPSILON * std::fabs(m.mean) > 0.5e-5 * sd;
  for (int i = 0; i < n; ++i) d[i] = (d[i] - m.mean) / sd;
  outcome.mean = m.mean;
  outcome.sd = sd;
  return outcome;
}

}  // namespace analysis
