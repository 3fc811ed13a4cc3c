// Standardization of a numeric variable.
#ifndef ANALYSIS_STANDARDIZEDATA_H
#define ANALYSIS_STANDARDIZEDATA_H

namespace analysis {

/// Replaces each of the `n` values of `d` by (d[i] - mean) / sd, with the
/// population standard deviation (divisor n); sums run from 0.0 in index order.
/// Values that are all equal have no spread: they become not-a-number, also
/// when rounding makes the computed mean differ from them (three values 0.1
/// would otherwise come out as -1, -1, -1). With n = 0 nothing is touched.
void StandardizeData(double* d, int n);

}  // namespace analysis

#endif  // ANALYSIS_STANDARDIZEDATA_H
