// Standardization of a numeric variable.
#ifndef ANALYSIS_STANDARDIZEDATA_H
#define ANALYSIS_STANDARDIZEDATA_H

#include <limits>

namespace analysis {

/// What StandardizeData found beside the values it wrote, and the fit it
/// wrote them with: value x became (ldexp(x, -scale) - mean) / sd, with the
/// very doubles below, so that another value can be standardized alike.
struct StandardizeOutcome {
  /// The sums overflowed, or the sum of squares underflowed, in the values as
  /// given; the values were computed from the data scaled by a power of two.
  bool rescaled = false;
  /// The standard deviation is so small beside the mean that the rounding of
  /// the values themselves (one unit in the last place of the mean) shows in
  /// the fifth decimal of the results, the last the report prints: the spread
  /// is at the rounding level of the mean, and a caller should warn.
  bool spreadAtRoundingLevel = false;
  /// The mean and the population standard deviation as the formula used them:
  /// of the values scaled by 2^-scale, where `rescaled` is set (else scale is
  /// 0 and they are those of the values as given). Values that are all equal
  /// give their value as the mean and an sd of 0.0 (every result is
  /// not-a-number); no values give not-a-number for both.
  double mean = std::numeric_limits<double>::quiet_NaN();
  double sd = std::numeric_limits<double>::quiet_NaN();
  int scale = 0;
};

/// Replaces each of the `n` values of `d` by (d[i] - mean) / sd, with the
/// population standard deviation (divisor n); sums run from 0.0 in index order.
/// Values that are all equal have no spread: they become not-a-number, also
/// when rounding makes the computed mean differ from them (three values 0.1
/// would otherwise come out as -1, -1, -1). With n = 0 nothing is touched.
///
/// Finite values whose sum or sum of squares overflows (values near 1e200 and
/// beyond), or whose sum of squares falls below the smallest normal double
/// (subnormal values, or a spread below about 1e-154), are computed by the same
/// formula on the values scaled by 2^-e, with 2^e the power of two at or below
/// the largest magnitude: the scaling is exact for every value that keeps a
/// normal form, and standardized values do not depend on the scale. Whenever the
/// values as given come through, they are used as they are, so those results are
/// exactly the formula's. Values that are not finite are not scaled.
StandardizeOutcome StandardizeData(double* d, int n);

}  // namespace analysis

#endif  // ANALYSIS_STANDARDIZEDATA_H
