// Fixed-point text of a double, as the report writes its numbers.
#ifndef ANALYSIS_FIXEDPOINT_H
#define ANALYSIS_FIXEDPOINT_H

#include <cstddef>
#include <string>

namespace analysis {

/// Room enough for any text of writeFixed with up to 15 decimals: a minus
/// sign, the 309 integer digits of the largest double (and a carry), the point
/// and the decimals.
inline constexpr std::size_t kFixedTextMax = 344;

/// Appends `value` with exactly `decimals` digits after the point (0..15):
/// the value is first rounded to 15 significant digits, then that digit string
/// is cut after the last kept decimal, the first digit cut off rounding half
/// away from zero. A result of zero never carries a minus sign. Not-a-number is
/// "NaN", infinities are "Infinity" and "-Infinity".
void appendFixed(std::string& out, double value, int decimals);

/// Writes the text appendFixed would append at `out`, which has room for
/// kFixedTextMax characters, and returns the end of it; the bytes after that
/// end, within the room, may have been written too. Allocates nothing.
char* writeFixed(char* out, double value, int decimals);

/// The text appendFixed would append.
std::string formatFixed(double value, int decimals);

}  // namespace analysis

#endif  // ANALYSIS_FIXEDPOINT_H
