// Fixed-point text of a double, as the report writes its numbers.
#ifndef ANALYSIS_FIXEDPOINT_H
#define ANALYSIS_FIXEDPOINT_H

#include <string>

namespace analysis {

/// Appends `value` with exactly `decimals` digits after the point (0..15):
/// the value is first rounded to 15 significant digits, then that digit string
/// is cut after the last kept decimal, the first digit cut off rounding half
/// away from zero. A result of zero never carries a minus sign. Not-a-number is
/// "NaN", infinities are "Infinity" and "-Infinity".
void appendFixed(std::string& out, double value, int decimals);

/// The text appendFixed would append.
std::string formatFixed(double value, int decimals);

}  // namespace analysis

#endif  // ANALYSIS_FIXEDPOINT_H
