#include "analysis/FixedPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(FixedPoint, RoundsTheFifteenDigitStringHalfAwayFromZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {-1.3416407864998738, 5, "-1.34164"},
      {0.4472135954999579, 5, "0.44721"},
      {1.5, 5, "1.50000"},
      {-0.7071067811865476, 3, "-0.707"},
      // A positive value right after a longer negative one: nothing of the
      // earlier text may leak into the exponent.
      {0.7071067811865476, 3, "0.707"},
      {0.816496580927726, 3, "0.816"},
      {2.5714285714285716, 5, "2.57143"},
      {0.0005, 3, "0.001"},       // 5.00000000000000e-4: the cut-off digit is 5
      {-0.0005, 3, "-0.001"},     // away from zero
      {0.00049999, 3, "0.000"},   // below the half
      {1.234565, 5, "1.23457"},   // binary value just below, but 15 digits read ...6500
      {9.999995, 5, "10.00000"},  // carry into a new integer digit
      {-9.999995, 5, "-10.00000"},
      {0.1 + 0.2, 5, "0.30000"},
      {123456789012345678.0, 2, "123456789012346000.00"},  // beyond 15 digits: zeros
      {-0.0004, 3, "0.000"},                               // zero after rounding: no minus sign
      {-0.0, 5, "0.00000"},
      {1e-300, 5, "0.00000"},
      {-1e-20, 3, "0.000"},
      {0.5, 0, "1"},
      {std::nan(""), 5, "NaN"},
      {inf, 5, "Infinity"},
      {-inf, 3, "-Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " with " + std::to_string(c.decimals) + " decimals");
    EXPECT_EQ(analysis::formatFixed(c.value, c.decimals), c.text);
  }
}

TEST(FixedPoint, AppendsToWhatIsThere) {
  std::string out = "x=";
  analysis::appendFixed(out, -2.0, 5);
  EXPECT_EQ(out, "x=-2.00000");
}

}  // namespace
