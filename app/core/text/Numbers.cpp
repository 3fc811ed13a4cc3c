#include "app/core/text/Numbers.h"

#include <charconv>
#include <system_error>

namespace dravik {

namespace {

bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimNumberSpace(std::string_view text) {
  if (!text.empty() && !isNumberSpace(text.front()) && !isNumberSpace(text.back())) return text;
  while (!text.empty() && isNumberSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isNumberSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

NumberStatus parseInt(std::string_view text, std::int32_t& value) {
  text = trimNumberSpace(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return NumberStatus::Malformed;
  // Digits alone; the magnitude stops growing once it is beyond any 32-bit
  // value, and the range is judged after the grammar.
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!isDigit(text[i])) return NumberStatus::Malformed;
    if (magnitude <= 0xFFFFFFFFull)
      magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return NumberStatus::OutOfRange;
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                             : static_cast<std::int64_t>(magnitude));
  return NumberStatus::Ok;
}

namespace {

// 10^0 .. 10^22: every one exactly a double.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The decimal digits of a mantissa, without its leading zeros, as an integer
// while they are at most 19.
struct Mantissa {
  std::uint64_t m = 0;
  int significant = 0;
  void add(char c) {
    if (significant == 0 && c == '0') return;
    if (++significant <= 19) m = m * 10 + static_cast<unsigned>(c - '0');
  }
};

// The nearest double to the mantissa times 10^scale, when one operation on
// exact doubles gives it: M of at most 2^53 and a power of ten up to 10^22,
// so M * 10^e or M / 10^-e is rounded once, as the nearest double is. False
// for every other number.
bool exactDecimal(const Mantissa& mantissa, long long scale, double& result) {
  if (mantissa.significant > 19 || mantissa.m > (std::uint64_t{1} << 53)) return false;
  const std::uint64_t m = mantissa.m;
  if (m == 0) {
    result = 0.0;
  } else if (scale >= 0 && scale <= 22) {
    result = static_cast<double>(m) * kExactPowersOfTen[scale];
  } else if (scale < 0 && scale >= -22) {
    result = static_cast<double>(m) / kExactPowersOfTen[-scale];
  } else {
    return false;
  }
  return true;
}

}  // namespace

NumberStatus parseReal(std::string_view text, double& value) {
  text = trimNumberSpace(text);
  std::string_view number = text;  // what from_chars reads: no "+"
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    if (!negative) number.remove_prefix(1);
    ++i;
  }
  // Mantissa: integer digits, an optional point, fraction digits; at least
  // one digit in all. The grammar is checked here because from_chars also
  // takes "inf", "nan" and hexadecimal forms and stops quietly at a bad tail.
  Mantissa mantissa;
  const std::size_t intBegin = i;
  while (i < text.size() && isDigit(text[i])) mantissa.add(text[i++]);
  const std::string_view intDigits = text.substr(intBegin, i - intBegin);
  std::string_view fracDigits;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fracBegin = ++i;
    while (i < text.size() && isDigit(text[i])) mantissa.add(text[i++]);
    fracDigits = text.substr(fracBegin, i - fracBegin);
  }
  if (intDigits.empty() && fracDigits.empty()) return NumberStatus::Malformed;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    const std::size_t expBegin = i;
    while (i < text.size() && isDigit(text[i])) {
      if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == expBegin) return NumberStatus::Malformed;
    if (expNegative) exponent = -exponent;
  }
  if (i != text.size()) return NumberStatus::Malformed;

  double parsed = 0.0;
  if (exactDecimal(mantissa, exponent - static_cast<long long>(fracDigits.size()), parsed)) {
    value = negative ? -parsed : parsed;
    return NumberStatus::Ok;
  }
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed,
                                         std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the double range one way or the other: the decimal place of the
    // first nonzero digit tells which. At or above the units place the value
    // is too large; below it, too small, and the nearest double is a zero.
    long long place = 0;
    std::size_t k = 0;
    while (k < intDigits.size() && intDigits[k] == '0') ++k;
    if (k < intDigits.size()) {
      place = static_cast<long long>(intDigits.size() - k) - 1;
    } else {
      k = 0;
      while (k < fracDigits.size() && fracDigits[k] == '0') ++k;
      place = -static_cast<long long>(k) - 1;
    }
    if (place + exponent >= 0) return NumberStatus::OutOfRange;
    value = negative ? -0.0 : 0.0;
    return NumberStatus::Ok;
  }
  if (ec != std::errc() || ptr != number.data() + number.size()) return NumberStatus::Malformed;
  value = parsed;
  return NumberStatus::Ok;
}

}  // namespace dravik
