// A slow reference for the report's fixed-point text, shared by the unit tests
// and the number fuzz target.
#ifndef TESTS_SUPPORT_REFERENCEFIXED_H
#define TESTS_SUPPORT_REFERENCEFIXED_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

// Fixed point by decimal-string arithmetic: the 15 significant digits from
// printf, then the integer T = digits * 10^(exponent - 14 + decimals), rounded
// half away from zero at the units place of T.
inline std::string referenceFixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::string digits;
  digits += *p++;
  ++p;
  while (*p >= '0' && *p <= '9') digits += *p++;
  ++p;  // 'e'
  const int exponent = std::atoi(p);
  const int shift = exponent - 14 + decimals;
  std::string T;
  bool roundUp = false;
  if (shift >= 0) {
    T = digits + std::string(static_cast<std::size_t>(shift), '0');
  } else if (-shift <= 15) {
    T = digits.substr(0, static_cast<std::size_t>(15 + shift));
    roundUp = digits[static_cast<std::size_t>(15 + shift)] >= '5';
  }  // else every digit lies below the first dropped place, which holds a 0
  if (T.empty()) T = "0";
  if (roundUp) {
    int k = static_cast<int>(T.size()) - 1;
    while (k >= 0 && T[static_cast<std::size_t>(k)] == '9') T[static_cast<std::size_t>(k--)] = '0';
    if (k < 0)
      T.insert(T.begin(), '1');
    else
      ++T[static_cast<std::size_t>(k)];
  }
  if (T.size() < static_cast<std::size_t>(decimals) + 1)
    T.insert(0, static_cast<std::size_t>(decimals) + 1 - T.size(), '0');
  std::string integer = T.substr(0, T.size() - static_cast<std::size_t>(decimals));
  const std::string fraction = T.substr(T.size() - static_cast<std::size_t>(decimals));
  while (integer.size() > 1 && integer.front() == '0') integer.erase(0, 1);
  const bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string::npos;
  std::string out = negative && !zero ? "-" : "";
  out += integer;
  if (decimals > 0) out += "." + fraction;
  return out;
}

}  // namespace testsupport

#endif  // TESTS_SUPPORT_REFERENCEFIXED_H
