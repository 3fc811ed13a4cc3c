#include "analysis/FixedPoint.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/support/ReferenceFixed.h"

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
      // Exact ties at the 15th digit go to the even digit; the second rounding
      // then works on that digit string. 2^49 - 0.5 and 2^49 + 0.5 lie on
      // either side of the range that is rounded in integers.
      {123456789012344.5, 5, "123456789012344.00000"},
      {123456789012345.5, 5, "123456789012346.00000"},
      {-123456789012344.5, 0, "-123456789012344"},
      {562949953421311.5, 5, "562949953421312.00000"},
      {562949953421312.5, 5, "562949953421312.00000"},
      {7.152557373046875e-07, 15, "0.000000715255737"},  // 3 * 2^-22, 16 digits
      {99999999999999.95, 1, "100000000000000.0"},       // the 15-digit rounding carries
      {0.99999999999999989, 15, "1.000000000000000"},
      {1.4901161193847656e-08, 15, "0.000000014901161"},  // 2^-26
      {4.5e15, 1, "4500000000000000.0"},
      {DBL_MIN, 5, "0.00000"},
      {std::nan(""), 5, "NaN"},
      {inf, 5, "Infinity"},
      {-inf, 3, "-Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " with " + std::to_string(c.decimals) + " decimals");
    EXPECT_EQ(analysis::formatFixed(c.value, c.decimals), c.text);
  }
}

using testsupport::referenceFixed;

TEST(FixedPoint, AgreesWithTheRuleAppliedToPrintfDigits) {
  // Random bit patterns cover every exponent; scaled random mantissas cover
  // the values a report holds and the edges of the range rounded in integers
  // (2^-26 and 2^49); decimal fractions and half-integers hit the places where
  // a 5 is cut off.
  std::mt19937_64 rng(20261214);
  std::uniform_int_distribution<int> exponent(-40, 60);
  int mismatches = 0;
  for (int i = 0; i < 200000 && mismatches < 10; ++i) {
    const std::uint64_t bits = rng();
    double values[4];
    std::memcpy(&values[0], &bits, sizeof bits);
    values[1] = std::ldexp(static_cast<double>(rng() >> 11), exponent(rng) - 53);
    values[2] = static_cast<double>(static_cast<std::int64_t>(rng() % 2000000001) - 1000000000) /
                std::pow(10.0, static_cast<int>(rng() % 12));
    values[3] = static_cast<double>(rng() % 1000000000000000) + 0.5;
    for (double v : values) {
      if (rng() & 1) v = -v;
      const int decimals = static_cast<int>(rng() % 16);
      const int chosen[] = {decimals, 5, 3};
      for (int d : chosen) {
        char text[analysis::kFixedTextMax];
        const std::string got(text, analysis::writeFixed(text, v, d));
        const std::string want = std::isfinite(v) ? referenceFixed(v, d) : got;
        if (got != want) {
          ADD_FAILURE() << "value " << std::hexfloat << v << " with " << d << " decimals: got "
                        << got << ", want " << want;
          ++mismatches;
        }
      }
    }
  }
}

TEST(FixedPoint, TheLargestValuesFitTheBound) {
  for (const double v : {DBL_MAX, -DBL_MAX}) {
    char text[analysis::kFixedTextMax];
    const std::string got(text, analysis::writeFixed(text, v, 15));
    EXPECT_EQ(got, referenceFixed(v, 15));
    EXPECT_EQ(got.size(), (v < 0 ? 1u : 0u) + 309u + 1u + 15u);
  }
}

TEST(FixedPoint, AppendsToWhatIsThere) {
  std::string out = "x=";
  analysis::appendFixed(out, -2.0, 5);
  EXPECT_EQ(out, "x=-2.00000");
}

}  // namespace
