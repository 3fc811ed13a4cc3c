/*
 * Checks dravik::parseInt and dravik::parseReal in two ways. Tables of chosen texts fix which
 * forms are accepted, malformed or out of range, and which value an accepted text gives. Loops
 * over generated texts then compare the results with std::from_chars as the reference. Each loop
 * owns a generator with a fixed seed, so the tests share no state and can run in any order.
 */
#include "app/core/text/Numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using dravik::NumberStatus;

TEST(ParseInt, Grammar) {
  const struct {
    const char* text;
    NumberStatus status;
    // Compared only when the status is Ok; the zeros in the other rows are fillers and say nothing
    // about what parseInt leaves in its output.
    std::int32_t value;
  } cases[] = {
      {"2", NumberStatus::Ok, 2},
      {"+2", NumberStatus::Ok, 2},
      {"02", NumberStatus::Ok, 2},
      {"-7", NumberStatus::Ok, -7},
      {" \t3 \t", NumberStatus::Ok, 3},
      {"\v4\f", NumberStatus::Ok, 4},
      {"2147483647", NumberStatus::Ok, 2147483647},
      {"-2147483648", NumberStatus::Ok, std::numeric_limits<std::int32_t>::min()},
      {"2147483648", NumberStatus::OutOfRange, 0},
      {"-99999999999999999999", NumberStatus::OutOfRange, 0},
      {"", NumberStatus::Malformed, 0},
      {"  ", NumberStatus::Malformed, 0},
      {"+", NumberStatus::Malformed, 0},
      {"-", NumberStatus::Malformed, 0},
      {"+-2", NumberStatus::Malformed, 0},
      {"2.0", NumberStatus::Malformed, 0},
      {"1e3", NumberStatus::Malformed, 0},
      {"3 word", NumberStatus::Malformed, 0},
      {"0x10", NumberStatus::Malformed, 0},
      {"\xEF\xBC\x93", NumberStatus::Malformed, 0},   // full-width 3
      {"3\xE3\x80\x80", NumberStatus::Malformed, 0},  // the ideographic space is not white space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // No Ok row expects 0, so a parser that reports success without storing a number fails the
    // comparison below.
    std::int32_t value = 0;
    EXPECT_EQ(dravik::parseInt(c.text, value), c.status);
    if (c.status == NumberStatus::Ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(ParseReal, Grammar) {
  // The range is judged by the value, not by the exponent alone: 0.001e312 is 1e309, above the
  // largest double of about 1.8e308, while 0.001e311 is 1e308 and fits. A value too small for a
  // double is accepted as zero.
  const struct {
    const char* text;
    NumberStatus status;
    double value;
  } cases[] = {
      {"23", NumberStatus::Ok, 23.0},
      {"+1.5", NumberStatus::Ok, 1.5},
      {"-.5e-3", NumberStatus::Ok, -0.0005},
      {"5.", NumberStatus::Ok, 5.0},
      {".25", NumberStatus::Ok, 0.25},
      {"1E+2", NumberStatus::Ok, 100.0},
      {" 0.1\t", NumberStatus::Ok, 0.1},
      {"4e-320", NumberStatus::Ok, 4e-320},  // subnormal: the nearest double
      {"1e-400", NumberStatus::Ok, 0.0},     // below every double: zero
      {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000001e+10",
       NumberStatus::Ok, 0.0},
      {"1e400", NumberStatus::OutOfRange, 0},
      {"-1e400", NumberStatus::OutOfRange, 0},
      {"0.001e312", NumberStatus::OutOfRange, 0},
      {"0.001e311", NumberStatus::Ok, 1e308},
      {"", NumberStatus::Malformed, 0},
      {".", NumberStatus::Malformed, 0},
      {"1e", NumberStatus::Malformed, 0},
      {"e5", NumberStatus::Malformed, 0},
      {"1e+", NumberStatus::Malformed, 0},
      {"2.0.1", NumberStatus::Malformed, 0},
      {"4x", NumberStatus::Malformed, 0},
      {"inf", NumberStatus::Malformed, 0},
      {"nan", NumberStatus::Malformed, 0},
      {"0x1p3", NumberStatus::Malformed, 0},
      {"++1", NumberStatus::Malformed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    double value = -123.0;
    EXPECT_EQ(dravik::parseReal(c.text, value), c.status);
    if (c.status == NumberStatus::Ok) {
      EXPECT_EQ(value, c.value);
    }
  }
  double tiny = 1.0;
  ASSERT_EQ(dravik::parseReal("-1e-400", tiny), NumberStatus::Ok);
  EXPECT_EQ(tiny, 0.0);
  // -0.0 == 0.0 holds, so the comparison above cannot see the sign; signbit can.
  EXPECT_TRUE(std::signbit(tiny));
}

// Random numbers in the forms data files hold: short decimals, long digit
// strings around 2^53, exponents around the exactly representable powers of
// ten (10^22), leading and trailing zeros, signs.
std::string randomNumberText(std::mt19937_64& rng) {
  const auto digits = [&](int count) {
    std::string d;
    for (int k = 0; k < count; ++k) d += static_cast<char>('0' + rng() % 10);
    return d;
  };
  std::string text;
  switch (rng() % 3) {
    case 1:
      text += '-';
      break;
    case 2:
      text += '+';
      break;
  }
  if (rng() % 4 == 0) text += std::string(rng() % 3, '0');
  const int intCount = static_cast<int>(rng() % 19);
  const int fracCount = static_cast<int>(rng() % 19);
  text += digits(intCount);
  // When both counts are 0 this still adds a point and one digit, such as ".7", so the text has at
  // least one digit and the caller may use front(). Whole digits with no fraction get no point.
  if (fracCount > 0 || intCount == 0) text += "." + digits(fracCount > 0 ? fracCount : 1);
  // One text in three gets an exponent from -30 to 30. The remainder becomes an int before 30 is
  // subtracted, because unsigned arithmetic would wrap for remainders below 30.
  if (rng() % 3 == 0)
    text += (rng() % 2 ? "e" : "E") + std::to_string(static_cast<int>(rng() % 61) - 30);
  return text;
}

TEST(ParseReal, GivesTheNearestDoubleAsFromCharsDoes) {
  std::mt19937_64 rng(7);
  for (int n = 0; n < 300000; ++n) {
    const std::string text = randomNumberText(rng);
    SCOPED_TRACE(text);
    // std::from_chars takes a leading minus but no plus, so the plus is cut off for the reference
    // only; parseReal still gets the whole text.
    const std::string_view plain = text.front() == '+' ? std::string_view(text).substr(1) : text;
    double want = 0.0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), want);
    // At most 18 digits on either side of the point and an exponent within 30 keep a nonzero value
    // between 1e-48 and 1e48, so the reference can neither overflow nor underflow.
    ASSERT_EQ(res.ec, std::errc());
    double got = 1.0;
    ASSERT_EQ(dravik::parseReal(text, got), NumberStatus::Ok);
    // The same bits, the sign of a zero included.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
  }
}

TEST(ParseInt, AgreesWithA64BitReading) {
  std::mt19937_64 rng(11);
  for (int n = 0; n < 200000; ++n) {
    // Odd n gives a minus, multiples of 6 a plus, and the other even n no sign.
    std::string text = n % 2 ? "-" : (n % 3 ? "" : "+");
    // The shift of 0 to 63 bits spreads the numbers over all lengths; unshifted, nearly all of
    // them would be beyond 32 bits.
    text += std::string(rng() % 3, '0') + std::to_string(rng() >> (rng() % 64));
    SCOPED_TRACE(text);
    const std::string_view plain = text.front() == '+' ? std::string_view(text).substr(1) : text;
    std::int64_t wide = 0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), wide);
    std::int32_t got = 99;
    const NumberStatus status = dravik::parseInt(text, got);
    // ec has to be tested too: on overflow from_chars leaves wide at 0, which would pass for a
    // number in range.
    if (res.ec == std::errc() && wide >= INT32_MIN && wide <= INT32_MAX) {
      ASSERT_EQ(status, NumberStatus::Ok);
      EXPECT_EQ(got, wide);
    } else {
      // The generated texts are well formed, so the range is the one reason left to refuse them.
      EXPECT_EQ(status, NumberStatus::OutOfRange);
    }
  }
}

}  // namespace
