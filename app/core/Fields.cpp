#include "app/core/Fields.h"

#include <charconv>
#include <system_error>

namespace dravik {

namespace {

bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimNumberSpace(std::string_view text) {
  while (!text.empty() && isNumberSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isNumberSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view SeekStr(std::string_view str, int pos) {
  if (pos < 0) return {};
  std::string_view field;
  int index = 0;
  splitFields(str, pos + 1, [&](std::size_t begin, std::size_t end) {
    if (index++ == pos) field = str.substr(begin, end - begin);
  });
  return field;
}

NumberStatus parseInt(std::string_view text, std::int32_t& value) {
  text = trimNumberSpace(text);
  // from_chars takes a "-" but not a "+"; a "+" is skipped here, and the rest
  // must be digits alone (from_chars would stop quietly at anything else).
  std::string_view number = text;
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  std::string_view digits = number;
  if (!digits.empty() && digits.front() == '-' && text.front() != '+') digits.remove_prefix(1);
  if (digits.empty()) return NumberStatus::Malformed;
  for (const char c : digits)
    if (!isDigit(c)) return NumberStatus::Malformed;
  std::int32_t parsed = 0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
  if (ec == std::errc::result_out_of_range) return NumberStatus::OutOfRange;
  if (ec != std::errc() || ptr != number.data() + number.size()) return NumberStatus::Malformed;
  value = parsed;
  return NumberStatus::Ok;
}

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
  const std::size_t intBegin = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  const std::string_view intDigits = text.substr(intBegin, i - intBegin);
  std::string_view fracDigits;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fracBegin = ++i;
    while (i < text.size() && isDigit(text[i])) ++i;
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
