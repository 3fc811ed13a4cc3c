#include "analysis/FixedPoint.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace analysis {

namespace {

// Unsigned 128-bit integers, a GCC and Clang extension; the exact products of
// the fast path below need them.
__extension__ typedef unsigned __int128 Uint128;

constexpr std::uint64_t kTen14 = 100000000000000ull;
constexpr std::uint64_t kTen15 = 1000000000000000ull;

// 10^0 .. 10^22, exact.
struct PowersOfTen {
  Uint128 p[23];
  constexpr PowersOfTen() : p{} {
    p[0] = 1;
    for (int i = 1; i < 23; ++i) p[i] = p[i - 1] * 10;
  }
};
constexpr PowersOfTen kPow10{};

const char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v in front of `end`, two at a time, and returns
// where they begin.
char* writeDigitsBefore(char* end, std::uint64_t v) {
  while (v >= 100) {
    end -= 2;
    std::memcpy(end, kTwoDigits + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, kTwoDigits + 2 * v, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Rounds a = m * 2^e2 (a > 0) to 15 significant decimal digits from its exact
// binary value, ties to even, as the library's scientific formatting with 14
// decimals does: a = n * 10^(exponent - 14) with 10^14 <= n < 10^15. Only for
// 2^-26 <= a < 2^49, where m * 10^(14 - exponent) fits in 128 bits and the
// binary point lies inside it.
void roundTo15Digits(std::uint64_t m, int e2, std::uint64_t& n, int& exponent) {
  const int shift = -e2;  // 4 .. 78 in this range
  // floor(log10(2^k)) for the leading bit, then one step up if a reaches the
  // next power of ten.
  const int k = e2 + 52;
  int E = (k * 78913) >> 18;  // arithmetic shift: floor also for negative k
  Uint128 product = static_cast<Uint128>(m) * kPow10.p[14 - E];
  std::uint64_t q = static_cast<std::uint64_t>(product >> shift);
  if (q >= kTen15) {
    ++E;
    product = static_cast<Uint128>(m) * kPow10.p[14 - E];
    q = static_cast<std::uint64_t>(product >> shift);
  }
  const Uint128 remainder = product - (static_cast<Uint128>(q) << shift);
  const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
  if (remainder > half || (remainder == half && (q & 1) != 0)) ++q;
  if (q == kTen15) {
    q = kTen14;
    ++E;
  }
  n = q;
  exponent = E;
}

// The same rounding by the library's scientific formatting, for every other
// finite value: d.dddddddddddddde±x, correctly rounded from the binary value.
void roundTo15DigitsGeneral(double a, std::uint64_t& n, int& exponent) {
  char sci[32];
  const auto res = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, 14);
  const char* p = sci;
  std::uint64_t digits = static_cast<std::uint64_t>(*p++ - '0');
  ++p;  // the point
  for (int i = 1; i < 15; ++i) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
  ++p;  // 'e'
  const bool negativeExponent = *p == '-';
  ++p;  // the exponent's sign, always written
  int e = 0;
  for (; p < res.ptr; ++p) e = e * 10 + (*p - '0');
  n = digits;
  exponent = negativeExponent ? -e : e;
}

}  // namespace

char* writeFixed(char* out, double value, int decimals) {
  if (std::isnan(value)) {
    std::memcpy(out, "NaN", 3);
    return out + 3;
  }
  if (std::isinf(value)) {
    if (value < 0) {
      std::memcpy(out, "-Infinity", 9);
      return out + 9;
    }
    std::memcpy(out, "Infinity", 8);
    return out + 8;
  }
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);

  // The value rounded to 15 significant digits: n * 10^(exponent - 14).
  std::uint64_t n = 0;
  int exponent = 0;
  if (value == 0.0) {
    n = 0;
  } else if (biased - 1023 >= -26 && biased - 1023 <= 48) {
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    roundTo15Digits(m, biased - 1075, n, exponent);
  } else {
    roundTo15DigitsGeneral(std::fabs(value), n, exponent);
  }

  // The decimal digits of the result times 10^decimals, in scaled[first ..
  // end): the digits of n whose place is at least 10^-decimals, raised by one
  // when the first digit cut off is 5 or more (half away from zero, on the
  // 15-digit string), then zeros for the places beyond the 15th digit.
  // 16 bytes to spare after the digits, for copies of a fixed size.
  char scaled[kFixedTextMax + 16];
  char* const end = scaled + kFixedTextMax;
  char* first = nullptr;
  const int kept = exponent + 1 + decimals;  // digits of n that are kept
  if (n == 0) {
    first = end - 1;
    *first = '0';
  } else if (kept >= 15) {
    char* const zeros = end - (kept - 15);
    std::memset(zeros, '0', static_cast<std::size_t>(kept - 15));
    first = writeDigitsBefore(zeros, n);
  } else if (kept > 0) {
    const std::uint64_t cut = static_cast<std::uint64_t>(kPow10.p[15 - kept]);
    std::uint64_t keptValue = n / cut;
    if (n % cut >= 5 * (cut / 10)) ++keptValue;
    first = writeDigitsBefore(end, keptValue);
  } else {
    first = end - 1;
    *first = kept == 0 && n >= 5 * kTen14 ? '1' : '0';
  }
  const int count = static_cast<int>(end - first);
  const bool zero = count == 1 && *first == '0';

  // Short texts are copied 16 bytes at a time, past their end: both buffers
  // have the room, and what lies beyond the returned end does not count.
  char* p = out;
  if (negative && !zero) *p++ = '-';
  if (count > decimals) {
    const int integerDigits = count - decimals;
    if (integerDigits <= 16)
      std::memcpy(p, first, 16);
    else
      std::memcpy(p, first, static_cast<std::size_t>(integerDigits));
    p += integerDigits;
    if (decimals > 0) {
      *p++ = '.';
      std::memcpy(p, first + integerDigits, 16);  // decimals <= 15
      p += decimals;
    }
  } else {
    // Below 1: "0.", the zeros after the point, the digits (count <= decimals <= 15).
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', 16);
    std::memcpy(p + (decimals - count), first, 16);
    p += decimals;
  }
  return p;
}

void appendFixed(std::string& out, double value, int decimals) {
  char text[kFixedTextMax];
  out.append(text, writeFixed(text, value, decimals));
}

std::string formatFixed(double value, int decimals) {
  std::string out;
  appendFixed(out, value, decimals);
  return out;
}

}  // namespace analysis
